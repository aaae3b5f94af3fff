// Building a rolled-up graph: callables that share a group key at one level become one
// group node (kind group, carrying a RollupMeta); calls between groups become weighted
// group edges tagged "rollup"; calls inside a group are only counted. The input is read,
// never changed.
#pragma once

#include <cstdint>
#include <span>
#include <unordered_set>
#include <vector>

#include "core/graph.hpp"
#include "driver/graph_copy.hpp"
#include "driver/input_roots.hpp"
#include "format/rollup_level.hpp"

namespace qov {

// The ids handed out by the builds of one rollup step. Every build checks its new ids
// against these sets and adds them, so no two builds of a step share an id; a lone
// framework entry that keeps its own id adds it too.
struct RollupIdSets {
  std::unordered_set<std::uint64_t> files;
  std::unordered_set<std::uint64_t> callables;
};

// Inserts a copy of `from`'s record of `id` into `into` unless `into` already holds one or
// `from` has none.
void copy_file_record(Graph& into, const Graph& from, FileId id);

// The graph rolled up to `level`: one node per group in order of first appearance (a
// lone framework-entry callable stays itself), the group files (a member file copied when
// all members share it, else a synthesized record whose path is the key), the group edges
// in order of first appearance keyed by (source group, target group, via with its family)
// with summed weights (saturating) and the highest confidence, a copy of the input's
// metrics, and no unresolved calls or file audits. Edges naming callables the graph lacks
// are skipped. Asking for the callable level is a broken invariant ("callable level is not
// a grouping"). Reads the file system for the package level (see rollup_keys.hpp). The
// caller owns the result; single-threaded.
Graph build_rollup_graph(const Graph& graph, RollupLevel level, RollupIdSets& ids, std::span<const InputRoot> roots);

// The same build with the edge ends of `graph` (graph_copy.hpp) already at hand; a ladder
// computes them once for all its builds.
Graph build_rollup_graph(const Graph& graph, RollupLevel level, RollupIdSets& ids, std::span<const InputRoot> roots,
                         const EdgeEnds& ends);

}  // namespace qov
