// The first and last of a few marks in a text, as the library's find_first_of and
// find_last_of answer, the count of one byte, as std::count answers, and the forward
// search's answers, as a fresh search of each span gives them.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "core/byte_scan.hpp"

namespace qov {
namespace {

TEST(ByteScan, FirstAndLastOfTheMarksAsTheLibraryFindsThem) {
  struct Case {
    std::string_view text;
    std::string_view marks;
  };
  const Case cases[] = {
      {"a.b::c", ".:"}, {"::lead", ":."},  {"trail.", "."},  {"none", ".:"},   {"", ".:"},
      {"a.b", ""},      {"x[y]<z>", "[<"}, {"é.ü:", ":."},  {"a\\b/c", "/\\"}, {"\"q'", "\"'`"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(first_byte_of(c.text, c.marks), c.text.find_first_of(c.marks)) << c.text;
    EXPECT_EQ(last_byte_of(c.text, c.marks), c.text.find_last_of(c.marks)) << c.text;
  }
  EXPECT_EQ(after_last_byte_of("a.b::c", ".:"), "c");
  EXPECT_EQ(after_last_byte_of("ends.", "."), "");
  EXPECT_EQ(after_last_byte_of("plain", "."), "plain");
}

// The count reads sixteen bytes at a time and sums its lanes every 255 rounds: the cases put
// the byte at a round's first and last place, beside bytes that differ from it in the top
// bit alone, leave a tail, and run a lane to 255 matches and past.
TEST(ByteScan, CountOfOneByteAsTheLibraryCountsIt) {
  using namespace std::string_view_literals;
  const std::string_view cases[] = {
      ""sv,
      "("sv,
      "(((((((("sv,
      "((((((((("sv,
      "a(b)c(d)e"sv,
      "(abcdef("sv,
      "\xA8(\xA8(\xA8\xA8\xA8\xA8(\xA8"sv,
      "\xFF\x80\xA8\x28\x29\x27\x00(\x00\x00\x00\x00\x00\x00\x00(("sv,
      "no parenthesis at all in this text"sv,
      "def f(a, b):\n    return g(a)(b)\n"sv,
  };
  std::vector<std::string> texts(std::begin(cases), std::end(cases));
  texts.emplace_back(16 * 255, '(');
  texts.emplace_back(16 * 256 + 3, '(');
  std::string mixed;
  for (int i = 0; i < 20000; ++i) mixed += static_cast<char>(i % 7 == 0 ? '(' : i % 13 == 0 ? '\xA8' : 'a' + i % 5);
  texts.push_back(mixed);
  for (const std::string_view text : texts) {
    for (const char byte : {'(', '\0', '\xA8', 'a'}) {
      EXPECT_EQ(count_byte(text, byte), static_cast<std::size_t>(std::count(text.begin(), text.end(), byte)))
          << text.substr(0, 40) << " (" << text.size() << " bytes) / " << static_cast<int>(byte);
    }
  }
}

// Spans asked in a walk's order (nested, then the next sibling), and out of it: again from
// the start, before the last search, past the occurrence found, past the text's end.
TEST(ByteScan, ForwardFindAnswersAsAFreshSearchOfEachSpan) {
  using namespace std::string_view_literals;
  struct Span {
    std::size_t from;
    std::size_t end;
  };
  const std::string_view text = "x = f(a) if var else [b, (c)]\nvar y\n__all__ = [g(var)]";
  const Span spans[] = {{0, 56}, {0, 8}, {2, 8},   {4, 6},   {5, 8},   {9, 30}, {12, 15}, {12, 14},
                        {16, 30}, {21, 30}, {27, 29}, {0, 3},  {31, 36}, {33, 36}, {37, 56}, {47, 56},
                        {50, 54}, {55, 56}, {56, 56}, {60, 60}, {3, 56}, {1, 1}};
  for (const std::string_view needle : {"("sv, "var"sv, "__all__"sv, "never"sv}) {
    ForwardFind find(needle);
    for (const Span& s : spans) {
      const std::size_t end = std::min(s.end, text.size());
      const bool fresh = s.from <= end && text.substr(s.from, end - s.from).find(needle) != std::string_view::npos;
      EXPECT_EQ(find.holds(text, s.from, end), fresh) << needle << " in [" << s.from << ", " << end << ")";
    }
  }
}

}  // namespace
}  // namespace qov
