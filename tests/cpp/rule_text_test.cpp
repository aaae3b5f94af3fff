// Names are cut at their last separator, whichever of the separators it is.
#include <gtest/gtest.h>

#include <string_view>

#include "resolve/frameworks/rule_text.hpp"

namespace qov {
namespace {

TEST(RuleText, LastSegmentIsWhatFollowsTheLastSeparator) {
  struct Case {
    std::string_view text;
    std::string_view separators;
    std::string_view want;
  };
  const Case cases[] = {
      {"app.route", ".:", "route"},
      {"a.b::c", ".:", "c"},
      {"a::b.c", ".:", "c"},
      {"x->on", ".:->", "on"},
      {"plain", ".:", "plain"},
      {"ends.", ".:", ""},
      {".lead", ".:", "lead"},
      {"", ".:", ""},
      {"a.b", "", "a.b"},
      {"a-b.c-d", "-", "d"},
  };
  for (const Case& c : cases) EXPECT_EQ(last_segment(c.text, c.separators), c.want) << c.text;
}

}  // namespace
}  // namespace qov
