#include <gtest/gtest.h>

#include "core/error.hpp"

namespace qov {
namespace {

// The one line a failed run becomes: every phrase joined by ": ", outermost first, an
// empty phrase included (the binding and the walker's records read the same line).
TEST(Error, OneLineJoinsEveryPhraseOutermostFirst) {
  EXPECT_EQ(Error("root").to_line(), "root");
  EXPECT_EQ(Error("No such file or directory").wrap("open a.py").wrap("walking input paths").to_line(),
            "walking input paths: open a.py: No such file or directory");
  EXPECT_EQ(Error("root").wrap("").to_line(), ": root");
  EXPECT_EQ(Error("").wrap("outer").to_line(), "outer: ");
}

}  // namespace
}  // namespace qov
