/*
 * Checks how a path and a language decide whether a file counts as a test file, and by which kind
 * of rule: the language's own, the file name or a general directory. One test runs a table of
 * paths through the classifier; the other walks the per-language rule table and looks each entry
 * up again by its id. The tests share no state.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "core/language_rules.hpp"
#include "core/test_files.hpp"
#include "lang/plugins.hpp"

namespace qov {
namespace {

// No value in want means the path is not a test file. The language is given, not derived from the
// path.
struct Case {
  const char* path;
  const char* lang;
  std::optional<TestFileRule> want;
};

constexpr auto D = TestFileRule::Directory;
constexpr auto N = TestFileRule::FileName;
constexpr auto L = TestFileRule::LanguageRule;

TEST(TestFiles, ClassifiesByLanguageRulesThenDirectories) {
  // Several rows match more than one rule and so fix the order. FooTest.java under src/test/java
  // gives L although its name alone gives N, and tests/x_test.go gives N although its directory
  // alone gives D. Letter case is judged per pattern: Test_api.py matches, Conftest.py does not.
  const Case cases[] = {
      {"tests/helpers.py", "python", D},
      {"Test_api.py", "python", N},
      {"Conftest.py", "python", std::nullopt},
      {"pkg/conftest.py", "python", N},
      {"test_.py", "python", N},
      {"tests.py", "python", std::nullopt},
      {"pkg/foo_test.go", "go", N},
      {"pkg/foo_TEST.go", "go", std::nullopt},
      {"tests/x_test.go", "go", N},
      {"tests/x.go", "go", D},
      {"src/tests/x.rs", "rust", L},
      {"benches/b.rs", "rust", L},
      {"src/test/x.rs", "rust", D},
      {"src/tests.rs", "rust", std::nullopt},
      {"src/test/java/a/FooTest.java", "java", L},
      {"test/FooTest.java", "java", N},
      {"it/FooIT.java", "java", N},
      {"src/main/java/Foo.java", "java", std::nullopt},
      {"app/src/test/kotlin/A.kt", "kotlin", L},
      {"ATests.kt", "kotlin", N},
      {"src/test/groovy/A.groovy", "groovy", L},
      {"ATest.groovy", "groovy", std::nullopt},
      {"Button.Test.jsx", "javascript", N},
      {"button.spec.mjs", "javascript", std::nullopt},
      {"a.test.tsx", "typescript", N},
      {"Test_util.c", "c", N},
      {"parser_unittest.cc", "cpp", N},
      {"util_test.h", "c", std::nullopt},
      {"lib/ATest.php", "php", N},
      {"FooTests.swift", "swift", N},
      {"FooSpec.scala", "scala", N},
      {"FooTests.cs", "csharp", N},
      {"user_spec.rb", "ruby", N},
      {"x_test.dart", "dart", N},
      {"x_test.exs", "elixir", N},
      {"x_SUITE.erl", "erlang", N},
      {"X_TESTS.erl", "erlang", N},
      {"a/Tests/b.lua", "lua", D},
      {"a/__tests__/b.js", "javascript", D},
      {"a/TESTS/b.lua", "lua", std::nullopt},
      {"lua/test.lua", "lua", std::nullopt},
      {"", "python", std::nullopt},
      {"/", "python", std::nullopt},
      {"tests/..", "python", std::nullopt},
      // Full Unicode lower-casing of the name: U+0130 lower-cases to "i" and a combining dot.
      {"T\xc4\xb0st_x.c", "c", std::nullopt},
      {"TEST_\xc3\x84.C", "c", N},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(classify_test_file(c.path, c.lang), c.want) << c.path << " (" << c.lang << ")";
  }
}

// The per-language table is sorted (it is searched by halves), names each language once,
// and names only languages the registry has: a misspelt id would silently drop its rules.
TEST(TestFiles, LanguageRulesAreSortedAndKeyedByRegistryIds) {
  const std::vector<std::string_view> ids = list_plugin_ids();
  const auto rules = language_rules();
  ASSERT_FALSE(rules.empty());
  for (std::size_t i = 0; i < rules.size(); ++i) {
    if (i > 0) {
      // Strictly less, so a repeated id fails as well as a wrong order.
      EXPECT_LT(rules[i - 1].id, rules[i].id);
    }
    EXPECT_NE(std::find(ids.begin(), ids.end(), rules[i].id), ids.end()) << rules[i].id;
    // Compares addresses: the lookup must reach this very entry, at both ends of the table too.
    EXPECT_EQ(language_rules_of(rules[i].id), &rules[i]);
  }
  // Null means only that no language rules exist; a/Tests/b.lua above is still classified by its
  // directory.
  EXPECT_EQ(language_rules_of("lua"), nullptr);
}

}  // namespace
}  // namespace qov
