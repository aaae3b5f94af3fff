// The whole analysis of a tree beside pure parsing of the same files on a pool of the
// same size, both measured in one run.
//
//   driver_bench [--jobs N] TREE...
//
// The reference walks the tree, then reads and parses every file the analysis would parse
// (same detection, same grammars, same pool size); the ratio is the analysis's wall time
// over that reference.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "driver/worker_count.hpp"
#include "driver/host.hpp"
#include "driver/pool.hpp"
#include "lang/detect.hpp"
#include "lang/parser.hpp"
#include "lang/plugins/structured.hpp"
#include "walk/walker.hpp"

namespace {

using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

// Walk, detect, read and parse: what the analysis does minus extraction and everything after.
double pure_parse_ms(const std::string& tree, std::size_t jobs, std::size_t& parsed) {
  const auto start = Clock::now();
  qov::WalkOptions w;
  w.max_file_size = 26'214'400;
  w.roots = {tree};
  auto walked = qov::walk_roots(w);
  if (!walked) {
    std::fprintf(stderr, "walk failed: %s\n", walked.error().to_line().c_str());
    std::exit(1);
  }
  qov::PluginRegistry registry;
  qov::build_plugin_registry(registry);
  auto pool = qov::WorkerPool::build(jobs);
  const auto& files = walked.value().files;
  auto ok = pool.value()->run([&] {
    return qov::parallel_map_indexed<int>(files.size(), [&](std::size_t i) {
      const auto det = qov::detect_language(registry, files[i].path);
      if (!det.plugin_id) return 0;
      std::ifstream in(files[i].path, std::ios::binary);
      std::string src((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      if (*det.plugin_id == "python" && qov::is_notebook_path(files[i].path)) {
        auto text = qov::notebook_to_python(src);
        if (!text) return 0;
        src = std::move(*text);
      }
      auto tree = qov::parse_with_plugin(registry, *det.plugin_id, src);
      return tree ? 1 : 0;
    });
  });
  parsed = 0;
  for (int v : ok) parsed += static_cast<std::size_t>(v);
  return ms_since(start);
}

}  // namespace

int main(int argc, char** argv) {
  std::size_t jobs = qov::default_worker_count();
  std::vector<std::string> trees;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--jobs") == 0 && i + 1 < argc) {
      jobs = std::strtoull(argv[++i], nullptr, 10);
    } else {
      trees.emplace_back(argv[i]);
    }
  }
  if (trees.empty()) {
    std::fprintf(stderr, "usage: driver_bench [--jobs N] TREE...\n");
    return 2;
  }
  std::printf("%-40s %8s %12s %12s %8s\n", "tree", "files", "analyze ms", "parse ms", "ratio");
  for (const auto& tree : trees) {
    std::size_t parsed = 0;
    pure_parse_ms(tree, jobs, parsed);  // warm the page cache and the parsers' code
    const double parse_ms = pure_parse_ms(tree, jobs, parsed);
    qov::AnalysisOptions o;
    o.paths = {tree};
    o.jobs = jobs;
    const auto start = Clock::now();
    auto r = qov::spawn_analysis_host(o);
    const double analyze_ms = ms_since(start);
    if (!r) {
      std::fprintf(stderr, "%s: %s\n", tree.c_str(), r.error().to_line().c_str());
      return 1;
    }
    const qov::RunMetrics& m = r.value().metrics;
    std::printf("%-40s %8llu %12.1f %12.1f %8.2f\n", tree.c_str(), static_cast<unsigned long long>(m.files_analyzed),
                analyze_ms, parse_ms, analyze_ms / parse_ms);
    std::printf("  edges %llu (high %llu, medium %llu, low %llu), unresolved %llu, stdlib %llu, external %llu\n",
                static_cast<unsigned long long>(m.edges), static_cast<unsigned long long>(m.confidence_histogram.high),
                static_cast<unsigned long long>(m.confidence_histogram.medium),
                static_cast<unsigned long long>(m.confidence_histogram.low),
                static_cast<unsigned long long>(m.unresolved_calls), static_cast<unsigned long long>(m.stdlib_calls),
                static_cast<unsigned long long>(m.external_calls));
    std::printf("  phases: parse %.1f ms, extract %.1f ms, type hints + in-file resolution (link) %.1f ms\n",
                m.phases.parse_ms, m.phases.extract_ms, m.phases.link_ms);
  }
  std::printf("(%zu workers; parse = walk + detect + read + parse of the same files on the same pool size)\n", jobs);
  return 0;
}
