// The rollup to a token budget and the filter view in path mode on a synthetic graph of
// 1,000,000 callables and 3,000,000 edges (rollup_bench [callables] [edges]), each beside
// the time to render the same graph once as a JSON document in the same run. Every figure
// is the best of three runs, so that a busy machine disturbs the ratios less.
//
// The graph: 100 packages of 100 modules, one file per module, each module with ten classes
// of nine methods and ten free functions; four languages. Calls are layered by module
// number: every callable of module m calls three callables of module m + 1 in random
// packages, so the callables of module 0 (and those nothing happens to call) are the
// entries, the callables of module 99 the leaves, and every entry-to-leaf path is 100
// calls long. The rollup step runs with a mermaid budget that the file rung first meets;
// the filter view matches the 100 callables of one module in the middle layer, so about one
// walked path in a hundred passes a match.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "core/graph.hpp"
#include "driver/filter_view.hpp"
#include "driver/rollup.hpp"
#include "format/render.hpp"

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

constexpr const char* kLanguages[] = {"python", "rust", "go", "java"};
constexpr std::uint64_t kPackages = 100;
constexpr std::uint64_t kModules = 100;

qov::Graph build_graph(std::uint64_t n_callables, std::uint64_t n_edges) {
  std::mt19937_64 rng(11);
  qov::Graph g = qov::graph_new();
  const std::uint64_t n_files = kPackages * kModules;
  const std::uint64_t per_file = std::max<std::uint64_t>(1, n_callables / n_files);
  for (std::uint64_t f = 0; f < n_files; ++f) {
    qov::FileRecord rec;
    rec.id = qov::FileId{f + 1};
    rec.language = kLanguages[f % 4];
    rec.path = "/qov-bench-tree/pkg" + std::to_string(f / kModules) + "/mod" + std::to_string(f % kModules) + ".src";
    rec.detected_via = "extension:" + rec.language;
    rec.blake3 = std::string(64, 'a');
    rec.size_bytes = 4000;
    rec.lines = 400;
    rec.parse_status = "ok";
    qov::insert_file(g, std::move(rec));
  }
  // Callables of module m, in order of creation, for the layered edges.
  std::vector<std::vector<qov::CallableId>> by_module(kModules);
  for (std::uint64_t i = 0; i < n_callables; ++i) {
    const std::uint64_t f = std::min(i / per_file, n_files - 1);
    const std::uint64_t k = i % per_file;
    const auto& file = g.files.at_position(f).second;
    const std::string module = "pkg" + std::to_string(f / kModules) + ".mod" + std::to_string(f % kModules);
    qov::CallableNode n;
    n.id = qov::CallableId{i + 1};
    n.simple_name = "f" + std::to_string(k);
    const bool method = k % 10 != 9;
    n.qualified_name = method ? module + ".C" + std::to_string(k / 10) + "." + n.simple_name : module + "." + n.simple_name;
    n.kind = method ? qov::CallableKind::Method : qov::CallableKind::Function;
    n.language = file.language;
    n.file = file.id;
    n.start_line = static_cast<std::uint32_t>(1 + k * 4);
    n.end_line = n.start_line + 3;
    by_module[f % kModules].push_back(n.id);
    qov::insert_callable(g, std::move(n));
  }
  g.edges.reserve(n_edges);
  const std::uint64_t per_callable = std::max<std::uint64_t>(1, n_edges / n_callables);
  for (std::uint64_t i = 0; i < n_callables && g.edges.size() < n_edges; ++i) {
    const std::uint64_t m = std::min(i / per_file, n_files - 1) % kModules;
    if (m + 1 == kModules) continue;
    const auto& next = by_module[m + 1];
    for (std::uint64_t c = 0; c < per_callable; ++c) {
      qov::CallEdge e;
      e.src = qov::CallableId{i + 1};
      e.dst = next[rng() % next.size()];
      e.site_line = static_cast<std::uint32_t>(2 + c);
      e.resolver = "cross-file:imports";
      g.edges.push_back(std::move(e));
    }
  }
  // The last layer makes no calls; give its share to the first layers so the count holds.
  for (std::uint64_t i = 0; g.edges.size() < n_edges; i = (i + 1) % n_callables) {
    const std::uint64_t m = std::min(i / per_file, n_files - 1) % kModules;
    if (m + 1 == kModules) continue;
    const auto& next = by_module[m + 1];
    qov::CallEdge e;
    e.src = qov::CallableId{i + 1};
    e.dst = next[rng() % next.size()];
    e.resolver = "cross-file:imports";
    g.edges.push_back(std::move(e));
  }
  return g;
}

constexpr int kRuns = 3;

double json_seconds(const qov::Graph& g) {
  double best = 1e300;
  for (int run = 0; run < kRuns; ++run) {
    const auto start = Clock::now();
    auto text = qov::render_graph(g, qov::OutputFormat::Json, qov::NodeIdScheme::Hash, false);
    best = std::min(best, seconds_since(start));
    if (!text.ok()) std::abort();
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  const std::uint64_t n_callables = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1'000'000;
  const std::uint64_t n_edges = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 3'000'000;

  qov::Graph g = build_graph(n_callables, n_edges);
  std::printf("graph: %zu callables, %zu files, %zu edges\n", g.callables.size(), g.files.size(), g.edges.size());

  const double json_s = json_seconds(g);
  std::printf("reference: one JSON render of the graph: %.3f s\n", json_s);
  double mermaid_s = 1e300;
  for (int run = 0; run < kRuns; ++run) {
    const auto start = Clock::now();
    auto text = qov::render_graph(g, qov::OutputFormat::Mermaid, qov::NodeIdScheme::Short, false);
    mermaid_s = std::min(mermaid_s, seconds_since(start));
  }
  std::printf("for scale: one mermaid render (the ladder's first measurement): %.3f s (%.2fx)\n", mermaid_s,
              mermaid_s / json_s);

  // Rollup to a budget: measure the mermaid renderings of the rungs once to pick a budget
  // that the file rung is the first to meet, then time the whole step.
  qov::AnalysisOptions options;
  options.rollup_format = qov::OutputFormat::Mermaid;
  {
    qov::RollupIdSets ids;
    const auto render = qov::make_rollup_renderer(options);
    qov::Graph file_level = qov::build_rollup_graph(g, qov::RollupLevel{qov::RollupLevelKind::File, 0}, ids, {});
    options.rollup = qov::estimate_tokens(render(file_level));
  }
  std::vector<qov::Notice> notices;
  std::vector<qov::AuditEvent> events;
  qov::Graph rolled;
  double rollup_s = 1e300;
  for (int run = 0; run < kRuns; ++run) {
    qov::Graph copy = g;  // the step takes its graph over; the copy is not timed
    events.clear();
    const auto rollup_start = Clock::now();
    rolled = qov::rollup_step(std::move(copy), options, {}, notices, events);
    rollup_s = std::min(rollup_s, seconds_since(rollup_start));
  }
  std::printf("rollup step, budget %llu mermaid tokens: %.3f s (%.2fx the JSON render) -> %zu nodes, %zu edges\n",
              static_cast<unsigned long long>(*options.rollup), rollup_s, rollup_s / json_s, rolled.callables.size(),
              rolled.edges.size());
  for (const auto& a : std::get<qov::RollupAttemptsEvent>(events.back()).attempts) {
    std::printf("  attempt %-9s %8llu callables %8llu edges %10llu tokens\n", qov::rollup_level_name(a.level).c_str(),
                static_cast<unsigned long long>(a.callables), static_cast<unsigned long long>(a.edges),
                static_cast<unsigned long long>(a.tokens));
  }

  const std::vector<std::string> filter = {"glob:pkg7.mod50.*"};
  double filter_s = 1e300;
  auto viewed = qov::apply_filter_view(g, filter, 0, 1000);
  for (int run = 0; run < kRuns; ++run) {
    const auto filter_start = Clock::now();
    viewed = qov::apply_filter_view(g, filter, 0, 1000);
    filter_s = std::min(filter_s, seconds_since(filter_start));
  }
  if (!std::holds_alternative<qov::FilterViewResult>(viewed)) return 1;
  const auto& view = std::get<qov::FilterViewResult>(viewed);
  std::printf("filter view, path mode, max_paths 1000: %.3f s (%.2fx the JSON render) -> %zu callables, %u paths%s\n",
              filter_s, filter_s / json_s, view.graph.callables.size(), view.paths_kept,
              view.stopped ? ", stopped at max_paths" : "");
  return 0;
}
