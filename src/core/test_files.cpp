#include "core/test_files.hpp"

#include <array>
#include <string>
#include <vector>

#include "core/paths.hpp"
#include "core/unicode.hpp"

namespace qov {
namespace {

constexpr std::array<std::string_view, 9> kTestDirectoryNames = {
    "e2e", "test", "spec", "Test", "tests", "specs", "Tests", "testdata", "__tests__"};

bool ends_with_any(std::string_view s, std::initializer_list<std::string_view> suffixes) {
  for (auto suf : suffixes) {
    if (s.ends_with(suf)) return true;
  }
  return false;
}

bool has_src_test(const std::vector<std::string>& comps) {
  for (std::size_t i = 0; i + 1 < comps.size(); ++i) {
    if (comps[i] == "src" && comps[i + 1] == "test") return true;
  }
  return false;
}

// The file-name rule of a language, if it has one.
bool file_name_rule(std::string_view lang, std::string_view name, std::string_view lower) {
  if (lang == "go") return name.ends_with("_test.go");
  if (lang == "php") return name.ends_with("Test.php");
  if (lang == "c" || lang == "cpp") {
    return ends_with_any(lower, {"_test.c", "_test.cc", "_test.cpp"}) || lower.starts_with("test_") ||
           lower.find("_unittest.") != std::string_view::npos;
  }
  if (lang == "javascript" || lang == "typescript") {
    return ends_with_any(lower, {".test.js", ".test.jsx", ".test.ts", ".test.tsx", ".test.mjs", ".test.cjs",
                                 ".spec.js", ".spec.jsx", ".spec.ts", ".spec.tsx"});
  }
  if (lang == "swift") return ends_with_any(name, {"Tests.swift", "Test.swift"});
  if (lang == "scala") return ends_with_any(name, {"Spec.scala", "Test.scala"});
  if (lang == "java") return ends_with_any(name, {"Test.java", "Tests.java", "IT.java"});
  if (lang == "kotlin") return ends_with_any(name, {"Test.kt", "Tests.kt"});
  if (lang == "csharp") return ends_with_any(name, {"Test.cs", "Tests.cs"});
  if (lang == "python") {
    return (lower.starts_with("test_") && lower.ends_with(".py")) || lower.ends_with("_test.py") ||
           name == "conftest.py";
  }
  if (lang == "ruby") return ends_with_any(lower, {"_spec.rb", "_test.rb"});
  if (lang == "dart") return lower.ends_with("_test.dart");
  if (lang == "elixir") return lower.ends_with("_test.exs");
  if (lang == "erlang") return name.ends_with("_SUITE.erl") || lower.ends_with("_tests.erl");
  return false;
}

}  // namespace

std::optional<TestFileRule> classify_test_file(std::string_view path, std::string_view lang) {
  const auto parts = path_components(path);
  if (parts.empty() || parts.back().kind != ComponentKind::Normal) return std::nullopt;

  std::vector<std::string> comps;
  comps.reserve(parts.size());
  for (const auto& p : parts) comps.push_back(to_lossy_text(p.text));
  const std::string& name = comps.back();
  const std::string lower = to_lower_full(name);

  if (lang == "java" || lang == "scala" || lang == "kotlin" || lang == "groovy") {
    if (has_src_test(comps)) return TestFileRule::LanguageRule;
  }
  if (lang == "rust") {
    for (const auto& c : comps) {
      if (c == "tests" || c == "benches") return TestFileRule::LanguageRule;
    }
  }
  if (file_name_rule(lang, name, lower)) return TestFileRule::FileName;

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
