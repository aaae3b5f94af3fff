// The two ways the views and the rollup make a new graph from a finished one; neither
// changes its source, so several results may be built from one source.
#pragma once

#include <cstdint>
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

// The positions of every edge's two ends in the graph's callable order (kNoPosition for an
// id the graph does not hold), in edge order: what the views and the rollup look up once
// instead of once per pass.
inline constexpr std::uint32_t kNoPosition = 0xFFFFFFFFu;
struct EdgeEnds {
  std::vector<std::uint32_t> src;
  std::vector<std::uint32_t> dst;
};
EdgeEnds edge_ends(const Graph& graph);

// The same as `extract_subgraph`, the kept set given as one flag per callable position of
// the source (`kept_at[i]` for the i-th callable in insertion order; missing entries count
// as false), with the source's edge ends when the caller has them.
Graph extract_subgraph_at(const Graph& source, const std::vector<bool>& kept_at, const EdgeEnds* ends = nullptr);

}  // namespace qov
