// The dead-code analysis: one call that takes the finished graph and returns the report.
// It runs its stages once each, in order, on the calling thread: the adjacency; the
// language profiles and the first two evidence indexes; the roots, then the third index (the
// last reading of the files' facts);
// the reachability walks and the first classification; the components and the regions;
// the refinement of the unreachable findings; the per-callable judgement; the report.
#pragma once

#include <span>

#include "core/audit.hpp"
#include "core/graph.hpp"
#include "core/extraction.hpp"
#include "resolve/deadcode/inputs.hpp"
#include "resolve/deadcode/report.hpp"

namespace qov {

// Reads the graph and never writes it; keeps nothing between calls. It cannot fail on any
// input: a broken internal invariant aborts the run.
DeadCodeReport analyze_dead_code(const Graph& graph, std::span<const AuditFileRecord> file_audits,
                                 std::span<const FileExtraction> extractions, const DeadCodeInputs& inputs);

}  // namespace qov
