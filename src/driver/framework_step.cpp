/*
 * Feeds the merged graph and its extraction records through the framework pass, then turns the
 * resulting entries into root marks and graph nodes.
 */
#include "driver/framework_step.hpp"

namespace qov {

FrameworkStepResult framework_step(MergeState& state, const DeadcodeConfig& config) {
  FrameworkPassResult pass = run_framework_pass(state.graph, state.extractions, config.framework);
  FrameworkStepResult out;
  out.root_marks = framework_root_marks(pass.entries);
  // post::entry-nodes
  synthesize_entry_nodes(state.graph, pass.entries, state.ids);
  out.report = std::move(pass.report);
  return out;
}

}  // namespace qov
