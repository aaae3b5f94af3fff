// The first and last of a few marks in a text, as the library's find_first_of and
// find_last_of answer, and the count of one byte, as std::count answers.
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

}  // namespace
}  // namespace qov
