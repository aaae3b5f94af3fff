// Phase post::query of a run (and of a saved-graph replay): the filter view, then the
// exclusion view, with the notice and audit event of a path-mode stop.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/error.hpp"
#include "core/graph.hpp"
#include "driver/options.hpp"
#include "driver/result.hpp"

namespace qov {

// Appends the MaxPathsStop audit event and the information notice
// "qov: -n 0 stopped at --max-paths {} ({} path(s) kept) — …".
void report_max_paths_stop(std::uint32_t max_paths, std::uint32_t paths_kept, std::vector<Notice>& notices,
                           std::vector<AuditEvent>& events);

// Narrows `graph` (taken over) with the filter view over `view_patterns` (the `filter`
// texts, plus any seed patterns) with `hops` and `max_paths`, reports a path-mode stop, then
// drops callables with the exclusion view over `exclude_partial`, `exclude_glob` and
// `exclude_regex`. A bad pattern fails the step with the view's message as the whole
// error. A view with nothing to do leaves the graph as it is (the same as a full copy).
Result<Graph> views_step(Graph graph, std::span<const std::string> view_patterns, const AnalysisOptions& options,
                         std::vector<Notice>& notices, std::vector<AuditEvent>& events);

}  // namespace qov
