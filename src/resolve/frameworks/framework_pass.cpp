#include "resolve/frameworks/framework_pass.hpp"

#include <algorithm>
#include <map>
#include <optional>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <utility>


#include "core/parallel.hpp"
#include "core/position_index.hpp"
#include "resolve/frameworks/builtin_rules.hpp"
#include "resolve/frameworks/detect.hpp"
#include "resolve/frameworks/match_context.hpp"
#include "resolve/frameworks/match_rule.hpp"

namespace qov {
namespace {

constexpr std::string_view kNoEntryRules = "qov has no entry rules for this framework";
constexpr std::string_view kNothingMatched = "detected, but no entry point matched its rules";

struct EntryKey {
  CallableId callable;
  std::string_view rule_id;
  std::string_view detail;
  friend bool operator==(const EntryKey&, const EntryKey&) = default;
};
struct EntryKeyHash {
  std::size_t operator()(const EntryKey& k) const noexcept {
    std::size_t h = std::hash<std::uint64_t>{}(k.callable.value);
    h ^= std::hash<std::string_view>{}(k.rule_id) + 0x9E3779B97F4A7C15ULL + (h << 6) + (h >> 2);
    h ^= std::hash<std::string_view>{}(k.detail) + 0x9E3779B97F4A7C15ULL + (h << 6) + (h >> 2);
    return h;
  }
};

bool has_entry_rules(const FrameworkRule& rule) {
  return !rule.attributes.empty() || !rule.registrars.empty() || !rule.base_types.empty() || !rule.methods.empty() ||
         is_solidity_public_rule(rule.id, rule.language) != kMatchByLists ||
         is_worker_threads_rule(rule.id, rule.language) != kMatchByLists || !rule.observer_types.empty();
}

FrameworkCoverageReport build_report(const Graph& graph, std::span<const FrameworkRule> rules,
                                     const FrameworkDetection& detection, const std::vector<EntryMatch>& entries) {
  FrameworkCoverageReport report;
  report.banner = kFrameworkBanner;

  // 1. Merged entries per framework and handler language.
  std::map<std::pair<std::string_view, std::string_view>, std::uint32_t> entry_counts;
  for (const EntryMatch& e : entries) {
    const CallableNode* handler = graph.callables.find(e.callable);
    ++entry_counts[{e.rule_id, handler != nullptr ? std::string_view(handler->language) : std::string_view{}}];
  }

  // 2. One row per detected pair, after the first rule of the list with that pair.
  std::map<std::pair<std::string_view, std::string_view>, const FrameworkRule*> first_rule;
  for (const FrameworkRule& rule : rules) first_rule.try_emplace({rule.id, rule.language}, &rule);
  for (const auto& [pair, files] : detection.detected) {
    const auto found = first_rule.find({pair.first, pair.second});
    if (found == first_rule.end()) continue;
    const FrameworkRule& rule = *found->second;
    if (has_entry_rules(rule)) {
      const auto counted = entry_counts.find({pair.first, pair.second});
      report.recognised.push_back(
          {pair.first, pair.second, counted == entry_counts.end() ? 0 : counted->second, rule.kind});
    } else {
      const auto notice = builtin_rule_notice(pair.first, pair.second);
      report.seen_no_rules.push_back({pair.first, pair.second, std::string(notice.value_or(kNoEntryRules)), files});
    }
  }

  // 3. Frameworks whose rules matched nothing are only seen.
  std::erase_if(report.recognised, [&](const RecognisedFramework& r) {
    if (r.entries != 0) return false;
    report.seen_no_rules.push_back(
        {r.rule_id, r.language, std::string(kNothingMatched), detected_files(detection, r.rule_id, r.language)});
    return true;
  });

  // 4. Languages of the tree that no built-in rule names.
  const std::vector<std::string_view> ruled = builtin_rule_languages();
  for (const auto& [language, files] : detection.files_per_language) {
    if (!std::binary_search(ruled.begin(), ruled.end(), std::string_view(language))) {
      report.unruled_languages.push_back({language, files});
    }
  }

  // 5. Most entries first; most files first; otherwise by id and language.
  std::stable_sort(report.recognised.begin(), report.recognised.end(), [](const auto& a, const auto& b) {
    return std::tie(b.entries, a.rule_id, a.language) < std::tie(a.entries, b.rule_id, b.language);
  });
  std::stable_sort(report.seen_no_rules.begin(), report.seen_no_rules.end(), [](const auto& a, const auto& b) {
    return std::tie(a.rule_id, a.language) < std::tie(b.rule_id, b.language);
  });
  std::stable_sort(report.unruled_languages.begin(), report.unruled_languages.end(), [](const auto& a, const auto& b) {
    return std::tie(b.files, a.language) < std::tie(a.files, b.language);
  });

  // 6. The two counts.
  for (const EntryMatch& e : entries) ++(e.node ? report.nodes_minted : report.root_marked_only);
  return report;
}

}  // namespace

std::vector<EntryMatch> merge_entry_matches(const Graph& graph, std::vector<EntryMatch> matches) {
  // 1-2. Per handler, only the entries of its best-ranked kind of evidence. Flat tables:
  // the first match of each handler holds the handler's best rank.
  std::vector<int> best(matches.size(), 0);
  std::vector<std::uint32_t> first_of(matches.size(), 0);
  PositionIndex handlers;
  handlers.reserve(matches.size());
  for (std::size_t i = 0; i < matches.size(); ++i) {
    const CallableId id = matches[i].callable;
    const int rank = match_kind_rank(matches[i].match_kind);
    const auto [at, fresh] = handlers.insert(std::hash<std::uint64_t>{}(id.value * 0x9E3779B97F4A7C15ULL), i,
                                             [&](std::uint32_t p) { return matches[p].callable == id; });
    first_of[i] = at;
    if (fresh || rank < best[at]) best[at] = rank;
  }
  // 3. The first entry of each (handler, rule, detail). The keys borrow the texts of
  // `matches`, so nothing is moved out of it until the choice is made.
  std::vector<bool> keep(matches.size(), false);
  PositionIndex seen;
  seen.reserve(matches.size());
  for (std::size_t i = 0; i < matches.size(); ++i) {
    const EntryMatch& m = matches[i];
    if (match_kind_rank(m.match_kind) != best[first_of[i]]) continue;
    const EntryKey key{m.callable, m.rule_id, m.detail};
    keep[i] = seen.insert(EntryKeyHash{}(key), i, [&](std::uint32_t p) {
                    const EntryMatch& o = matches[p];
                    return EntryKey{o.callable, o.rule_id, o.detail} == key;
                  }).second;
  }
  // 4. Graph order of the handler (handlers not in the graph first), then rule and detail.
  // The keys are unique after step 3, so the order is total and a parallel sort gives it
  // alike on every run.
  using OrderKey = std::tuple<std::optional<std::size_t>, std::string_view, std::string_view, std::size_t>;
  std::vector<std::size_t> chosen;
  chosen.reserve(matches.size());
  for (std::size_t i = 0; i < matches.size(); ++i) {
    if (keep[i]) chosen.push_back(i);
  }
  std::vector<OrderKey> keys = parallel_map_indexed<OrderKey>(chosen.size(), [&](std::size_t k) {
    const EntryMatch& m = matches[chosen[k]];
    return OrderKey{graph.callables.position(m.callable), m.rule_id, m.detail, chosen[k]};
  });
  parallel_sort_unique(keys.begin(), keys.end());
  std::vector<EntryMatch> ordered;
  ordered.reserve(keys.size());
  for (const auto& key : keys) ordered.push_back(std::move(matches[std::get<3>(key)]));
  return ordered;
}

FrameworkPassResult run_framework_pass(const Graph& graph, std::span<const FileExtraction> extractions,
                                       std::span<const FrameworkRule> configured_rules) {
  // 1. The configuration's rules, then the built-in ones; none replaces another.
  std::vector<FrameworkRule> rules(configured_rules.begin(), configured_rules.end());
  std::vector<FrameworkRule> builtin = builtin_framework_rules();
  rules.insert(rules.end(), std::make_move_iterator(builtin.begin()), std::make_move_iterator(builtin.end()));

  // 2. Detection.
  const FrameworkDetection detection = detect_frameworks(graph, extractions, rules);
  std::vector<const FrameworkRule*> detected;
  for (const FrameworkRule& rule : rules) {
    if (detected_contains(detection, rule.id, rule.language)) detected.push_back(&rule);
  }

  FrameworkPassResult result;
  if (!detected.empty()) {
    // 3-4. The shared indexes, then one matcher job per detected rule.
    FrameworkMatchContext ctx = new_framework_match_context(graph, extractions, detected);
    std::vector<std::vector<EntryMatch>> per_rule = parallel_map_indexed<std::vector<EntryMatch>>(
        detected.size(), [&](std::size_t i) { return match_framework_rule(ctx, *detected[i]); });
    std::vector<EntryMatch> all;
    std::size_t total = 0;
    for (const auto& list : per_rule) total += list.size();
    all.reserve(total);
    for (auto& list : per_rule) all.insert(all.end(), std::make_move_iterator(list.begin()),
                                           std::make_move_iterator(list.end()));
    // 5. The merge.
    free_on_pool(std::move(ctx));
    result.entries = merge_entry_matches(graph, std::move(all));
  }
  // 6. The report.
  result.report = build_report(graph, rules, detection, result.entries);
  return result;
}

}  // namespace qov
