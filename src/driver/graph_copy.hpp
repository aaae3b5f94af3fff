// The two ways the views and the rollup make a new graph from a finished one; neither
// changes its source, so several results may be built from one source.
#pragma once

#include <unordered_set>
#include <vector>

#include "core/graph.hpp"
#include "core/ids.hpp"

namespace qov {

// A complete, independent copy: every callable, file, edge, unresolved call, file audit and
// the metrics, in the same orders. The caller owns the result.
Graph copy_graph(const Graph& source);

// A new graph holding the kept callables (source order), the files they lie in (source
// order; files without a kept callable are left out), the edges whose both ends are kept
// (source order, parallel edges and self-calls included) and a copy of the source's metrics;
// no unresolved calls or file audits. Ids in `kept` that the source does not hold are
// ignored; a kept callable whose file has no record comes without one. The caller owns the
// result.
Graph extract_subgraph(const Graph& source, const std::unordered_set<CallableId>& kept);

// The same, the kept set given as one flag per callable position of the source
// (`kept_at[i]` for the i-th callable in insertion order; missing entries count as false).
Graph extract_subgraph_at(const Graph& source, const std::vector<bool>& kept_at);

}  // namespace qov
