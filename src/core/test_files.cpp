/*
 * Decides from the path's components alone whether a file counts as a test; the first match names
 * the rule. The path is split and made valid UTF-8 text, then checked against the directory and
 * name rules of its language, and last against directory names common to all languages. A language
 * without rules goes straight to that last step.
 */
#include "core/test_files.hpp"

#include <array>
#include <string>
#include <vector>

#include "core/language_rules.hpp"
#include "core/paths.hpp"
#include "core/unicode.hpp"

namespace qov {
namespace {

constexpr std::array<std::string_view, 9> kTestDirectoryNames = {
    "e2e", "test", "spec", "Test", "tests", "specs", "Tests", "testdata", "__tests__"};

// The two names must be adjacent: "src/test/A" matches at i = 0, while "src/main/test/A" does not.
bool has_src_test(const std::vector<std::string>& comps) {
  for (std::size_t i = 0; i + 1 < comps.size(); ++i) {
    if (comps[i] == "src" && comps[i + 1] == "test") return true;
  }
  return false;
}

bool has_tests_or_benches(const std::vector<std::string>& comps) {
  for (const auto& c : comps) {
    if (c == "tests" || c == "benches") return true;
  }
  return false;
}

// A whole pattern compares its suffix with the entire name and ignores prefix and infix. Otherwise
// the parts may overlap: prefix "ab" and suffix "ba" both match "aba".
bool name_matches(const TestNamePattern& p, std::string_view name, std::string_view lower) {
  const std::string_view text = p.folded ? lower : name;
  if (p.whole) return text == p.suffix;
  return text.starts_with(p.prefix) && text.ends_with(p.suffix) &&
         (p.infix.empty() || text.find(p.infix) != std::string_view::npos);
}

}  // namespace

std::optional<TestFileRule> classify_test_file(std::string_view path, std::string_view lang) {
  const auto parts = path_components(path);
  if (parts.empty() || parts.back().kind != ComponentKind::Normal) return std::nullopt;

  // comps[i] is the text of parts[i]; the generic directory rule at the end relies on this shared
  // index.
  std::vector<std::string> comps;
  comps.reserve(parts.size());
  for (const auto& p : parts) comps.push_back(to_lossy_text(p.text));
  const std::string& name = comps.back();
  const std::string lower = to_lower_full(name);

  if (const LanguageRules* rules = language_rules_of(lang)) {
    switch (rules->test_dirs) {
      case TestDirRule::SrcTest:
        if (has_src_test(comps)) return TestFileRule::LanguageRule;
        break;
      case TestDirRule::TestsOrBenches:
        if (has_tests_or_benches(comps)) return TestFileRule::LanguageRule;
        break;
      case TestDirRule::None: break;
    }
    for (const TestNamePattern& pattern : rules->test_names) {
      if (name_matches(pattern, name, lower)) return TestFileRule::FileName;
    }
  }

  if (comps.size() >= 2) {
    for (std::size_t i = 0; i + 1 < comps.size(); ++i) {
      if (parts[i].kind != ComponentKind::Normal) continue;
      for (auto dir : kTestDirectoryNames) {
        if (comps[i] == dir) return TestFileRule::Directory;
      }
    }
  }
  return std::nullopt;
}

}  // namespace qov
