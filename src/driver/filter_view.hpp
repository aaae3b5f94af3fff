// The filter view: narrows a finished graph to the callables the `filter` patterns select
// and what surrounds them. The driver applies it after the dead-code step and before the
// exclusion view; the saved-graph replay applies it to a loaded graph in the same place.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <variant>

#include "core/graph.hpp"

namespace qov {

// Paths in path mode may hold at most this many calls after their entry (so up to
// 100,001 callables); a walk that would go deeper is cut there and reported as a stop.
inline constexpr std::uint32_t kMaxPathDepth = 100'000;

struct FilterViewResult {
  Graph graph;                   // new; owned by the caller
  std::uint32_t paths_kept = 0;  // path mode only
  bool stopped = false;          // path mode ended early (max_paths reached, step budget spent or depth cut)
};

// `filter` empty: a complete copy of `graph`. Otherwise the patterns are compiled (the
// first bad one gives "--filter: " and its message, the only error) and matched against
// the qualified names; nothing matched gives an empty graph with zeroed metrics.
//
// `hops` != 0, neighbourhood mode: every callable within max(hops, 1) call steps of a
// matched one, each step following an edge either way.
// `hops` == 0, path mode: every callable on an entry-to-leaf call path (entries being the
// callables nothing calls, in graph order) that passes a matched callable; a path is a
// distinct sequence of edges, a cycle is cut where it would repeat a callable, and the walk
// ends as soon as a step is attempted once `max_paths` paths are kept, or once it has taken
// (max_paths + 1) x (callables + edges) steps (only a walk lost among dead ends, paths
// cut by a cycle, gets there). Walks from which no qualifying path can start are skipped
// (same callables and count; a skipped part cannot trip the depth cut). The walk keeps its
// path on an explicit stack.
//
// Both modes end with `extract_subgraph` of the kept callables: their files, every edge
// among them, the source's metrics, no unresolved calls or file audits. The graph is only
// read; edges naming callables the graph lacks are followed like any other id.
std::variant<FilterViewResult, std::string> apply_filter_view(const Graph& graph, std::span<const std::string> filter,
                                                              std::int32_t hops, std::uint32_t max_paths);

}  // namespace qov
