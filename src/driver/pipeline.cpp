#include "driver/pipeline.hpp"

#include <optional>
#include <variant>
#include <vector>

#include "core/facts.hpp"
#include "core/memory_return.hpp"
#include "core/neighbour_probes.hpp"
#include "core/parallel.hpp"
#include "core/stopwatch.hpp"
#include "core/unicode.hpp"
#include "core/version.hpp"
#include "driver/accounting.hpp"
#include "driver/assemble.hpp"
#include "driver/deadcode_step.hpp"
#include "driver/dedup_edges.hpp"
#include "driver/exit_nodes.hpp"
#include "driver/entry_nodes.hpp"
#include "driver/file_stage.hpp"
#include "driver/input_roots.hpp"
#include "driver/later_steps.hpp"
#include "driver/merge.hpp"
#include "driver/reconcile.hpp"
#include "driver/resolve_sequence.hpp"
#include "driver/rollup.hpp"
#include "driver/run_start.hpp"
#include "driver/since.hpp"
#include "driver/unreferenced_report.hpp"
#include "driver/views_step.hpp"
#include "lang/plugins.hpp"
#include "resolve/dispatch.hpp"

namespace qov {
namespace {

// Appends the edges a pass found, in their order: only the driver writes the graph.
void append_edges(Graph& graph, std::vector<CallEdge> found) {
  for (CallEdge& edge : found) graph_push_edge(graph, std::move(edge));
}

// The per-file audit records the events hold, moved out in their order: a step that reads
// them borrows them rather than copying every record.
std::vector<AuditFileRecord> borrow_file_audits(std::vector<AuditEvent>& events) {
  std::vector<AuditFileRecord> audits;
  for (AuditEvent& event : events) {
    if (auto* audit = std::get_if<FileAuditEvent>(&event)) audits.push_back(std::move(audit->record));
  }
  return audits;
}

// Moves borrowed records back into the events they came from, in the same order.
void return_file_audits(std::vector<AuditFileRecord>& audits, std::vector<AuditEvent>& events) {
  std::size_t next = 0;
  for (AuditEvent& event : events) {
    if (auto* audit = std::get_if<FileAuditEvent>(&event)) audit->record = std::move(audits[next++]);
  }
  audits.clear();
}

// Frees the call sites of every file (and each site's enclosing callable), on the pool, and
// gives their pages back: they are the largest part of the files' facts, and
// reconciliation's lists come next.
void release_call_sites(std::vector<FileExtraction>& extractions) {
  parallel_for_indexed(extractions.size(), [&](std::size_t i) {
    std::vector<CallSite>().swap(extractions[i].calls);
    std::vector<std::optional<std::uint32_t>>().swap(extractions[i].call_enclosing);
  });
  return_free_memory();
}

// Frees every file's facts, each file's on the pool, then the list, and gives their pages
// back. Nothing may read the files' facts afterwards.
void release_extractions(std::vector<FileExtraction>& extractions) {
  parallel_for_indexed(extractions.size(), [&](std::size_t i) { extractions[i] = FileExtraction{}; });
  std::vector<FileExtraction>().swap(extractions);
  return_free_memory();
}

}  // namespace

Result<AnalysisResult> run_analysis(const AnalysisOptions& options, std::size_t jobs, const std::atomic<bool>* stop) {
  const auto stopped = [stop] { return stop != nullptr && stop->load(std::memory_order_relaxed); };
  AnalysisResult result;
  result.jobs = jobs;
  std::vector<Notice>& notices = result.notices;
  std::vector<AuditEvent>& events = result.audit_events;

  // 1. Run start: input checks, effective options, dead-code configuration.
  auto started = start_run(options);
  if (!started) return std::move(started).error();
  RunStart& run = started.value();
  const AnalysisOptions& opt = run.effective;
  RunTimes times;  // the run clock starts here

  // 2. Walk the input paths.
  const Stopwatch walk_clock;
  auto walked = walk_inputs(opt);
  if (!walked) return std::move(walked).error().wrap("walking input paths");
  times.walk_ms = walk_clock.elapsed_ms();
  if (stopped()) return Error(kAnalysisInterrupted);
  for (const RepeatedRoot& repeated : walked.value().repeated) {
    notices.push_back(Notice::info("qov: input path " + to_lossy_text(repeated.root) + " reaches " +
                                   std::to_string(repeated.files) + " file(s) that input path " +
                                   to_lossy_text(repeated.earlier_root) +
                                   " already reached; each is analysed once, under the earlier path\n"));
  }

  // 3. Parse and extract every walked file, in parallel.
  PluginRegistry registry;
  build_plugin_registry(registry);
  events.emplace_back(RunStartEvent{std::string(kQovVersion), process_arguments()});
  RunMetrics metrics;
  metrics.files_discovered = walked.value().files.size() + walked.value().skipped.size();
  times.stage = Stopwatch();
  const std::vector<InputRoot> roots = build_input_roots(opt.paths);
  MergeState state;
  NeighbourProbes probes;  // the run's memo of what jobs ask about their files' neighbours
  const FileJobContext job_context{&registry, opt.lang, &run.user_registrar_names, run.dead_code_mode, &probes, stop};
  std::vector<FileOutcome> outcomes = parse_and_extract(walked.value().files, job_context);
  if (stopped()) return Error(kAnalysisInterrupted);

  // 4. Link C, C++ and Objective-C declarations to their definitions across files.
  link_c_family_step(outcomes);

  // 5. merge::graph-build
  merge_outcomes(outcomes, roots, state, events, metrics);

  // 6-12. resolve::intra-file .. resolve::descriptor, then the reference-edge removal.
  // The passes' unresolved calls wait for reconciliation, which adds to the graph's list
  // and copies into the audit records only the calls that stay.
  PendingUnresolvedCalls pending_unresolved;
  const ResolveTimes resolve_times = run_resolution_sequence(state, opt, metrics, &pending_unresolved, stop);
  if (stopped()) return Error(kAnalysisInterrupted);

  // From here on the per-file facts are frozen: passes read them, none writes them.
  const FileFacts facts = state.extractions;

  // 13-16. post::reconcile, post::exit-nodes, the framework pass, then post::entry-nodes.
  // The framework pass's entries stay for the unreferenced report and the dead-code step
  // (the root marks), its report for the notices. It reads the callables, files and edges,
  // which reconciliation leaves alone (that edits only the unresolved records and the
  // counters), so without exit nodes, which the pass must see, it runs first. It is the
  // last reader of the files' call sites (after the resolution passes and the
  // foreign-function links): they are freed before reconciliation, whose new list of
  // unresolved calls is the largest thing the run makes.
  const bool exit_nodes = opt.include_external || opt.include_stdlib;
  const bool entry_nodes = !opt.no_entry_nodes;
  FrameworkPassResult frameworks;
  if (entry_nodes && !exit_nodes) {
    frameworks = run_framework_pass(state.graph, facts, run.config.framework);
    release_call_sites(state.extractions);
    reconcile_unresolved(state.graph, state.file_audits, metrics, &pending_unresolved);
  } else {
    if (!entry_nodes) release_call_sites(state.extractions);
    reconcile_unresolved(state.graph, state.file_audits, metrics, &pending_unresolved);
    if (exit_nodes) {
      synthesize_exit_nodes(state.graph, state.file_audits, opt.include_external, opt.include_stdlib, state.ids);
    }
    if (entry_nodes) frameworks = run_framework_pass(state.graph, facts, run.config.framework);
  }
  if (entry_nodes) synthesize_entry_nodes(state.graph, frameworks.entries, state.ids);
  const std::vector<FrameworkRuleMatch> root_marks = framework_root_marks(frameworks.entries);
  if (stopped()) return Error(kAnalysisInterrupted);
  // 17. resolve::dispatch
  // The fan-out edges join the graph before the inheritance pass reads it.
  if (opt.dynamic_dispatch) {
    append_edges(state.graph, dispatch_fanout(state.graph));
    append_edges(state.graph, dispatch_inheritance(state.graph, facts));
  }

  // With exit nodes the framework pass came last: the call sites are freed now, before the
  // last steps, which add the run's events and reports on top of the graph.
  if (entry_nodes && exit_nodes) release_call_sites(state.extractions);

  // 18. Close the run's accounting, with the unresolved-call summary; it hands the per-file
  // audit records on to the events, which lend them to the dead-code step.
  times.link_ms = resolve_times.link_ms;
  close_accounting(state, walked.value().skipped, entry_nodes ? &frameworks.report : nullptr, times, metrics, events,
                   notices, result.cross_file_edges);

  if (stopped()) return Error(kAnalysisInterrupted);
  // 19. post::dedup-edges
  dedup_edges(state.graph.edges);
  // 20. Seed the views from a git diff: the view patterns are `filter` plus the seeds.
  auto seeded = seed_from_git_diff(opt, state.graph, notices, events, stop);
  if (!seeded) return std::move(seeded).error();
  const std::vector<std::string> view_patterns = std::move(seeded).value();
  // 21. Report the unreferenced callables and end the run.
  if (opt.report_unreferenced) {
    report_unreferenced_callables(state.graph, root_marks, notices);
    result.graph = std::move(state.graph);
    result.metrics = std::move(metrics);
    result.framework_report = std::move(frameworks.report);
    result.dead_code_confidence = opt.dead_code_confidence;
    return result;
  }
  // 22. post::deadcode
  if (run.dead_code_mode) {
    const Stopwatch deadcode_clock;
    std::vector<AuditFileRecord> deadcode_audits = borrow_file_audits(events);
    // Nothing after the dead-code analysis reads the files' facts: they are freed, and their
    // pages given back, as soon as it has gathered its roots and the dynamically used names
    // from them, before it makes its findings. `facts` is not read from here on.
    auto outcome = run_deadcode_step(opt, state.graph, deadcode_audits, facts, view_patterns, run.config,
                                     run.config_path, root_marks, notices,
                                     [&] { release_extractions(state.extractions); });
    return_file_audits(deadcode_audits, events);
    if (!outcome) return std::move(outcome).error().wrap("running dead-code analysis");
    // Its own time, not the run's: `wall_ms` closed with the accounting, so that it measures
    // the same stretch in every mode, and a saved document's figure compares with another's.
    result.deadcode_ms = deadcode_clock.elapsed_ms();
    result.unreferenced_count = outcome.value().marked;
    result.deadcode = std::move(outcome).value();
  }
  if (stopped()) return Error(kAnalysisInterrupted);
  // 23. post::query
  auto viewed = views_step(std::move(state.graph), view_patterns, opt, notices, events);
  if (!viewed) return std::move(viewed).error();
  // 24. post::rollup
  Graph graph = std::move(viewed).value();
  if (opt.rollup || opt.rollup_by) graph = rollup_step(std::move(graph), opt, roots, notices, events);
  notices.push_back(Notice::mark(NoticeKind::Graph));
  notices.push_back(Notice::mark(NoticeKind::OutputEnd));

  // 25. Assemble notices, metrics and the result.
  result.graph = std::move(graph);
  result.metrics = std::move(metrics);
  result.framework_report = std::move(frameworks.report);
  assemble_result(opt, result);
  return result;
}

}  // namespace qov
