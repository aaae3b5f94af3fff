// The resolution passes in their fixed order, and the fold of their results into the
// graph, the unresolved list, the per-file audit records and the counters.
#pragma once

#include <vector>

#include "core/audit.hpp"
#include "core/facts.hpp"
#include "driver/merge.hpp"
#include "driver/options.hpp"
#include "resolve/intra_file.hpp"
#include "resolve/pass.hpp"

namespace qov {

struct ResolveTimes {
  double link_ms = 0.0;  // type-hint tables, propagation and intra-file resolution
};

// Runs the sequence on the run's pool; the parallel stages collect in extraction order.
ResolveTimes run_resolution_sequence(MergeState& state, const AnalysisOptions& options, RunMetrics& metrics);

// Folds per-file results in order (exposed for tests).
void fold_file_results(std::vector<FileResolveResult>& results, MergeState& state, RunMetrics& metrics);

}  // namespace qov
