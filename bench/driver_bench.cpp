// The whole analysis of a tree beside pure parsing of the same files on a pool of the
// same size, both measured in one run, best of a few runs each.
//
//   driver_bench [--jobs N] [--runs N] [--exits] [--dead-code] [--digest] [--floor] [--profile] TREE...
//
// --dead-code runs the analysis with dead-code marking on. --profile samples the process's
// cores used and resident memory every quarter second during the analysis and prints them
// to stderr, one line a sample, the time counted from the analysis's start. With the
// environment variable QOV_WIDEST set, each call site that is the widest so far (the most
// targets) is listed on stderr, every target with its file and the resolver that linked it.
//
// --exits turns on include_external and include_stdlib, so the run also builds the exit
// nodes and edges of library calls. --digest prints a BLAKE3 digest of the analysis's graph
// document and its per-file audit records with every timing zeroed: a change meant only
// to make the run faster must leave it as it was. --floor also measures the reference with
// one walk of each tree added, in the cheapest form the shared tree walk has (inner nodes
// only, leaves passed over, a visitor that only counts): a lower bound on what any analysis
// that reads its trees pays beyond parsing, printed as its own ratio beside the analysis's.
//
// The reference walks the tree, then reads and parses every file the analysis would parse
// (same detection, same line-length guard, same grammars, same pool size); the ratio is the
// analysis's wall time over that reference. The program checks, and prints, that both
// sides parsed the same files, and fails when they did not. The analysis side also pays
// for what the reference leaves out besides extraction and the later steps: hashing every
// file, counting its lines and checking the depth of its parse tree.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <atomic>
#include <optional>
#include <tuple>
#include <set>
#include <thread>
#include <ctime>

#include <sys/resource.h>
#include <string>
#include <variant>
#include <vector>

#include "driver/file_measures.hpp"
#include "driver/worker_count.hpp"
#include "format/json.hpp"
#include "driver/host.hpp"
#include "driver/pool.hpp"
#include "lang/detect.hpp"
#include "lang/parser.hpp"
#include "lang/plugins/structured.hpp"
#include "lang/tree_walk.hpp"
#include "walk/walker.hpp"

namespace {

using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

// The process's peak resident memory so far (it only grows: the trees are measured in order,
// the reference before the analysis).
double peak_resident_mb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// CPU time of the whole process (every thread), in milliseconds: on a busy machine the wall
// times of two sides measured a minute apart can differ by the load, their CPU times much less.
double process_cpu_ms() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

// System time of the whole process and its minor page faults so far: of the processor time a
// side costs, the part the kernel spends handing it fresh pages.
struct KernelShare {
  double sys_ms = 0;
  long faults = 0;
};
KernelShare kernel_share() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return {static_cast<double>(usage.ru_stime.tv_sec) * 1e3 + static_cast<double>(usage.ru_stime.tv_usec) / 1e3,
          usage.ru_minflt};
}
KernelShare since(const KernelShare& start) {
  const KernelShare now = kernel_share();
  return {now.sys_ms - start.sys_ms, now.faults - start.faults};
}

// The process's resident memory now, in MB, read from /proc.
double resident_mb() {
  std::ifstream statm("/proc/self/statm");
  std::uint64_t size = 0;
  std::uint64_t resident = 0;
  statm >> size >> resident;
  return static_cast<double>(resident) * 4096.0 / 1048576.0;
}

// Samples cores used and resident memory until stopped: the timeline of one analysis.
class Sampler {
 public:
  explicit Sampler(bool on) {
    if (!on) return;
    thread_ = std::thread([this] {
      const auto start = Clock::now();
      double last_cpu = process_cpu_ms();
      double last_ms = 0;
      while (!stop_.load()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        const double now = ms_since(start);
        const double cpu = process_cpu_ms();
        std::fprintf(stderr, "  sample %8.2f s  cores %5.2f  rss %7.0f MB\n", now / 1e3,
                     (cpu - last_cpu) / (now - last_ms), resident_mb());
        last_cpu = cpu;
        last_ms = now;
      }
    });
  }
  ~Sampler() {
    stop_.store(true);
    if (thread_.joinable()) thread_.join();
  }

 private:
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// Callables that are numeric local labels of an assembly file ("1", "42"): the assembler
// keeps those to their file, so none belongs in the graph.
std::size_t numeric_label_callables(const qov::Graph& g) {
  std::size_t n = 0;
  for (const auto& [id, c] : g.callables) {
    if (c.language != "asm" || c.simple_name.empty()) continue;
    n += std::all_of(c.simple_name.begin(), c.simple_name.end(), [](char ch) { return ch >= '0' && ch <= '9'; });
  }
  return n;
}

// The most targets one call site links to. Edges without a site (line 0: the synthesized
// entry node's, an export marker's) and references are no calls and are left out. Two calls
// can start at one position (`sof_ops(sdev)->reset(sdev)`: the outer call and the inner);
// an edge does not say which call it came from, so with `by_name` the calls of one position
// are told apart by the name their targets bear, leading underscores left out (a call
// reaches callables of its own name: `_start` the label `start`, `Foo()` the `__init__`s).
std::size_t widest_call_site(const qov::Graph& g, bool by_name) {
  using Link = std::tuple<std::uint64_t, std::uint32_t, std::uint32_t, std::string_view, std::uint64_t>;
  std::vector<Link> links;
  links.reserve(g.edges.size());
  for (const auto& e : g.edges) {
    if (e.via.kind == qov::ViaKind::Reference || e.via.kind == qov::ViaKind::FrameworkEntry || e.site_line == 0) {
      continue;
    }
    std::string_view name;
    if (by_name) {
      if (const auto* d = g.callables.find(e.dst)) name = d->simple_name;
      name.remove_prefix(std::min(name.find_first_not_of('_'), name.size()));
    }
    links.emplace_back(e.src.value, e.site_line, e.site_byte, name, e.dst.value);
  }
  std::sort(links.begin(), links.end());
  links.erase(std::unique(links.begin(), links.end()), links.end());
  const auto same_site = [](const Link& a, const Link& b) {
    return std::get<0>(a) == std::get<0>(b) && std::get<1>(a) == std::get<1>(b) && std::get<2>(a) == std::get<2>(b) &&
           std::get<3>(a) == std::get<3>(b);
  };
  std::size_t widest = 0;
  for (std::size_t i = 0; i < links.size();) {
    std::size_t j = i;
    while (j < links.size() && same_site(links[j], links[i])) ++j;
    if (j - i > widest && by_name && std::getenv("QOV_WIDEST") != nullptr) {
      std::fprintf(stderr, "widest %zu:\n", j - i);
      // Every link of the site, with the file of its target and the resolver that made it.
      for (const auto& e : g.edges) {
        if (e.src.value != std::get<0>(links[i]) || e.site_byte != std::get<2>(links[i]) ||
            e.site_line != std::get<1>(links[i])) {
          continue;
        }
        const auto* s = g.callables.find(e.src);
        const auto* d = g.callables.find(e.dst);
        const auto* f = d ? g.files.find(d->file) : nullptr;
        std::fprintf(stderr, "    %s line %u -> %s in %s (resolver %s, via %d %s)\n",
                     s ? s->qualified_name.c_str() : "?", e.site_line, d ? d->qualified_name.c_str() : "?",
                     f ? f->path.c_str() : "?", e.resolver.str().c_str(), static_cast<int>(e.via.kind),
                     e.via.family.str().c_str());
      }
    }
    widest = std::max(widest, j - i);
    i = j;
  }
  return widest;
}

// Enters every inner node and counts them, so the walk cannot be left out.
struct CountingVisitor {
  static constexpr bool kEntersLeaves = false;
  std::size_t nodes = 0;
  qov::Descend enter(TSNode, TSSymbol) {
    ++nodes;
    return qov::Descend::Children;
  }
};

// Walk, detect, read and parse: what the analysis does minus extraction and everything after.
// `parsed` receives the paths it handed to the parser.
// With `walk_trees`, every tree is also walked once, inner node by inner node.
double pure_parse_ms(const std::string& tree, std::size_t jobs, std::set<std::string>& parsed, double& cpu_ms,
                     bool walk_trees = false, KernelShare* kernel = nullptr) {
  const auto start = Clock::now();
  const double cpu_start = process_cpu_ms();
  const KernelShare kernel_start = kernel_share();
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
      const auto max = qov::find_plugin(registry, *det.plugin_id)->max_line_len();
      if (max && qov::longest_line_len(src) > *max) return 0;
      auto tree = qov::parse_with_plugin(registry, *det.plugin_id, src);
      if (walk_trees && tree && !tree.value().abandoned()) {
        CountingVisitor counter;
        qov::walk_tree(ts_tree_root_node(tree.value().tree.get()), counter);
        return counter.nodes > 0 ? 1 : 2;  // a tree always has its root
      }
      return 1;
    });
  });
  const double ms = ms_since(start);
  cpu_ms = process_cpu_ms() - cpu_start;
  if (kernel != nullptr) *kernel = since(kernel_start);
  parsed.clear();
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (ok[i] != 0) parsed.insert(files[i].path);
  }
  return ms;
}

// The files the analysis parsed: those in its graph, and those it parsed and then skipped
// as too deep.
std::set<std::string> analysed_files(const qov::AnalysisResult& r) {
  std::set<std::string> out;
  // Synthesized files ("<framework-entry>", "<external>", ...) were never read.
  for (const auto& [id, f] : r.graph.files) {
    if (f.parse_status != "synthetic") out.insert(f.path);
  }
  for (const auto& event : r.audit_events) {
    const auto* skip = std::get_if<qov::FileSkippedEvent>(&event);
    if (skip != nullptr && skip->reason.kind == qov::SkipKind::TooDeep) out.insert(skip->path);
  }
  return out;
}

// The graph document and the per-file audit records of a run, timings zeroed, digested.
std::string result_digest(const qov::AnalysisResult& r) {
  qov::Graph graph = r.graph;
  for (auto& [id, f] : graph.files) f.parse_ms = 0.0;
  graph.metrics = qov::RunMetrics{};
  std::string doc;
  if (!qov::write_graph_json(graph, doc)) return "unrenderable";
  std::vector<qov::AuditFileRecord> audits;
  for (const auto& event : r.audit_events) {
    if (const auto* a = std::get_if<qov::FileAuditEvent>(&event)) {
      audits.push_back(a->record);
      audits.back().parse_ms = 0.0;
    }
  }
  qov::JsonWriter json(doc);
  json.begin_object();
  if (!qov::write_file_audits(json, audits)) return "unrenderable";
  json.end_object();
  return qov::blake3_hex(doc);
}

}  // namespace

int main(int argc, char** argv) {
  std::size_t jobs = qov::default_worker_count();
  int runs = 3;
  bool exits = false;
  bool digest = false;
  bool floor = false;
  bool dead_code = false;
  bool profile = false;
  std::vector<std::string> trees;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--jobs") == 0 && i + 1 < argc) {
      jobs = std::strtoull(argv[++i], nullptr, 10);
    } else if (std::strcmp(argv[i], "--exits") == 0) {
      exits = true;
    } else if (std::strcmp(argv[i], "--digest") == 0) {
      digest = true;
    } else if (std::strcmp(argv[i], "--dead-code") == 0) {
      dead_code = true;
    } else if (std::strcmp(argv[i], "--profile") == 0) {
      profile = true;
    } else if (std::strcmp(argv[i], "--floor") == 0) {
      floor = true;
    } else if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc) {
      runs = std::max(1, std::atoi(argv[++i]));
    } else {
      trees.emplace_back(argv[i]);
    }
  }
  if (trees.empty()) {
    std::fprintf(stderr, "usage: driver_bench [--jobs N] [--runs N] [--exits] [--dead-code] [--digest] [--floor] [--profile] TREE...\n");
    return 2;
  }
  std::printf("%-40s %8s %8s %12s %12s %8s\n", "tree", "files", "same", "analyze ms", "parse ms", "ratio");
  bool all_same = true;
  for (const auto& tree : trees) {
    std::set<std::string> parsed;
    double parse_cpu_ms = 1e300;
    double analyze_cpu_ms = 1e300;
    KernelShare parse_kernel;
    KernelShare analyze_kernel;
    double cpu = 0;
    pure_parse_ms(tree, jobs, parsed, cpu);  // warm the page cache and the parsers' code
    const double reference_peak_mb = peak_resident_mb();
    double parse_ms = 1e300;
    double floor_ms = 1e300;
    double analyze_ms = 1e300;
    std::set<std::string> analysed;
    std::uint64_t files = 0;
    qov::RunMetrics metrics;
    std::uint64_t cross_file = 0;
    std::string digest_text;
    double analysis_peak_mb = 0;
    double gap_ms = 0;
    double run_wall_ms = 0;
    std::uint64_t input_bytes = 0;
    std::size_t numeric_labels = 0;
    std::size_t widest_site = 0;
    std::size_t widest_position = 0;
    for (int run = 0; run < runs; ++run) {
      KernelShare kernel;
      parse_ms = std::min(parse_ms, pure_parse_ms(tree, jobs, parsed, cpu, false, &kernel));
      if (cpu < parse_cpu_ms) parse_kernel = kernel;
      parse_cpu_ms = std::min(parse_cpu_ms, cpu);
      if (floor) {
        std::set<std::string> walked;
        double walk_cpu = 0;
        floor_ms = std::min(floor_ms, pure_parse_ms(tree, jobs, walked, walk_cpu, true));
      }
      qov::AnalysisOptions o;
      o.paths = {tree};
      o.jobs = jobs;
      o.include_external = o.include_stdlib = exits;
      o.dead_code = dead_code;
      const auto start = Clock::now();
      const double cpu_start = process_cpu_ms();
      const KernelShare kernel_start = kernel_share();
      std::optional<qov::Result<qov::AnalysisResult>> outcome;
      {
        const Sampler sampler(profile);
        outcome.emplace(qov::spawn_analysis_host(o));
      }
      auto& r = *outcome;
      const double this_ms = ms_since(start);
      analyze_ms = std::min(analyze_ms, this_ms);
      const double this_cpu_ms = process_cpu_ms() - cpu_start;
      if (this_cpu_ms < analyze_cpu_ms) analyze_kernel = since(kernel_start);
      analyze_cpu_ms = std::min(analyze_cpu_ms, this_cpu_ms);
      if (!r) {
        std::fprintf(stderr, "%s: %s\n", tree.c_str(), r.error().to_line().c_str());
        return 1;
      }
      analysed = analysed_files(r.value());
      files = r.value().metrics.files_analyzed;
      metrics = r.value().metrics;
      cross_file = r.value().cross_file_edges;
      // Read before the digest, whose copy of the graph and its document would count.
      analysis_peak_mb = peak_resident_mb();
      // The run's own wall time ends before the dead-code step, the views and the teardown.
      run_wall_ms = r.value().metrics.wall_ms;
      gap_ms = this_ms - run_wall_ms;
      input_bytes = 0;
      for (const auto& [id, f] : r.value().graph.files) input_bytes += f.size_bytes;
      numeric_labels = numeric_label_callables(r.value().graph);
      widest_site = widest_call_site(r.value().graph, true);
      widest_position = widest_call_site(r.value().graph, false);
      if (digest) digest_text = result_digest(r.value());
    }
    const bool same = analysed == parsed;
    all_same = all_same && same;
    std::printf("%-40s %8llu %8s %12.1f %12.1f %8.2f\n", tree.c_str(), static_cast<unsigned long long>(files),
                same ? "yes" : "NO", analyze_ms, parse_ms, analyze_ms / parse_ms);
    if (!same) {
      std::size_t only_analysed = 0;
      for (const auto& f : analysed) only_analysed += parsed.count(f) == 0 ? 1 : 0;
      std::size_t only_parsed = 0;
      for (const auto& f : parsed) only_parsed += analysed.count(f) == 0 ? 1 : 0;
      std::printf("  the sides differ: %zu file(s) only analysed, %zu only parsed by the reference\n", only_analysed,
                  only_parsed);
      int shown = 0;
      for (const auto& f : analysed) {
        if (parsed.count(f) == 0 && shown++ < 5) std::printf("    only analysed: %s\n", f.c_str());
      }
      for (const auto& f : parsed) {
        if (analysed.count(f) == 0 && shown++ < 10) std::printf("    only parsed: %s\n", f.c_str());
      }
    }
    const qov::RunMetrics& m = metrics;
    std::printf("  edges %llu (cross-file %llu; high %llu, medium %llu, low %llu), unresolved %llu, stdlib %llu, "
                "external %llu\n",
                static_cast<unsigned long long>(m.edges), static_cast<unsigned long long>(cross_file),
                static_cast<unsigned long long>(m.confidence_histogram.high),
                static_cast<unsigned long long>(m.confidence_histogram.medium),
                static_cast<unsigned long long>(m.confidence_histogram.low),
                static_cast<unsigned long long>(m.unresolved_calls), static_cast<unsigned long long>(m.stdlib_calls),
                static_cast<unsigned long long>(m.external_calls));
    std::printf("  cpu: analyze %.1f ms, parse %.1f ms, ratio %.2f; peak resident memory %.0f MB after the "
                "reference, %.0f MB after the analysis\n",
                analyze_cpu_ms, parse_cpu_ms, analyze_cpu_ms / parse_cpu_ms, reference_peak_mb, analysis_peak_mb);
    std::printf("  kernel: analyze %.1f ms system time, %ld minor faults; parse %.1f ms, %ld faults\n",
                analyze_kernel.sys_ms, analyze_kernel.faults, parse_kernel.sys_ms, parse_kernel.faults);
    std::printf("  phases: walk %.1f ms, parse %.1f ms, extract %.1f ms, type hints + in-file resolution (link) %.1f ms\n",
                m.phases.walk_ms, m.phases.parse_ms, m.phases.extract_ms, m.phases.link_ms);
    std::printf("  scale: %zu callables, %llu input bytes, peak %.2f bytes per input byte; run wall %.1f ms, "
                "%.1f ms more to the return (%.1f%%); %zu numeric-label callables, widest call site %zu targets (%zu at one position)\n",
                static_cast<std::size_t>(metrics.callables), static_cast<unsigned long long>(input_bytes),
                analysis_peak_mb * 1048576.0 / static_cast<double>(std::max<std::uint64_t>(input_bytes, 1)),
                run_wall_ms, gap_ms, 100.0 * gap_ms / std::max(run_wall_ms, 1.0), numeric_labels, widest_site,
                widest_position);
    if (floor) {
      std::printf("  floor: parse + one walk of every tree's inner nodes %.1f ms (%.2f of the parse); analysis over the floor %.2f\n",
                  floor_ms, floor_ms / parse_ms, analyze_ms / floor_ms);
    }
    if (digest) std::printf("  digest %s\n", digest_text.c_str());
  }
  std::printf("(%zu workers, best of %d runs each; parse = walk + detect + read + parse of the same files on the same\n"
              " pool size; the analysis also hashes every file, counts its lines and checks its tree's depth)\n",
              jobs, runs);
  return all_same ? 0 : 1;
}
