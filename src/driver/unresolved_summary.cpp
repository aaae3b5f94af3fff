#include "driver/unresolved_summary.hpp"

#include <algorithm>
#include <map>
#include <set>
#include <string_view>
#include <unordered_map>

#include "core/unicode.hpp"

namespace qov {
namespace {

// The two lookups that attribute a call in one file: a key (alias, target or the target's
// first segment) to the module, and a from-imported local name to its module. The first
// fact that offers a key keeps it.
struct ModuleTables {
  std::unordered_map<std::string, std::string> import_names;
  std::unordered_map<std::string, std::string> imported_names;
};

void offer(std::unordered_map<std::string, std::string>& table, std::string_view key, const std::string& module) {
  if (!key.empty()) table.try_emplace(std::string(key), module);
}

// The target up to its first '.', '/' or ':' (empty when it starts with one).
std::string_view first_target_segment(std::string_view target) {
  return target.substr(0, target.find_first_of("./:"));
}

// The last white-space-separated word of a piece of a from-import's name list: "b as c"
// gives "c".
std::string_view last_word(std::string_view piece) {
  piece = trim_white_space(piece);
  std::size_t word_start = 0;
  for (std::size_t pos = 0; pos < piece.size();) {
    const std::int32_t cp = decode_utf8(piece, pos);
    if (is_white_space(cp)) word_start = pos;
  }
  return piece.substr(word_start);
}

ModuleTables module_tables_of(const FileExtraction& record) {
  ModuleTables t;
  for (const auto& fact : record.imports) {
    offer(t.import_names, fact.alias, fact.target);
    offer(t.import_names, fact.target, fact.target);
    offer(t.import_names, first_target_segment(fact.target), fact.target);
    if (fact.kind != "from-import") continue;
    std::string_view names = fact.alias;
    while (true) {
      const std::size_t comma = names.find(',');
      offer(t.imported_names, last_word(names.substr(0, comma)), fact.target);
      if (comma == std::string_view::npos) break;
      names.remove_prefix(comma + 1);
    }
  }
  return t;
}

// The first non-empty segment of a receiver hint cut at ':' and '.'.
std::string_view receiver_head(std::string_view hint) {
  while (true) {
    const std::size_t cut = hint.find_first_of(":.");
    const std::string_view piece = hint.substr(0, cut);
    if (!piece.empty() || cut == std::string_view::npos) return piece;
    hint.remove_prefix(cut + 1);
  }
}

std::string attribute(const AuditUnresolvedCall& call, const ModuleTables* tables) {
  if (tables == nullptr) return std::string(kUnattributedModule);
  if (!tables->import_names.empty()) {
    if (auto it = tables->import_names.find(std::string(receiver_head(call.receiver_hint)));
        it != tables->import_names.end()) {
      return it->second;
    }
  }
  if (!tables->imported_names.empty()) {
    if (auto it = tables->imported_names.find(call.name); it != tables->imported_names.end()) return it->second;
  }
  return std::string(kUnattributedModule);
}

constexpr std::size_t kMaxSampleNames = 8;

}  // namespace

std::vector<UnresolvedModuleSummary> summarize_unresolved_by_module(std::span<const AuditFileRecord> file_audits,
                                                                    std::span<const FileExtraction> extractions) {
  std::unordered_map<FileId, ModuleTables> tables;
  for (const auto& record : extractions) tables.try_emplace(record.file, module_tables_of(record));

  std::map<std::string, std::uint32_t> counts;
  std::map<std::string, std::set<std::string>> samples;
  for (const auto& audit : file_audits) {
    const auto found = tables.find(audit.file);
    const ModuleTables* file_tables = found != tables.end() ? &found->second : nullptr;
    for (const auto* list : {&audit.unresolved_calls, &audit.external_calls}) {
      for (const auto& call : *list) {
        std::string module = attribute(call, file_tables);
        auto& names = samples[module];
        if (names.size() < kMaxSampleNames) names.insert(call.name);
        ++counts[std::move(module)];
      }
    }
  }

  std::vector<UnresolvedModuleSummary> rows;
  rows.reserve(counts.size());
  for (auto& [module, count] : counts) {
    auto& names = samples[module];
    rows.push_back(UnresolvedModuleSummary{module, std::vector<std::string>(names.begin(), names.end()), count});
  }
  std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.count > b.count; });
  return rows;
}

std::string unresolved_summary_notice(std::span<const UnresolvedModuleSummary> rows) {
  if (rows.empty()) return {};
  std::uint32_t total = 0;
  for (const auto& row : rows) total += row.count;
  std::string text = "qov: " + std::to_string(total) + " unresolved call(s) across " + std::to_string(rows.size()) +
                     " module(s) \u2014 largest:";
  for (std::size_t i = 0; i < rows.size() && i < 3; ++i) {
    text += " " + rows[i].module + " (" + std::to_string(rows[i].count) + ")";
  }
  if (rows.size() > 3) text += " \u2026";
  text += " [full list in the audit log]\n";
  return text;
}

}  // namespace qov
