// Loading a saved graph document beside writing it: a synthetic graph of 1,000,000 callables
// and 3,000,000 edges (replay_bench [callables] [edges]) is written as the JSON document
// (`to_json`, the reference) and saved; then the whole replay route reads it back (open,
// read, the checking parse, the typed parse, no views) in a fresh process, so that its peak
// resident memory is its own. Best of three of each, interleaved. Prints both times, their ratio, the
// document size and the peak memory of a load beside the writer's process.
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "driver/replay.hpp"
#include "format/json.hpp"
#include "synthetic_graph.hpp"

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

double peak_rss_mb() {
  struct rusage usage;
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;  // kilobytes on Linux
}

// The child: one replay of `path`; prints "seconds peak_mb callables edges".
int load_once(const char* path) {
  qov::AnalysisOptions options;
  options.from_graph = path;
  const auto start = Clock::now();
  qov::Result<qov::AnalysisResult> result = qov::replay_saved_graph(options);
  const double secs = seconds_since(start);
  if (!result) {
    std::fprintf(stderr, "replay failed: %s\n", result.error().to_line().c_str());
    return 1;
  }
  std::printf("%.6f %.1f %zu %zu\n", secs, peak_rss_mb(), result.value().graph.callables.size(),
              result.value().graph.edges.size());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--load") return load_once(argv[2]);
  const std::uint64_t n_callables = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1'000'000;
  const std::uint64_t n_edges = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 3'000'000;
  constexpr int kRuns = 3;

  qov::Graph g = qov::bench::build_synthetic_graph(n_callables, n_edges);
  g.metrics.callables = g.callables.size();
  g.metrics.edges = g.edges.size();
  const double graph_mb = peak_rss_mb();

  // Writes and loads alternate, so that a busy machine slows both alike; each keeps its best.
  char path[] = "/tmp/qov-replay-bench-XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) return 1;
  close(fd);
  double write_best = 1e300, load_best = 1e300, load_peak_mb = 0, writer_peak_mb = 0, doc_mb = 0;
  std::size_t loaded_callables = 0, loaded_edges = 0;
  for (int run = 0; run < kRuns; ++run) {
    {
      std::string doc;
      const auto start = Clock::now();
      if (!qov::write_graph_json(g, doc)) return 1;
      write_best = std::min(write_best, seconds_since(start));
      writer_peak_mb = peak_rss_mb();
      doc_mb = static_cast<double>(doc.size()) / 1e6;
      if (run == 0) std::ofstream(path, std::ios::binary) << doc;
    }
    const std::string command = std::string(argv[0]) + " --load " + path;
    FILE* child = popen(command.c_str(), "r");
    double secs = 0, peak = 0;
    const bool read = child != nullptr &&
                      std::fscanf(child, "%lf %lf %zu %zu", &secs, &peak, &loaded_callables, &loaded_edges) == 4;
    if (child != nullptr) pclose(child);
    if (!read) {
      std::fprintf(stderr, "load run failed\n");
      unlink(path);
      return 1;
    }
    load_best = std::min(load_best, secs);
    load_peak_mb = std::max(load_peak_mb, peak);
  }
  unlink(path);
  if (loaded_callables != g.callables.size() || loaded_edges != g.edges.size()) {
    std::fprintf(stderr, "loaded %zu callables and %zu edges, expected %zu and %zu\n", loaded_callables,
                 loaded_edges, g.callables.size(), g.edges.size());
    return 1;
  }

  std::printf("graph: %zu callables, %zu files, %zu edges; document %.1f MB\n", g.callables.size(), g.files.size(),
              g.edges.size(), doc_mb);
  std::printf("write (to_json, reference): best %.3f s  %.0f MB/s\n", write_best, doc_mb / write_best);
  std::printf("load (replay, two parses):  best %.3f s  %.0f MB/s\n", load_best, doc_mb / load_best);
  std::printf("ratio load / write: %.2f\n", load_best / write_best);
  std::printf("peak memory: load process %.0f MB (document %.0f MB + graph); writer process %.0f MB "
              "(graph alone %.0f MB)\n",
              load_peak_mb, doc_mb, writer_peak_mb, graph_mb);
  return 0;
}
