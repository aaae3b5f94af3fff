/*
 * Fills one state object stage by stage, each stage reading what earlier ones left there, then
 * judges the findings and hands them to the report.
 */
#include "resolve/deadcode/analysis.hpp"

#include "resolve/deadcode/evidence.hpp"
#include "resolve/deadcode/state.hpp"

namespace qov {

DeadCodeReport analyze_dead_code(const Graph& graph, std::span<const AuditFileRecord> file_audits,
                                 std::span<const FileExtraction> extractions, const DeadCodeInputs& inputs) {
  DeadCodeState state;
  state.adjacency = build_adjacency(graph);
  state.profiles = build_language_profiles(graph, inputs.capabilities);
  index_unresolved_and_external(graph, file_audits, state.indexes);
  state.roots = collect_roots(graph, extractions, inputs.user_roots, inputs.framework_roots);
  index_dynamic_uses(extractions, state.indexes);
  // The callback is optional. The extractions have had their last use by now, so no later stage
  // may read them.
  if (inputs.facts_read) inputs.facts_read();
  state.reach = classify_reachability(graph, state.adjacency, state.roots);
  // Components and regions are both computed over the dead mask, so the classification has to come
  // first.
  state.components = strongly_connected_components(state.adjacency, state.reach.dead_mask);
  state.region_of = dead_regions(state.adjacency, state.reach.dead_mask);
  refine_unreachable(state.adjacency, state.components, state.reach);
  JudgedFindings judged = judge_findings(graph, state, inputs.include_tests);
  return assemble_report(graph, state, std::move(judged), inputs);
}

}  // namespace qov
