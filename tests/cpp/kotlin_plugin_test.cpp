// The Kotlin plugin's extract operation on generated and malformed inputs. Its facts on small
// sources are the corpus under tests/fixtures/plugins/kotlin.
#include <gtest/gtest.h>

#include <string>

#include "lang/plugins.hpp"
#include "plugin_extract_fixture.hpp"

namespace qov {
namespace {

FileExtraction extract(const std::string& source) {
  return testing::extract_with("kotlin", "kotlin", source, {.path = "m.kt", .file = FileId{0}, .dead_code = true});
}

TEST(KotlinPlugin, RobustInput) {
  // A syntax error still yields what the parser recovered.
  const FileExtraction broken = extract("package p\nclass A {\n  fun ok() { run() }\n  fun bad( {\n}\n");
  ASSERT_FALSE(broken.callables.empty());
  EXPECT_EQ(broken.callables[0].qualified_name, "p.A");
  EXPECT_EQ(broken.callables[1].qualified_name, "p.A.ok");

  // Texts that are not valid UTF-8 read as empty: a package that is not valid UTF-8 is no
  // scope at all, a bad function name records nothing, and the rest is unaffected.
  const FileExtraction bad = extract("package caf\xe9\nfun n\xff() {}\nfun good() { go() }\n");
  ASSERT_EQ(bad.callables.size(), 1u);
  EXPECT_EQ(bad.callables[0].qualified_name, "good");
  EXPECT_EQ(bad.callables[0].kind, ExtractedCallableKind::FreeFunction);
  ASSERT_EQ(bad.calls.size(), 1u);
  EXPECT_EQ(bad.calls[0].callee, "go");

  // Deep nesting costs no call stack: 300 nested classes and a 20,000-deep call argument.
  std::string deep;
  for (int i = 0; i < 300; ++i) deep += "class N" + std::to_string(i) + " {\n";
  deep += "fun m() { val x = ";
  deep += testing::nested("f(", 20000, "1", ")");
  deep += " }\n";
  for (int i = 0; i < 300; ++i) deep += "}\n";
  const FileExtraction nested = extract(deep);
  ASSERT_EQ(nested.callables.size(), 301u);
  EXPECT_EQ(nested.callables.back().qualified_name.substr(0, 8), "N0.N1.N2");
  EXPECT_TRUE(nested.callables.back().qualified_name.ends_with(".N299.m"));
  EXPECT_EQ(nested.calls.size(), 20000u);

  // A generated file of about 1 MB.
  std::string big = "package gen\nimport gen.util.Helper\n";
  int n = 0;
  while (big.size() < (1u << 20)) {
    big += "class C" + std::to_string(n) + " : Base() {\n  fun m(a: Int): Int {\n    val x = Model()\n" +
           "    return helper(a, " + std::to_string(n) + ")\n  }\n}\n";
    ++n;
  }
  const FileExtraction large = extract(big);
  EXPECT_EQ(large.callables.size(), static_cast<std::size_t>(2 * n));
  EXPECT_EQ(large.calls.size(), static_cast<std::size_t>(2 * n));  // Model() and helper(...)
  EXPECT_EQ(large.type_bindings.size(), static_cast<std::size_t>(n));
  EXPECT_EQ(large.callables.back().qualified_name, "gen.C" + std::to_string(n - 1) + ".m");
  // No file-level pass runs, even in a dead-code run.
  EXPECT_TRUE(large.unreachable.empty());
  EXPECT_TRUE(large.dynamic_uses.empty());
}

}  // namespace
}  // namespace qov
