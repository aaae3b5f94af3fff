// The first and last of a few marks in a text, as the library's find_first_of and
// find_last_of answer.
#include <gtest/gtest.h>

#include <string_view>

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

}  // namespace
}  // namespace qov
