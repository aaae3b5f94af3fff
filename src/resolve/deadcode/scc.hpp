// Groups of dead callables: strongly connected components (dead cycles, following edge
// direction) and regions (weakly connected groups, ignoring it). Both look only at the
// masked nodes and at the edges between two masked nodes. Both walks are iterative with
// explicit stacks, so long chains and large cycles cost no call stack.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "resolve/deadcode/adj.hpp"

namespace qov {

inline constexpr std::uint32_t kNoComponent = 0xFFFFFFFFu;

struct Components {
  // In completion order (a reverse topological order of the condensed masked graph); each
  // list ascending. Every masked node is in exactly one; a node in no cycle is alone.
  std::vector<std::vector<std::uint32_t>> components;
  std::vector<std::uint32_t> component_of;  // per node; kNoComponent for unmasked nodes
};

// Tarjan's algorithm over the masked nodes, start nodes scanned in ascending order and
// successors visited in stored order. `dead_mask` has one flag per node.
Components strongly_connected_components(const Adjacency& adjacency, std::span<const std::uint8_t> dead_mask);

// Per node, the smallest node number of its region (masked nodes joined by edges in either
// direction through masked nodes only); kNoComponent for unmasked nodes.
std::vector<std::uint32_t> dead_regions(const Adjacency& adjacency, std::span<const std::uint8_t> dead_mask);

}  // namespace qov
