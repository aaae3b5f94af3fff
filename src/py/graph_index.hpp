// The two lookup indexes of a Python `Graph`, and the ordering of a lookup's answer. Pure
// C++ over a finished graph (no Python), header-only so the C++ tests can reach it.
//
// Ids that the graph does not hold (a replayed document may name such ids in its edges)
// are tolerated: they enter the adjacency lists but never an answer.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/graph.hpp"
#include "core/ordered_map.hpp"

namespace qov::py {

// Qualified name to the id of the last callable of that name in analysis order.
using NameIndex = std::unordered_map<std::string, CallableId, SeededHash<std::string>>;

// Callee id to caller ids and caller id to callee ids, one entry per edge in edge order
// (repeats and self-loops included).
struct AdjacencyIndex {
  std::unordered_map<CallableId, std::vector<CallableId>, SeededHash<CallableId>> callers;
  std::unordered_map<CallableId, std::vector<CallableId>, SeededHash<CallableId>> callees;
};

// One pass over the callables in analysis order; a later callable of a name replaces an
// earlier one.
inline NameIndex build_name_index(const Graph& graph) {
  NameIndex index;
  index.reserve(graph.callables.size());
  for (const auto& [id, node] : graph.callables) index.insert_or_assign(node.qualified_name, id);
  return index;
}

// One pass over the edge list in order.
inline AdjacencyIndex build_adjacency_index(const Graph& graph) {
  AdjacencyIndex index;
  for (const CallEdge& e : graph.edges) {
    index.callees[e.src].push_back(e.dst);
    index.callers[e.dst].push_back(e.src);
  }
  return index;
}

// The positions in the callable index of the given neighbour ids: each callable once, in
// analysis order; ids the graph does not hold are left out.
inline std::vector<std::size_t> neighbour_positions(const Graph& graph, const std::vector<CallableId>& ids) {
  std::vector<CallableId> unique_ids = ids;
  std::sort(unique_ids.begin(), unique_ids.end());
  unique_ids.erase(std::unique(unique_ids.begin(), unique_ids.end()), unique_ids.end());
  std::vector<std::size_t> positions;
  positions.reserve(unique_ids.size());
  for (CallableId id : unique_ids) {
    if (auto pos = graph.callables.position(id)) positions.push_back(*pos);
  }
  std::sort(positions.begin(), positions.end());
  return positions;
}

}  // namespace qov::py
