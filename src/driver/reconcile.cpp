#include "driver/reconcile.hpp"

#include <array>
#include <cstdint>
#include <functional>
#include <unordered_map>
#include <utility>

#include "core/parallel.hpp"
#include "driver/keep_chosen.hpp"

namespace qov {
namespace {

bool is_name_separator(char c) { return c == ':' || c == '.'; }

// The second-to-last of the non-empty pieces between ':' and '.', when there are at least two.
std::string_view owner_segment(std::string_view qualified_name) {
  std::string_view last;
  std::string_view before_last;
  std::size_t i = 0;
  while (i < qualified_name.size()) {
    while (i < qualified_name.size() && is_name_separator(qualified_name[i])) ++i;
    const std::size_t start = i;
    while (i < qualified_name.size() && !is_name_separator(qualified_name[i])) ++i;
    if (i > start) {
      before_last = last;
      last = qualified_name.substr(start, i - start);
    }
  }
  return before_last;
}

struct SiteKey {
  FileId file;
  std::uint32_t byte = 0;
  friend bool operator==(const SiteKey&, const SiteKey&) = default;
};
struct SiteKeyHash {
  std::size_t operator()(const SiteKey& k) const noexcept {
    return std::hash<std::uint64_t>{}(k.file.value * 0x9E3779B97F4A7C15ULL ^ k.byte);
  }
};
using SiteTargetNames = std::unordered_map<SiteKey, std::unordered_set<std::string>, SiteKeyHash>;

SiteTargetNames collect_site_target_names(const Graph& graph) {
  SiteTargetNames sites;
  for (const auto& e : graph.edges) {
    const CallableNode* src = graph.callables.find(e.src);
    const CallableNode* dst = graph.callables.find(e.dst);
    if (src == nullptr || dst == nullptr) continue;
    auto& names = sites[SiteKey{src->file, e.site_byte}];
    names.insert(dst->simple_name);
    const std::string_view owner = owner_segment(dst->qualified_name);
    if (!owner.empty()) names.emplace(owner);
  }
  return sites;
}

bool resolved_elsewhere(const AuditUnresolvedCall& record, const SiteTargetNames& sites) {
  const auto it = sites.find(SiteKey{record.file, record.site_byte});
  return it != sites.end() && target_names_contain(record.name, it->second);
}

// Removes the records that an edge explains; returns how many went.
std::uint64_t drop_resolved(std::vector<AuditUnresolvedCall>& records, const SiteTargetNames& sites) {
  if (records.empty() || sites.empty()) return 0;
  const std::size_t before = records.size();
  std::erase_if(records, [&](const AuditUnresolvedCall& r) { return resolved_elsewhere(r, sites); });
  return before - records.size();
}

// drop_resolved for one long list: the look-ups run on the pool, the list is compacted in
// order after them.
void drop_resolved_on_pool(std::vector<AuditUnresolvedCall>& records, const SiteTargetNames& sites) {
  if (records.empty() || sites.empty()) return;
  std::vector<std::uint8_t> resolved(records.size());
  parallel_for_indexed(records.size(), [&](std::size_t i) { resolved[i] = resolved_elsewhere(records[i], sites); });
  std::size_t kept = 0;
  for (std::size_t i = 0; i < records.size(); ++i) {
    if (resolved[i] != 0) continue;
    if (kept != i) records[kept] = std::move(records[i]);
    ++kept;
  }
  records.erase(records.begin() + static_cast<std::ptrdiff_t>(kept), records.end());
}

void lower(std::uint64_t& counter, std::uint64_t by) { counter = counter > by ? counter - by : 0; }

bool is_vague(const UnresolvedReason& reason) {
  return reason.kind == UnresolvedReasonKind::NoCandidateInFile || reason.kind == UnresolvedReasonKind::Other;
}

struct CollapseKey {
  FileId file;
  std::uint32_t byte = 0;
  std::string_view last_segment;
  friend bool operator==(const CollapseKey&, const CollapseKey&) = default;
};
struct CollapseKeyHash {
  std::size_t operator()(const CollapseKey& k) const noexcept {
    return SiteKeyHash{}(SiteKey{k.file, k.byte}) ^ (std::hash<std::string_view>{}(k.last_segment) << 1);
  }
};

// Keeps one record per (file, site, last segment of the name): the first with a specific
// reason, else the first.
void collapse_per_site(std::vector<AuditUnresolvedCall>& records) {
  std::unordered_map<CollapseKey, std::size_t, CollapseKeyHash> chosen;
  for (std::size_t i = 0; i < records.size(); ++i) {
    const CollapseKey key{records[i].file, records[i].site_byte, call_name_last_segment(records[i].name)};
    auto [it, fresh] = chosen.emplace(key, i);
    if (!fresh && is_vague(records[it->second].reason) && !is_vague(records[i].reason)) it->second = i;
  }
  keep_chosen(records, chosen);
}

}  // namespace

std::string_view call_name_last_segment(std::string_view name) {
  const std::size_t cut = name.find_last_of(":.");
  return cut == std::string_view::npos ? name : name.substr(cut + 1);
}

bool target_names_contain(std::string_view name, const std::unordered_set<std::string>& names) {
  return names.contains(std::string(call_name_last_segment(name))) || names.contains(std::string(name));
}

void reconcile_unresolved(Graph& graph, std::vector<AuditFileRecord>& file_audits, RunMetrics& metrics) {
  const SiteTargetNames sites = collect_site_target_names(graph);

  // Per list (unresolved, stdlib, external): removals by language and the run total. Each
  // file's lists are filtered on the pool; the counts are added up in file order.
  std::vector<std::array<std::uint64_t, 3>> removed_per_file(file_audits.size());
  parallel_for_indexed(file_audits.size(), [&](std::size_t i) {
    AuditFileRecord& audit = file_audits[i];
    const std::array<std::vector<AuditUnresolvedCall>*, 3> lists{&audit.unresolved_calls, &audit.stdlib_calls,
                                                                 &audit.external_calls};
    for (std::size_t k = 0; k < lists.size(); ++k) removed_per_file[i][k] = drop_resolved(*lists[k], sites);
  });
  std::array<std::unordered_map<std::string, std::uint64_t>, 3> removed_by_language;
  std::array<std::uint64_t, 3> removed_total{};
  for (std::size_t i = 0; i < file_audits.size(); ++i) {
    const FileRecord* file = graph.files.find(file_audits[i].file);
    const std::string language = file != nullptr ? file->language : std::string();
    for (std::size_t k = 0; k < 3; ++k) {
      const std::uint64_t n = removed_per_file[i][k];
      if (n > 0) removed_by_language[k][language] += n;
      removed_total[k] += n;
    }
  }

  lower(metrics.unresolved_calls, removed_total[0]);
  lower(metrics.stdlib_calls, removed_total[1]);
  lower(metrics.external_calls, removed_total[2]);
  for (std::size_t k = 0; k < removed_by_language.size(); ++k) {
    for (const auto& [language, n] : removed_by_language[k]) {
      LanguageMetrics* lang = metrics.by_language.find(language);
      if (lang == nullptr) continue;
      std::uint64_t& counter = k == 0 ? lang->unresolved : k == 1 ? lang->stdlib : lang->external;
      lower(counter, n);
    }
  }

  drop_resolved_on_pool(graph.unresolved, sites);
  collapse_per_site(graph.unresolved);
}

}  // namespace qov
