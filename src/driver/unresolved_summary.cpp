#include "driver/unresolved_summary.hpp"

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <string_view>
#include <unordered_map>

#include "core/byte_scan.hpp"
#include "core/parallel.hpp"
#include "core/unicode.hpp"

namespace qov {
namespace {

// The two lookups that attribute a call in one file: a key (alias, target or the target's
// first segment) to the module, and a from-imported local name to its module. The first
// fact that offers a key keeps it. Keys and modules are views into the file's import facts.
using ModuleTable = std::unordered_map<std::string_view, std::string_view>;
struct ModuleTables {
  ModuleTable import_names;
  ModuleTable imported_names;
};

void offer(ModuleTable& table, std::string_view key, std::string_view module) {
  if (!key.empty()) table.try_emplace(key, module);
}

// The target up to its first '.', '/' or ':' (empty when it starts with one).
std::string_view first_target_segment(std::string_view target) {
  return target.substr(0, first_byte_of(target, "./:"));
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
  t.import_names.reserve(3 * record.imports.size());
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
    const std::size_t cut = first_byte_of(hint, ":.");
    const std::string_view piece = hint.substr(0, cut);
    if (!piece.empty() || cut == std::string_view::npos) return piece;
    hint.remove_prefix(cut + 1);
  }
}

// The module a call is attributed to: a view into `tables`, or the unattributed module.
// Calls of one file come in runs of one receiver head, and of one name: each table keeps
// the answer of its last look-up, and a key equal to the last one's is not hashed again.
class Attribution {
 public:
  explicit Attribution(const ModuleTables* tables) : tables_(tables) {}

  std::string_view operator()(const AuditUnresolvedCall& call) {
    if (tables_ == nullptr) return kUnattributedModule;
    if (!tables_->import_names.empty()) {
      if (const auto module = by_import_.find(tables_->import_names, receiver_head(call.receiver_hint))) return *module;
    }
    if (!tables_->imported_names.empty()) {
      if (const auto module = by_name_.find(tables_->imported_names, call.name)) return *module;
    }
    return kUnattributedModule;
  }

 private:
  struct LastLookUp {
    bool asked = false;
    std::string_view key;
    std::optional<std::string_view> module;

    std::optional<std::string_view> find(const ModuleTable& table, std::string_view k) {
      if (asked && k == key) return module;
      asked = true;
      key = k;
      const auto it = table.find(k);
      module = it != table.end() ? std::optional<std::string_view>(it->second) : std::nullopt;
      return module;
    }
  };
  const ModuleTables* tables_;
  LastLookUp by_import_;
  LastLookUp by_name_;
};

constexpr std::size_t kMaxSampleNames = 8;

}  // namespace

namespace {

// One file's share of one module: its count, and the first kMaxSampleNames distinct names
// it met, in the order met. A run-wide sample (the first kMaxSampleNames distinct names met
// in file order) takes them file by file: it never needs more of one file than that.
struct FileModuleShare {
  std::string_view module;  // a view into the file's import facts, or the unattributed module
  std::uint32_t count = 0;
  std::vector<std::string_view> names;
};

std::vector<FileModuleShare> file_shares(const AuditFileRecord& audit, const FileExtraction* record) {
  std::vector<FileModuleShare> shares;
  if (audit.unresolved_calls.empty() && audit.external_calls.empty()) return shares;
  std::optional<ModuleTables> tables;
  if (record != nullptr) tables = module_tables_of(*record);
  Attribution attribute(tables ? &*tables : nullptr);
  std::unordered_map<std::string_view, std::size_t> at;
  // The share of the last module met: a run of calls of one module looks it up once.
  std::string_view last_module;
  std::size_t last_share = 0;
  for (const auto* list : {&audit.unresolved_calls, &audit.external_calls}) {
    for (const auto& call : *list) {
      const std::string_view module = attribute(call);
      if (shares.empty() || module.data() != last_module.data() || module.size() != last_module.size()) {
        const auto [it, fresh] = at.try_emplace(module, shares.size());
        if (fresh) shares.push_back(FileModuleShare{module, 0, {}});
        last_module = module;
        last_share = it->second;
      }
      FileModuleShare& share = shares[last_share];
      ++share.count;
      if (share.names.size() < kMaxSampleNames &&
          std::find(share.names.begin(), share.names.end(), call.name) == share.names.end()) {
        share.names.push_back(call.name);
      }
    }
  }
  return shares;
}

}  // namespace

std::vector<UnresolvedModuleSummary> summarize_unresolved_by_module(std::span<const AuditFileRecord> file_audits,
                                                                    std::span<const FileExtraction> extractions) {
  std::unordered_map<FileId, const FileExtraction*> first_record;
  first_record.reserve(extractions.size());
  for (const auto& record : extractions) first_record.try_emplace(record.file, &record);

  // Each file's calls are attributed on the pool; the shares are then added in file order.
  std::vector<std::vector<FileModuleShare>> shares(file_audits.size());
  parallel_for_indexed(file_audits.size(), [&](std::size_t i) {
    const auto found = first_record.find(file_audits[i].file);
    shares[i] = file_shares(file_audits[i], found != first_record.end() ? found->second : nullptr);
  });

  std::map<std::string, std::uint32_t, std::less<>> counts;
  std::map<std::string, std::set<std::string, std::less<>>, std::less<>> samples;
  for (const auto& file : shares) {
    for (const FileModuleShare& share : file) {
      auto count = counts.find(share.module);
      if (count == counts.end()) count = counts.emplace(std::string(share.module), 0).first;
      count->second += share.count;
      auto sample = samples.find(share.module);
      if (sample == samples.end()) sample = samples.emplace(std::string(share.module), std::set<std::string, std::less<>>{}).first;
      for (const std::string_view name : share.names) {
        if (sample->second.size() >= kMaxSampleNames) break;
        if (!sample->second.contains(name)) sample->second.emplace(name);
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
