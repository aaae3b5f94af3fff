// A dead-code run over a tree: the dead-code step's own time beside the whole run's, the
// findings per band and kind, the withheld counts, and (with --sample N) N findings picked
// evenly across the sorted list, for reading by hand.
//
//   deadcode_bench [--jobs N] [--sample N] [--confidence high|medium|low] TREE...
//
// The reference is the rest of the same run: the step's time is reported as a share of the
// run's total (the run's wall time leaves the step out, so the two are added).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "driver/host.hpp"

namespace {

using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

}  // namespace

int main(int argc, char** argv) {
  qov::AnalysisOptions options;
  options.dead_code = true;
  std::size_t sample = 0;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--jobs") == 0 && i + 1 < argc) {
      options.jobs = std::strtoull(argv[++i], nullptr, 10);
    } else if (std::strcmp(argv[i], "--sample") == 0 && i + 1 < argc) {
      sample = std::strtoull(argv[++i], nullptr, 10);
    } else if (std::strcmp(argv[i], "--confidence") == 0 && i + 1 < argc) {
      const auto c = qov::enum_from_text<qov::Confidence>(argv[++i]);
      if (!c) {
        std::fprintf(stderr, "unknown confidence %s\n", argv[i]);
        return 2;
      }
      options.dead_code_confidence = *c;
    } else {
      options.paths.emplace_back(argv[i]);
    }
  }
  if (options.paths.empty()) {
    std::fprintf(stderr, "usage: deadcode_bench [--jobs N] [--sample N] [--confidence C] TREE...\n");
    return 2;
  }

  const auto start = Clock::now();
  auto result = qov::spawn_analysis_host(options);
  const double total_ms = ms_since(start);
  if (!result) {
    std::fprintf(stderr, "analysis failed: %s\n", result.error().to_line().c_str());
    return 1;
  }
  const qov::AnalysisResult& r = result.value();
  const qov::DeadCodeReport& report = r.deadcode->report;
  std::printf("callables %u, edges %u, unresolved %u, roots %u, candidates %u, findings %u, regions %u\n",
              report.callable_count, report.edge_count, report.unresolved_count, report.root_count,
              report.candidate_count, report.finding_count, report.region_count);
  std::printf("dead-code step %.1f ms of %.1f ms in all (%.1f %%); %llu marked at %s\n", r.deadcode_ms, total_ms,
              100.0 * r.deadcode_ms / total_ms, static_cast<unsigned long long>(r.unreferenced_count),
              report.confidence.c_str());

  std::map<std::string, std::map<std::string, int>> by_band;
  for (const qov::DeadCodeFinding& f : report.findings) {
    ++by_band[std::string(qov::text_of(f.band))][std::string(qov::finding_kind_code(f.kind))];
  }
  for (const char* band : {"high", "medium", "low"}) {
    int all = 0;
    std::string kinds;
    for (const auto& [kind, n] : by_band[band]) {
      all += n;
      kinds += " " + kind + "=" + std::to_string(n);
    }
    std::printf("  %-6s %6d%s\n", band, all, kinds.c_str());
  }
  for (const qov::WithheldEntry& w : report.withheld) {
    std::printf("  withheld %s %s: %u (reason %d)\n", w.language.c_str(),
                std::string(qov::finding_kind_code(w.kind)).c_str(), w.count, static_cast<int>(w.reason));
  }
  for (const qov::LanguageSummary& l : report.languages) {
    std::printf("  %s: %u callables, %u roots, %u reachable (%u %%), %u findings, tier %d\n", l.language.c_str(),
                l.callables, l.roots, l.reachable, l.coverage_percent, l.findings, static_cast<int>(l.tier));
  }
  if (sample > 0 && !report.findings.empty()) {
    const std::size_t n = report.findings.size();
    const std::size_t take = std::min(sample, n);
    for (std::size_t k = 0; k < take; ++k) {
      const qov::DeadCodeFinding& f = report.findings[k * n / take];
      std::string evidence;
      for (const qov::DeadCodeEvidence& e : f.evidence) evidence += " " + std::string(qov::evidence_info(e.kind).name);
      std::printf("%s %s %s %s:%u%s\n", std::string(qov::text_of(f.band)).c_str(),
                  std::string(qov::finding_kind_code(f.kind)).c_str(), f.qualified_name.c_str(), f.path.c_str(),
                  f.start_line, evidence.c_str());
    }
  }
  return 0;
}
