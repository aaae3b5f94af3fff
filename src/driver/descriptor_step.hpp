// resolve::descriptor: the descriptor linker's edges join the graph, counted like every
// resolution pass's.
#pragma once

#include "core/metrics.hpp"
#include "driver/merge.hpp"

namespace qov {

// Runs the descriptor linker over the graph and appends its edges in order, each counted in
// the confidence histogram and the edge total. On the run's worker; never fails.
void descriptor_step(MergeState& state, RunMetrics& metrics);

}  // namespace qov
