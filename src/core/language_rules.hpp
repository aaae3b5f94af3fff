// What the core knows of each language, as one table keyed by plugin id: the rules that
// make a file a test file. A language without a row has none of its own. Later per-language
// knowledge of the core joins this table as further fields, never as `if (lang == ...)`
// chains.
//
// The table is static data, sorted by id; a test keeps it sorted and checks every id
// against the plugin registry.
#pragma once

#include <span>
#include <string_view>

namespace qov {

// One way a file name makes a test file: it begins with `prefix`, holds `infix` and ends
// with `suffix` (each empty: any), or with `whole` equals `suffix`. `folded`: the test is
// on the name lower-cased, else on the name as written.
struct TestNamePattern {
  std::string_view prefix;
  std::string_view infix;
  std::string_view suffix;
  bool folded = false;
  bool whole = false;
};

// Directories that make every file below them a test file of the language.
enum class TestDirRule : unsigned char {
  None,
  SrcTest,      // a component "src" followed by "test" (the Maven and Gradle layout)
  TestsOrBenches,  // any component "tests" or "benches" (Cargo's layout)
};

struct LanguageRules {
  std::string_view id;  // the plugin id
  std::span<const TestNamePattern> test_names;
  TestDirRule test_dirs = TestDirRule::None;
};

// All rows, sorted by id.
std::span<const LanguageRules> language_rules();

// The row of a plugin id, or null when the language has no rules of its own.
const LanguageRules* language_rules_of(std::string_view id);

}  // namespace qov
