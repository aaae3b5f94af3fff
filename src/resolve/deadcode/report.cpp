/*
 * Builds the final report from the reachability state and the judged findings. assemble_report
 * runs the steps in a fixed order: regions while the findings still stand in their judged order,
 * then the sort, the language summaries and the totals, and last the moves that hand root records
 * and findings to the report. Regions are described in parallel and the sorts run in parallel too,
 * yet the result does not depend on scheduling, because jobs fill slots of their own and ties are
 * broken by position.
 */
#include "resolve/deadcode/report.hpp"

#include <algorithm>
#include <map>
#include <span>
#include <unordered_map>

#include "core/parallel.hpp"
#include "core/paths.hpp"

namespace qov {
namespace {

std::uint32_t count_of(const LanguageCounts& counts, const std::string& language) {
  const auto it = counts.find(language);
  return it == counts.end() ? 0 : it->second;
}

std::vector<DeadRegion> build_regions(const Graph& graph, const DeadCodeState& state, const JudgedFindings& judged) {
  // The band of each node's finding, by node number.
  const std::uint32_t n = state.adjacency.node_count;
  // Marks a node without a finding, so that a withheld or dropped member does not pass for one
  // with a band.
  constexpr std::uint8_t kNoBand = 0xFF;
  std::vector<std::uint8_t> band_of(n, kNoBand);
  for (std::size_t f = 0; f < judged.findings.size(); ++f) {
    band_of[judged.nodes[f]] = static_cast<std::uint8_t>(judged.findings[f].band);
  }

  // The dead nodes grouped by region number (the region's first node), ascending, each
  // group in node order: a counting sort.
  std::vector<std::uint32_t> start(std::size_t{n} + 1, 0);
  // A region's number is itself a node number, so one slot per node, plus one for the final end,
  // is enough. Counts stand one place to the right.
  for (std::uint32_t i = 0; i < n; ++i) {
    if (state.reach.dead_mask[i]) ++start[state.region_of[i] + 1];
  }
  std::vector<std::uint32_t> numbers;  // the regions that have members, ascending
  for (std::uint32_t r = 0; r < n; ++r) {
    // Must come before the addition: here start[r + 1] still holds the region's own count,
    // afterwards its end. With nodes 0 and 1 in region 0 and node 2 in region 2, `start` goes from
    // 0, 2, 0, 1 to 0, 2, 2, 3, and `numbers` receives 0 and 2.
    if (start[r + 1] != 0) numbers.push_back(r);
    start[r + 1] += start[r];
  }
  std::vector<std::uint32_t> grouped(start[n]);
  {
    std::vector<std::uint32_t> next(start.begin(), start.end() - 1);
    for (std::uint32_t i = 0; i < n; ++i) {
      if (state.reach.dead_mask[i]) grouped[next[state.region_of[i]]++] = i;
    }
  }
  // Each region is described on its own job.
  std::vector<DeadRegion> regions(numbers.size());
  // `regions` has its full size before the jobs start, and job k writes to regions[k] alone, so no
  // slot moves and the regions stay ascending by number.
  parallel_for_indexed(numbers.size(), [&](std::size_t k) {
    const std::uint32_t number = numbers[k];
    const std::span<const std::uint32_t> nodes(grouped.data() + start[number], start[number + 1] - start[number]);
    DeadRegion& r = regions[k];
    r.region = number;
    std::vector<std::pair<std::size_t, FileId>> files;  // position (0 = not in the map), file
    std::vector<std::uint32_t> components;
    std::optional<Confidence> weakest;
    for (std::uint32_t node : nodes) {
      const CallableNode& c = graph.callables.at_position(node).second;
      r.members.push_back(c.id);
      // The in-degree counts edges from the whole graph, not just from this region. A region that
      // is one closed cycle therefore has no entries.
      if (state.adjacency.in_degree(node) == 0) r.entries.push_back(c.id);
      const auto position = graph.files.position(c.file);
      // Shifted by one to leave 0 free for a file the graph does not have; such files sort to the
      // front.
      files.emplace_back(position ? *position + 1 : 0, c.file);
      r.languages.push_back(c.language);
      components.push_back(state.components.component_of[node]);
      r.total_lines += c.end_line < c.start_line ? 1 : c.end_line - c.start_line + 1;
      if (band_of[node] != kNoBand) {
        const auto band = static_cast<Confidence>(band_of[node]);
        // A larger Confidence value is a weaker band, hence the maximum. The optional tells "no
        // finding yet" from a first band.
        weakest = weakest ? std::max(*weakest, band) : band;
      }
    }
    // Sorting by position brings the members of one file together, so a look at the previous entry
    // is enough to drop repeats.
    std::stable_sort(files.begin(), files.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (std::size_t j = 0; j < files.size(); ++j) {
      if (j == 0 || files[j].second != files[j - 1].second) r.files.push_back(files[j].second);
    }
    std::sort(r.languages.begin(), r.languages.end());
    r.languages.erase(std::unique(r.languages.begin(), r.languages.end()), r.languages.end());
    std::sort(components.begin(), components.end());
    components.erase(std::unique(components.begin(), components.end()), components.end());
    // Relies on the component pass having numbered every node of the dead mask, since the number
    // is used as an index directly. The members of a cycle are connected and so share a region,
    // which means the cycle is listed in no other one.
    for (std::uint32_t component : components) {
      const std::vector<std::uint32_t>& members = state.components.components[component];
      if (members.size() < 2) continue;
      std::vector<CallableId>& cycle = r.cycles.emplace_back();
      for (std::uint32_t m : members) cycle.push_back(graph.callables.at_position(m).second.id);
    }
    // A region whose members all lack a finding falls back to Low.
    r.band = weakest.value_or(Confidence::Low);
  });
  return regions;
}

// Each finding's rank in the path order of the findings' files, equal paths ranking equal:
// findings share their files, so the paths are ordered once each rather than at every
// comparison of a sort.
std::vector<std::uint32_t> path_ranks(const std::vector<DeadCodeFinding>& findings) {
  std::unordered_map<FileId, std::uint32_t> slot_of;  // a finding's path is its file's
  std::vector<const std::string*> paths;
  std::vector<std::uint32_t> slots(findings.size());
  for (std::size_t i = 0; i < findings.size(); ++i) {
    const auto [at, fresh] = slot_of.try_emplace(findings[i].file, static_cast<std::uint32_t>(paths.size()));
    // The pointer leads into `findings`, so the list must not be reordered until the ranks are
    // done.
    if (fresh) paths.push_back(&findings[i].path);
    slots[i] = at->second;
  }
  std::vector<std::uint32_t> by_path(paths.size());
  for (std::uint32_t i = 0; i < by_path.size(); ++i) by_path[i] = i;
  oneapi::tbb::parallel_sort(by_path.begin(), by_path.end(),
                             [&](std::uint32_t x, std::uint32_t y) { return walk_path_order(*paths[x], *paths[y]) < 0; });
  std::vector<std::uint32_t> rank_of(paths.size());
  std::uint32_t rank = 0;
  for (std::size_t i = 0; i < by_path.size(); ++i) {
    // The rank rises only where the path differs from the one before it. Three files with paths b,
    // a, a get ranks 1, 0, 0, so two file ids with the same path tie and the later sort keys
    // decide.
    if (i > 0 && walk_path_order(*paths[by_path[i - 1]], *paths[by_path[i]]) != 0) ++rank;
    rank_of[by_path[i]] = rank;
  }
  // Swaps slot numbers for ranks in place, leaving the result indexed like `findings`.
  for (std::uint32_t& slot : slots) slot = rank_of[slot];
  return slots;
}

void sort_findings(std::vector<DeadCodeFinding>& findings) {
  // The ranks go by the positions before sorting. That is why the sort below permutes position
  // numbers and the findings move only afterwards.
  const std::vector<std::uint32_t> path_rank = path_ranks(findings);
  // A stable sort: findings equal in every key keep their order, which the position as the
  // last key gives a parallel sort over positions.
  std::vector<std::uint32_t> order(findings.size());
  for (std::uint32_t i = 0; i < order.size(); ++i) order[i] = i;
  oneapi::tbb::parallel_sort(order.begin(), order.end(), [&](std::uint32_t x, std::uint32_t y) {
    const DeadCodeFinding& a = findings[x];
    const DeadCodeFinding& b = findings[y];
    if (a.band != b.band) return a.band < b.band;
    if (a.score != b.score) return a.score > b.score;
    if (path_rank[x] != path_rank[y]) return path_rank[x] < path_rank[y];
    if (a.start_line != b.start_line) return a.start_line < b.start_line;
    if (a.qualified_name != b.qualified_name) return a.qualified_name < b.qualified_name;
    return x < y;
  });
  // The order applied in place, cycle by cycle (each position is done once it holds its
  // finding): a second list of every finding would come on top of the first.
  for (std::uint32_t start = 0; start < order.size(); ++start) {
    if (order[start] == start) continue;
    // order[at] names the position whose finding belongs at `at`. With order 2, 0, 1, finding 0 is
    // held, finding 2 moves to place 0, finding 1 to place 2, and the held one fills place 1.
    DeadCodeFinding held = std::move(findings[start]);
    std::uint32_t at = start;
    for (;;) {
      const std::uint32_t from = order[at];
      // Marks the place as done so that the outer loop skips it later; `from` has to be read
      // first.
      order[at] = at;
      if (from == start) {
        findings[at] = std::move(held);
        break;
      }
      findings[at] = std::move(findings[from]);
      at = from;
    }
  }
}

std::vector<LanguageSummary> summarize_languages(const DeadCodeState& state,
                                                 const std::vector<DeadCodeFinding>& findings) {
  std::map<std::string_view, std::uint32_t> findings_by_language;
  for (const DeadCodeFinding& f : findings) ++findings_by_language[f.language];
  std::vector<LanguageSummary> out;
  // Runs over the profiles, so a language without findings still gets its summary, and the order
  // is theirs.
  for (const auto& [language, p] : state.profiles) {
    LanguageSummary s;
    s.language = language;
    if (const auto kinds = state.roots.kinds_by_language.find(language); kinds != state.roots.kinds_by_language.end()) {
      s.root_kinds = kinds->second;
    }
    s.notes = p.notes;
    s.files = p.files;
    s.callables = p.callables;
    s.roots = count_of(state.reach.roots_by_language, language);
    s.reachable = count_of(state.reach.reachable_by_language, language);
    const auto found = findings_by_language.find(language);
    s.findings = found == findings_by_language.end() ? 0 : found->second;
    // Copies the six signals at once through the shared base; the other fields of the profile are
    // not part of it.
    static_cast<LanguageSignals&>(s) = p;
    // A script-driven or descriptor language is degraded even when both signals are present, since
    // its tier is not Complete.
    s.degraded = p.tier != LanguageTier::Complete || p.visibility == SignalState::Missing ||
                 p.attributes == SignalState::Missing;
    s.tier = p.tier;
    // Not s.callables, which includes destructors: the reachable count leaves them out, and the
    // ratio would come out too low.
    const std::uint64_t callables = count_of(state.reach.callables_by_language, language);
    // Widened before the multiplication, as a 32-bit product would overflow above 42,949,672
    // reachable callables. The division rounds down, so 199 of 200 gives 99 and 100 means that all
    // are reached.
    s.coverage_percent = callables == 0 ? 0 : static_cast<std::uint8_t>(std::uint64_t{s.reachable} * 100 / callables);
    out.push_back(std::move(s));
  }
  return out;
}

}  // namespace

DeadCodeReport assemble_report(const Graph& graph, DeadCodeState& state, JudgedFindings judged,
                               const DeadCodeInputs& inputs) {
  DeadCodeReport report;  // the header (schema, banner, version) is the step's to fill
  // Regions pair findings[f] with nodes[f] by position, and the sort reorders the findings alone,
  // so this must run before it.
  report.regions = build_regions(graph, state, judged);
  sort_findings(judged.findings);
  report.languages = summarize_languages(state, judged.findings);
  // Counts nodes that have a kind, withheld and dropped ones included, so it may exceed the
  // finding count.
  for (std::uint8_t kind : state.reach.finding_kind) report.candidate_count += kind != kNotAFinding;
  // Test roots alone do not enable the gate: the text depends on the live roots.
  report.coverage_gate = state.roots.live_roots.empty()
                             ? "disabled:no-roots-found"
                             : "enabled:min-coverage-" + std::to_string(kMinCoveragePercent) + "pct";
  // The same filter as the per-language counts of the reachability stage. The summaries' own
  // callable counts include destructors, so their sum may be larger than this.
  for (const auto& [id, c] : graph.callables) report.callable_count += !c.synthetic && c.kind != CallableKind::Destructor;
  // The key holds language and kind number, the value reason and count, so a language and kind
  // together yield one entry with one reason.
  for (const auto& [key, value] : judged.withheld) {
    report.withheld.push_back(WithheldEntry{key.first, value.second, static_cast<FindingKind>(key.second), value.first});
  }

  report.confidence = inputs.confidence;
  report.config_path = inputs.config_path;
  report.include_tests = inputs.include_tests;
  report.reference_edges = inputs.reference_edges;
  report.dynamic_dispatch = inputs.dynamic_dispatch;
  report.unmatched_entries = inputs.unmatched_entries;
  // From here on the state's root list must not be read; the count below comes from the report's
  // copy.
  report.roots = std::move(state.roots.roots);
  report.edge_count = static_cast<std::uint32_t>(graph.edges.size());
  report.unresolved_count = static_cast<std::uint32_t>(graph.unresolved.size());
  report.root_count = static_cast<std::uint32_t>(report.roots.size());
  // Taken before the findings are moved out two lines further down.
  report.finding_count = static_cast<std::uint32_t>(judged.findings.size());
  report.region_count = static_cast<std::uint32_t>(report.regions.size());
  report.findings = std::move(judged.findings);
  return report;
}

}  // namespace qov
