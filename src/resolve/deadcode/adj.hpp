// The dead-code analysis's view of the call graph: one node per callable, numbered by its
// position in the graph's callable order, and the retained call edges in two compressed
// tables (forward and backward). Every later question of the analysis (reachability,
// components, regions, degrees) is answered from these tables.
//
// Retained edges: every edge of the graph whose `via` is neither external nor stdlib and
// whose two ends are callables of the graph; parallel edges and self-edges are kept one for
// one. Each carries its edge position, its index in the graph's whole edge list.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "core/graph.hpp"

namespace qov {

class Adjacency {
 public:
  std::vector<std::uint32_t> out_offsets;   // n+1 entries; node v's forward range is [v], [v+1])
  std::vector<std::uint32_t> out_targets;   // m entries, grouped by source, in edge-list order
  std::vector<std::uint32_t> out_edge_ids;  // the edge position of each entry of out_targets
  std::vector<std::uint32_t> in_offsets;
  std::vector<std::uint32_t> in_sources;    // grouped by destination, in edge-list order
  std::vector<std::uint32_t> in_edge_ids;
  std::uint32_t node_count = 0;

  // The targets of v's forward range and their edge positions, in stored order. A node
  // number at or above node_count is a broken invariant.
  std::span<const std::uint32_t> out_targets_of(std::uint32_t v) const;
  std::span<const std::uint32_t> out_edges_of(std::uint32_t v) const;
  // The sources of v's backward range and their edge positions, in stored order.
  std::span<const std::uint32_t> in_sources_of(std::uint32_t v) const;
  std::span<const std::uint32_t> in_edges_of(std::uint32_t v) const;
  // Retained edges entering / leaving v, self-edges and parallel edges included.
  std::uint32_t in_degree(std::uint32_t v) const;
  std::uint32_t out_degree(std::uint32_t v) const;

 private:
  void check(std::uint32_t v) const;
};

// The compressed tables of `graph`: two counting passes, linear in callables plus edges.
// A graph of 2^32 or more callables or edges is a broken invariant.
Adjacency build_adjacency(const Graph& graph);

// One flag per node: reachable from `roots` along forward edges, the roots included. A root
// at or above the node count is ignored; duplicates are harmless. Iterative (explicit
// stack), so a chain of any length costs no call stack.
std::vector<std::uint8_t> reachable_from(const Adjacency& adjacency, std::span<const std::uint32_t> roots);

}  // namespace qov
