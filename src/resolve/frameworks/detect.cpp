#include "resolve/frameworks/detect.hpp"

#include <algorithm>
#include <mutex>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/parallel.hpp"
#include "core/unicode.hpp"
#include "resolve/frameworks/builtin_rules.hpp"
#include "resolve/frameworks/match_context.hpp"
#include "resolve/frameworks/rule_text.hpp"

namespace qov {
namespace {

// The scan's indexes, built once per call; every text borrows from the rules or the graph.
struct LanguageRules {
  std::vector<std::size_t> positions;  // in rule-list order
  bool any_extra_calls = false;        // only then does a file need its called names
};

struct DetectIndexes {
  std::unordered_map<std::string_view, LanguageRules> rules_by_language;
  std::vector<std::span<const std::string_view>> extra_calls;  // the built-in row's, per rule
  std::unordered_map<TextPairView, std::vector<std::size_t>, TextPairViewHash> detect_index;
  // Built on first use, by whichever file job needs it first: only rules without detect
  // entries and paths read it.
  std::once_flag attributes_built;
  std::unordered_map<FileId, std::vector<std::string_view>> attributes_by_file;
};

const std::vector<std::string_view>* attributes_of(const Graph& graph, DetectIndexes& idx, FileId file) {
  std::call_once(idx.attributes_built, [&] {
    for (const auto& [id, c] : graph.callables) {
      if (c.attributes.empty()) continue;
      auto& list = idx.attributes_by_file[c.file];
      list.insert(list.end(), c.attributes.begin(), c.attributes.end());
    }
  });
  const auto it = idx.attributes_by_file.find(file);
  return it == idx.attributes_by_file.end() ? nullptr : &it->second;
}

// The import target without surrounding white space and without every leading and trailing
// quote character.
std::string_view bare_import_target(std::string_view target) {
  std::string_view t = trim_white_space(target);
  while (!t.empty() && (t.front() == '\'' || t.front() == '"')) t.remove_prefix(1);
  while (!t.empty() && (t.back() == '\'' || t.back() == '"')) t.remove_suffix(1);
  return t;
}

// The rule positions that the file's imports name: each target and every prefix of it that
// ends before a ".", "/", ":" or "\" (and before an "@" that does not open the text).
void collect_import_hits(const FileExtraction& f, const DetectIndexes& idx, std::unordered_set<std::size_t>& hits) {
  if (idx.detect_index.empty()) return;
  auto look_up = [&](std::string_view candidate) {
    const auto it = idx.detect_index.find(TextPairView{f.language, candidate});
    if (it != idx.detect_index.end()) hits.insert(it->second.begin(), it->second.end());
  };
  for (const ImportFact& imp : f.imports) {
    const std::string_view t = bare_import_target(imp.target);
    look_up(t);
    for (std::size_t p = 0; p < t.size(); ++p) {
      const char c = t[p];
      if (c == '.' || c == '/' || c == ':' || c == '\\' || (c == '@' && p != 0)) look_up(t.substr(0, p));
    }
  }
}

// A path entry matches at its first occurrence only: a file name must end the path, a
// directory ("dir/") may stand anywhere; either must start the path or follow a "/".
bool path_entry_matches(std::string_view path, std::string_view entry) {
  std::string_view name = entry;
  while (!name.empty() && name.back() == '/') name.remove_suffix(1);
  const std::size_t s = path.find(name);
  if (s == std::string_view::npos) return false;
  const bool starts_component = s == 0 || path[s - 1] == '/';
  if (s + name.size() == path.size()) return starts_component;
  return entry.ends_with('/') && starts_component;
}

struct FileFacts {
  const FileExtraction& file;
  std::string path;  // lossy text, "\" turned into "/"
  std::unordered_set<std::string_view> called_names;
  std::unordered_set<std::size_t> import_hits;
};

bool detected_in(const Graph& graph, DetectIndexes& idx, FileFacts& f, std::size_t position,
                 const FrameworkRule& rule) {
  if (f.import_hits.contains(position)) return true;
  for (const std::string& entry : rule.detect_paths) {
    if (path_entry_matches(f.path, entry)) return true;
  }
  const auto extra_calls = idx.extra_calls[position];
  if (!extra_calls.empty() && !f.called_names.empty()) {
    for (std::string_view name : extra_calls) {
      if (f.called_names.contains(name)) return true;
    }
  }
  if (!rule.detect.empty() || !rule.detect_paths.empty() || !extra_calls.empty()) return false;
  if (const auto* attributes = attributes_of(graph, idx, f.file.file)) {
    for (std::string_view a : *attributes) {
      if (attribute_in_rule_list(rule.attributes, a)) return true;
    }
  }
  if (is_solidity_public_rule(rule.id, rule.language) != kMatchByLists) {
    for (const ExtractedCallable& c : f.file.callables) {
      if (equal_ignoring_ascii_case(c.visibility, "public") || equal_ignoring_ascii_case(c.visibility, "external")) {
        return true;
      }
    }
  }
  return false;
}

}  // namespace

FrameworkDetection detect_frameworks(const Graph& graph, std::span<const FileExtraction> extractions,
                                     std::span<const FrameworkRule> rules) {
  FrameworkDetection out;
  DetectIndexes idx;
  for (std::size_t i = 0; i < rules.size(); ++i) {
    idx.extra_calls.push_back(builtin_rule_extra_calls(rules[i].id, rules[i].language));
    LanguageRules& of_language = idx.rules_by_language[rules[i].language];
    of_language.positions.push_back(i);
    of_language.any_extra_calls = of_language.any_extra_calls || !idx.extra_calls.back().empty();
  }
  for (std::size_t i = 0; i < rules.size(); ++i) {
    for (const std::string& entry : rules[i].detect) idx.detect_index[{rules[i].language, entry}].push_back(i);
  }

  // Each file is scanned by its own job; the counts take the (id, language) pairs each file
  // shows in file order.
  std::vector<std::vector<TextPairView>> pairs_per_file(extractions.size());
  parallel_for_indexed(extractions.size(), [&](std::size_t i) {
    const FileExtraction& x = extractions[i];
    const auto of_language = idx.rules_by_language.find(x.language);
    if (of_language == idx.rules_by_language.end()) return;
    FileFacts f{x, to_lossy_text(x.path), {}, {}};
    std::replace(f.path.begin(), f.path.end(), '\\', '/');
    if (of_language->second.any_extra_calls) {
      for (const CallSite& site : x.calls) {
        if (!site.is_reference()) f.called_names.insert(site.callee);
      }
    }
    collect_import_hits(x, idx, f.import_hits);
    std::vector<TextPairView>& pairs = pairs_per_file[i];
    for (std::size_t position : of_language->second.positions) {
      const FrameworkRule& rule = rules[position];
      if (!detected_in(graph, idx, f, position, rule)) continue;
      const TextPairView pair{rule.id, rule.language};
      if (std::find(pairs.begin(), pairs.end(), pair) == pairs.end()) pairs.push_back(pair);
    }
  });
  for (std::size_t i = 0; i < extractions.size(); ++i) {
    ++out.files_per_language[extractions[i].language];
    for (const auto& [id, language] : pairs_per_file[i]) ++out.detected[{std::string(id), std::string(language)}];
  }

  std::unordered_set<FileId> extracted;
  for (const FileExtraction& x : extractions) extracted.insert(x.file);
  for (const auto& [id, file] : graph.files) {
    if (!extracted.contains(id)) ++out.files_per_language[file.language];
  }
  return out;
}

bool detected_contains(const FrameworkDetection& detection, std::string_view id, std::string_view language) {
  return detected_files(detection, id, language) != 0;
}

std::uint32_t detected_files(const FrameworkDetection& detection, std::string_view id, std::string_view language) {
  const auto it = detection.detected.find({std::string(id), std::string(language)});
  return it == detection.detected.end() ? 0 : it->second;
}

}  // namespace qov
