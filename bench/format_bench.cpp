// Rendering throughput of the four writers on a synthetic graph of 1,000,000 callables and
// 3,000,000 edges (format_bench [callables] [edges] [format]: the counts can be changed and
// the run limited to one format, e.g. for a profiler).
//
// The graph is shaped like a real one: one name in eight needs escaping in some format
// (quotes, angle brackets, ampersands, backslashes, non-ASCII text), and every file has its
// audit record with callable references and unresolved calls, which the JSON document
// writes. For each format and setting it prints the document size, the best time of a few
// runs, and MB/s; beside it, as references measured in the same run, the time to build the
// graph and the speed of one copy of the same number of bytes into a fresh buffer, which is
// the ceiling for any writer that produces that many bytes.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "core/graph.hpp"
#include "format/render.hpp"
#include "synthetic_graph.hpp"

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Copies the bytes into a fresh buffer in one pass (no zero-filling first): the same
// allocation and page-touching work a writer has, with none of the formatting.
double copy_seconds(const std::string& source) {
  const auto start = Clock::now();
  const std::string copy(source);
  const double s = seconds_since(start);
  if (copy.size() != source.size() || copy.back() != source.back()) std::abort();
  return s;
}

struct Setting {
  qov::OutputFormat format;
  qov::NodeIdScheme scheme;
  bool locations;
};

}  // namespace

int main(int argc, char** argv) {
  const std::uint64_t n_callables = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1'000'000;
  const std::uint64_t n_edges = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 3'000'000;
  const std::string only = argc > 3 ? argv[3] : "";
  constexpr int kRuns = 3;

  const auto build_start = Clock::now();
  const qov::Graph g = qov::bench::build_synthetic_graph(n_callables, n_edges, /*awkward_names_and_audits=*/true);
  const double build_s = seconds_since(build_start);
  std::printf("graph: %llu callables, %zu files, %zu edges; built in %.3f s (reference)\n",
              static_cast<unsigned long long>(g.callables.size()), g.files.size(), g.edges.size(), build_s);
  std::printf("%-8s %-6s %-9s %10s %9s %9s %12s %7s\n", "format", "ids", "locations", "MB", "best s", "MB/s",
              "copy MB/s", "ratio");

  const Setting settings[] = {
      {qov::OutputFormat::Json, qov::NodeIdScheme::Hash, false},
      {qov::OutputFormat::Dot, qov::NodeIdScheme::Hash, false},
      {qov::OutputFormat::Dot, qov::NodeIdScheme::Short, true},
      {qov::OutputFormat::Graphml, qov::NodeIdScheme::Hash, false},
      {qov::OutputFormat::Graphml, qov::NodeIdScheme::Short, true},
      {qov::OutputFormat::Mermaid, qov::NodeIdScheme::Short, false},
      {qov::OutputFormat::Mermaid, qov::NodeIdScheme::Hash, true},
  };
  for (const Setting& s : settings) {
    if (!only.empty() && only != qov::text_of(s.format)) continue;
    double best = 1e300;
    double best_copy = 1e300;
    std::size_t bytes = 0;
    for (int run = 0; run < kRuns; ++run) {
      const auto start = Clock::now();
      qov::Result<std::string> text = qov::render_graph(g, s.format, s.scheme, s.locations);
      const double secs = seconds_since(start);
      if (!text.ok()) {
        std::fprintf(stderr, "render failed: %s\n", text.error().to_line().c_str());
        return 1;
      }
      bytes = text.value().size();
      best = std::min(best, secs);
      best_copy = std::min(best_copy, copy_seconds(text.value()));
    }
    const double mb = static_cast<double>(bytes) / 1e6;
    std::printf("%-8s %-6s %-9s %10.1f %9.3f %9.0f %12.0f %7.3f\n", std::string(qov::text_of(s.format)).c_str(),
                std::string(qov::debug_name(s.scheme)).c_str(), s.locations ? "yes" : "no", mb, best, mb / best,
                mb / best_copy, best_copy / best);
  }
  return 0;
}
