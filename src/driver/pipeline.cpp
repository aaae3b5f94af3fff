#include "driver/pipeline.hpp"

#include <chrono>

#include "core/facts.hpp"
#include "driver/accounting.hpp"
#include "driver/assemble.hpp"
#include "driver/file_stage.hpp"
#include "driver/framework_step.hpp"
#include "driver/input_roots.hpp"
#include "driver/merge.hpp"
#include "driver/later_steps.hpp"
#include "driver/resolve_sequence.hpp"
#include "driver/rollup.hpp"
#include "driver/run_start.hpp"
#include "driver/views_step.hpp"
#include "lang/plugins.hpp"

namespace qov {
namespace {

using Clock = std::chrono::steady_clock;

double elapsed_ms(Clock::time_point since) {
  return std::chrono::duration<double, std::milli>(Clock::now() - since).count();
}

}  // namespace

Result<AnalysisResult> run_analysis(const AnalysisOptions& options, std::size_t jobs) {
  AnalysisResult result;
  result.jobs = jobs;
  std::vector<Notice>& notices = result.notices;
  std::vector<AuditEvent>& events = result.audit_events;

  // 1. Run start: input checks, effective options, dead-code configuration.
  auto started = start_run(options);
  if (!started) return std::move(started).error();
  RunStart& run = started.value();
  const AnalysisOptions& opt = run.effective;
  const auto run_start = Clock::now();

  // 2. Walk the input paths.
  const auto walk_start = Clock::now();
  auto walked = walk_inputs(opt);
  if (!walked) return std::move(walked).error().wrap("walking input paths");
  const double walk_ms = elapsed_ms(walk_start);

  // 3. Parse and extract every walked file, in parallel.
  PluginRegistry registry;
  build_plugin_registry(registry);
  events.emplace_back(RunStartEvent{"0.10.1", process_arguments()});
  RunMetrics metrics;
  metrics.files_discovered = walked.value().files.size() + walked.value().skipped.size();
  const auto stage_start = Clock::now();
  const std::vector<InputRoot> roots = build_input_roots(opt.paths);
  MergeState state;
  const FileJobContext job_context{&registry, opt.lang, &run.user_registrar_names, run.dead_code_mode};
  std::vector<FileOutcome> outcomes = parse_and_extract(walked.value().files, job_context);

  // 4. Link C, C++ and Objective-C declarations to their definitions across files.
  link_c_family_step(outcomes);

  // 5. merge::graph-build
  merge_outcomes(outcomes, roots, state, events, metrics);

  // 6-12. resolve::intra-file .. resolve::descriptor, then the reference-edge removal.
  const ResolveTimes resolve_times = run_resolution_sequence(state, opt, metrics);

  // 13. post::reconcile
  reconcile_step(state, metrics);
  // 14. post::exit-nodes
  if (opt.include_external || opt.include_stdlib) exit_nodes_step(state, opt);
  // 15-16. The framework pass and its root marks, then post::entry-nodes. The marks are
  // roots of the unreferenced report and of the dead-code step.
  FrameworkStepResult frameworks;
  if (!opt.no_entry_nodes) frameworks = framework_step(state, run.config);
  result.framework_report = std::move(frameworks.report);
  // 17. resolve::dispatch
  if (opt.dynamic_dispatch) dispatch_step(state, opt);

  // 18. Close the run's accounting, with the unresolved-call summary.
  RunTimes times{run_start, stage_start, walk_ms, resolve_times.link_ms};
  close_accounting(state, walked.value().skipped, opt, times, metrics, events, notices, result.cross_file_edges);

  // 19. post::dedup-edges
  dedup_edges_step(state.graph);
  // 20. Seed the views from a git diff.
  if (opt.since) {
    auto seeded = since_step(state, opt, notices, events);
    if (!seeded) return std::move(seeded).error();
  }
  // 21. Report the unreferenced callables and end the run.
  if (opt.report_unreferenced) {
    report_unreferenced_step(state.graph, notices);
    result.graph = std::move(state.graph);
    result.metrics = std::move(metrics);
    result.dead_code_confidence = opt.dead_code_confidence;
    return result;
  }
  // 22. post::deadcode
  if (run.dead_code_mode) {
    auto marked = deadcode_step(state, run, notices);
    if (!marked) return std::move(marked).error().wrap("running dead-code analysis");
    result.unreferenced_count = marked.value();
  }
  // 23. post::query
  auto viewed = views_step(std::move(state.graph), opt.filter, opt, notices, events);
  if (!viewed) return std::move(viewed).error();
  // 24. post::rollup
  Graph graph = std::move(viewed).value();
  if (opt.rollup || opt.rollup_by) graph = rollup_step(std::move(graph), opt, roots, notices, events);
  notices.push_back(Notice::mark(NoticeKind::Graph));
  notices.push_back(Notice::mark(NoticeKind::OutputEnd));

  // 25. Assemble notices, metrics and the result.
  result.graph = std::move(graph);
  result.metrics = std::move(metrics);
  assemble_result(opt, result);
  return result;
}

}  // namespace qov
