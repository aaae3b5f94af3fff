// The Starlark plugin where a corpus case cannot show it: generated, deeply nested and
// non-UTF-8 inputs. Its facts on small sources are the corpus under
// tests/fixtures/plugins/starlark.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "small_plugin_fixture.hpp"

namespace qov {
namespace {

using namespace testing;
using Names = std::vector<std::string>;

TEST(StarlarkPlugin, GeneratedMegabyteFile) {
  std::string src = "load(\"//tools:defs.bzl\", \"macro\")\n";
  int n = 0;
  while (src.size() < (1u << 20)) {
    const std::string k = std::to_string(n++);
    src += "def _impl_" + k + "(ctx):\n    return [DefaultInfo(files = depset(ctx.files.srcs))]\n\nrule_" + k +
           " = rule(implementation = _impl_" + k + ")\n\nnative.cc_library(name = \"lib_" + k + "\")\n\n";
  }
  const FileExtraction fx = extract_snippet("starlark", src);
  ASSERT_EQ(fx.callables.size(), static_cast<std::size_t>(n));
  EXPECT_EQ(fx.callables.back().name, "_impl_" + std::to_string(n - 1));
  EXPECT_EQ(fx.calls.size(), static_cast<std::size_t>(4 * n));
  EXPECT_EQ(import_targets(fx), Names{"load //tools:defs.bzl"});
}

TEST(StarlarkPlugin, DeepNestingCostsNoCallStack) {
  std::string src = "def f():\n    x = ";
  for (int i = 0; i < 5000; ++i) src += "g(";
  src += "[" + std::string(5000, '[') + "h()" + std::string(5000, ']') + "]";
  for (int i = 0; i < 5000; ++i) src += ")";
  src += "\n";
  const FileExtraction fx = extract_snippet("starlark", src);
  EXPECT_EQ(qualified_names(fx), Names{"f"});
  ASSERT_EQ(fx.calls.size(), 5001u);
  EXPECT_EQ(fx.calls.back().callee, "h");
}

// A label that is not valid UTF-8 reads as empty and records nothing; stray bytes in
// comments and strings cost nothing, and the grammar ends a name before such a byte.
TEST(StarlarkPlugin, NonUtf8BytesLoseOnlyTheirOwnFacts) {
  const FileExtraction fx = extract_snippet(
      "starlark",
      "# caf\xe9\nload(\"//caf\xe9:defs.bzl\", \"x\")\nload(\"//ok:defs.bzl\", \"y\")\n"
      "def ok():\n    print(\"caf\xe9\")\n    native.run()\n");
  EXPECT_EQ(qualified_names(fx), Names{"ok"});
  EXPECT_EQ(callees(fx), (Names{"print", "native.run"}));
  EXPECT_EQ(import_targets(fx), Names{"load //ok:defs.bzl"});
}

}  // namespace
}  // namespace qov
