// The CMake plugin where a corpus case cannot show it: generated, deeply nested and
// non-UTF-8 inputs. Its facts on small sources are the corpus under
// tests/fixtures/plugins/cmake.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "small_plugin_fixture.hpp"

namespace qov {
namespace {

using namespace testing;
using Names = std::vector<std::string>;

TEST(CmakePlugin, GeneratedMegabyteFile) {
  std::string src = "include(Common)\n";
  int n = 0;
  while (src.size() < (1u << 20)) {
    const std::string k = std::to_string(n++);
    src += "function(helper_" + k + " target)\n  if(TARGET ${target})\n    target_link_libraries(${target} dep_" + k +
           ")\n  endif()\nendfunction()\nmacro(setup_" + k + ")\n  helper_" + k + "(app)\nendmacro()\n";
  }
  const FileExtraction fx = extract_snippet("cmake", src);
  ASSERT_EQ(fx.callables.size(), static_cast<std::size_t>(2 * n));
  EXPECT_EQ(fx.callables.back().name, "setup_" + std::to_string(n - 1));
  EXPECT_EQ(fx.calls.size(), static_cast<std::size_t>(2 * n));
  EXPECT_EQ(import_targets(fx), Names{"include Common"});
}

// Nested blocks far deeper than any real file: the walk keeps its place on the heap.
TEST(CmakePlugin, DeepNestingCostsNoCallStack) {
  std::string src = "function(deep)\n";
  src += testing::nested("if(x)\n", 5000, "inner(1)\n", "endif()\n");
  src += "endfunction()\n";
  const FileExtraction fx = extract_snippet("cmake", src);
  EXPECT_EQ(qualified_names(fx), Names{"deep"});
  EXPECT_EQ(callees(fx), Names{"inner"});
}

// A name or argument that is not valid UTF-8 reads as empty: that fact goes (an import
// falls back to a call site), the rest of the file stays; such bytes in comments and
// arguments cost nothing. (The grammar reads a stray byte in a command name as the start of
// an error that runs to the end of the file: nothing after it can be found.)
TEST(CmakePlugin, NonUtf8BytesLoseOnlyTheirOwnFact) {
  const FileExtraction fx = extract_snippet(
      "cmake",
      "# caf\xe9 comment\nfunction(ok)\n  message(\"caf\xe9\")\n  run(caf\xe9)\nendfunction()\n"
      "include(\"caf\xe9\")\ninclude(Good)\nfunction(caf\xe9 x)\nendfunction()\n");
  EXPECT_EQ(qualified_names(fx), Names{"ok"});
  EXPECT_EQ(callees(fx), (Names{"message", "run", "include"}));
  EXPECT_EQ(import_targets(fx), Names{"include Good"});
}

}  // namespace
}  // namespace qov
