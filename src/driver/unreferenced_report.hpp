// The `report_unreferenced` ending of a run: every callable that no edge enters, as one
// report entry of the notices, after which the run ends without dead-code analysis, views
// or rollup.
#pragma once

#include <span>
#include <vector>

#include "core/graph.hpp"
#include "driver/result.hpp"
#include "resolve/deadcode/inputs.hpp"

namespace qov {

// Appends the UnreferencedReport marker carrying one row per non-synthetic callable that is
// the destination of no edge (whatever pass made it; a self-call counts), sorted by
// qualified name, then start line, stably; then the OutputEnd marker. A handler that the
// framework pass marked as a root carries the key of the last mark that names it. Cannot fail.
void report_unreferenced_callables(const Graph& graph, std::span<const FrameworkRuleMatch> framework_root_marks,
                                   std::vector<Notice>& notices);

}  // namespace qov
