/*
 * Takes the linker's whole edge list first, then lets join_edges add it to the graph and metrics.
 */
#include "driver/descriptor_step.hpp"

#include "driver/resolve_sequence.hpp"
#include "resolve/frameworks/descriptors.hpp"

namespace qov {

void descriptor_step(MergeState& state, RunMetrics& metrics) {
  std::vector<CallEdge> edges = link_descriptors(state.graph);
  join_edges(edges, state.graph, metrics);
}

}  // namespace qov
