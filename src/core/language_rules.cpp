/*
 * Keeps one static table of test-file rules per language and answers lookups in it by plugin id.
 * Name patterns live in small arrays that rows refer to through spans, so two rows can share an
 * array, as "c" and "cpp" do. A row can carry patterns, a directory rule or both. All of it is
 * constant data, so returned spans and pointers stay valid for the whole program.
 */
#include "core/language_rules.hpp"

#include <algorithm>

namespace qov {
namespace {

using P = TestNamePattern;

// These patterns are tested on the lower-cased name, so their texts must be lower case to match:
// "Foo_Test.CPP" becomes "foo_test.cpp" and fits "_test.cpp".
constexpr P kCFamily[] = {{"", "", "_test.c", true},    {"", "", "_test.cc", true}, {"", "", "_test.cpp", true},
                          {"test_", "", "", true},      {"", "_unittest.", "", true}};
constexpr P kCsharp[] = {{"", "", "Test.cs"}, {"", "", "Tests.cs"}};
constexpr P kDart[] = {{"", "", "_test.dart", true}};
constexpr P kElixir[] = {{"", "", "_test.exs", true}};
// "_SUITE.erl" is compared with the name as written; folded, its capitals could not match.
constexpr P kErlang[] = {{"", "", "_SUITE.erl"}, {"", "", "_tests.erl", true}};
constexpr P kGo[] = {{"", "", "_test.go"}};
constexpr P kJava[] = {{"", "", "Test.java"}, {"", "", "Tests.java"}, {"", "", "IT.java"}};
constexpr P kJsFamily[] = {{"", "", ".test.js", true},  {"", "", ".test.jsx", true}, {"", "", ".test.ts", true},
                           {"", "", ".test.tsx", true}, {"", "", ".test.mjs", true}, {"", "", ".test.cjs", true},
                           {"", "", ".spec.js", true},  {"", "", ".spec.jsx", true}, {"", "", ".spec.ts", true},
                           {"", "", ".spec.tsx", true}};
constexpr P kKotlin[] = {{"", "", "Test.kt"}, {"", "", "Tests.kt"}};
constexpr P kPhp[] = {{"", "", "Test.php"}};
// "conftest.py" must be the whole name, so "my_conftest.py" does not fit.
constexpr P kPython[] = {{"test_", "", ".py", true}, {"", "", "_test.py", true}, {"", "", "conftest.py", false, true}};
constexpr P kRuby[] = {{"", "", "_spec.rb", true}, {"", "", "_test.rb", true}};
constexpr P kScala[] = {{"", "", "Spec.scala"}, {"", "", "Test.scala"}};
constexpr P kSwift[] = {{"", "", "Tests.swift"}, {"", "", "Test.swift"}};

// Sorted by id.
constexpr LanguageRules kRules[] = {
    {"c", kCFamily},
    {"cpp", kCFamily},
    {"csharp", kCsharp},
    {"dart", kDart},
    {"elixir", kElixir},
    {"erlang", kErlang},
    {"go", kGo},
    {"groovy", {}, TestDirRule::SrcTest},
    {"java", kJava, TestDirRule::SrcTest},
    {"javascript", kJsFamily},
    {"kotlin", kKotlin, TestDirRule::SrcTest},
    {"php", kPhp},
    {"python", kPython},
    {"ruby", kRuby},
    {"rust", {}, TestDirRule::TestsOrBenches},
    {"scala", kScala, TestDirRule::SrcTest},
    {"swift", kSwift},
    {"typescript", kJsFamily},
};

}  // namespace

std::span<const LanguageRules> language_rules() { return kRules; }

const LanguageRules* language_rules_of(std::string_view id) {
  // The binary search relies on the id order of kRules: a row out of place could be missed.
  const auto it = std::lower_bound(std::begin(kRules), std::end(kRules), id,
                                   [](const LanguageRules& r, std::string_view key) { return r.id < key; });
  // The search stops at the first id not less than the key, so "jav" lands on "java"; the equality
  // test turns that into null.
  return it != std::end(kRules) && it->id == id ? it : nullptr;
}

}  // namespace qov
