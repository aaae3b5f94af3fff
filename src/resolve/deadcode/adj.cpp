/*
 * Turns a call graph into two offset-indexed tables of 32-bit node numbers, one grouped by source
 * and one by destination, and walks the first to mark reachable nodes. Building filters the edges
 * into one list of triples in edge order, then sorts that list twice by counting, so both tables
 * hold the same edges. The accessors check the node number, then slice the arrays between two
 * neighbouring offsets. Node and edge numbers are positions in the graph's own lists, so the
 * tables only make sense beside the graph they were built from.
 */
#include "resolve/deadcode/adj.hpp"

#include <algorithm>
#include <limits>
#include <string>

#include "core/error.hpp"
#include "core/parallel.hpp"

namespace qov {
namespace {

// An edge that passed the filter, its ends already turned into node numbers.
struct Triple {
  std::uint32_t src;
  std::uint32_t dst;
  std::uint32_t edge;
};

// Running sums turn per-node counts (stored at node + 1) into range starts.
void prefix_sums(std::vector<std::uint32_t>& offsets) {
  // Counts of 2, 0 and 3 for nodes 0 to 2 are stored as 0, 2, 0, 3 and become 0, 2, 2, 5: node 1
  // gets the empty range from 2 to 2, and the last entry is the total.
  for (std::size_t i = 1; i < offsets.size(); ++i) offsets[i] += offsets[i - 1];
}

// A stable counting sort of the triples by `key`: `offsets` gets the range starts, `nodes`
// the other end of each triple and `edges` its edge position.
template <class Key, class Other>
void group_by(std::span<const Triple> triples, std::uint32_t n, Key key, Other other,
              std::vector<std::uint32_t>& offsets, std::vector<std::uint32_t>& nodes,
              std::vector<std::uint32_t>& edges) {
  offsets.assign(std::size_t{n} + 1, 0);
  for (const Triple& t : triples) ++offsets[key(t) + 1];
  prefix_sums(offsets);
  // A copy, because each cursor advances as its node's range fills while the offsets must keep the
  // starts.
  std::vector<std::uint32_t> cursor(offsets.begin(), offsets.end() - 1);
  nodes.resize(triples.size());
  edges.resize(triples.size());
  for (const Triple& t : triples) {
    const std::uint32_t k = cursor[key(t)]++;
    nodes[k] = other(t);
    edges[k] = t.edge;
  }
}

}  // namespace

void Adjacency::check(std::uint32_t v) const {
  // The accessors read the offset at v + 1, which lies past the array for any greater v.
  if (v >= node_count) {
    invariant_failed("dead-code adjacency asked for node " + std::to_string(v) + " of " + std::to_string(node_count) +
                     "; node numbers come from the same graph, so this is a bug");
  }
}

std::span<const std::uint32_t> Adjacency::out_targets_of(std::uint32_t v) const {
  check(v);
  // A node without edges has two equal offsets and gives an empty span. The span views this
  // object's array, so it must not outlive it.
  return std::span(out_targets).subspan(out_offsets[v], out_offsets[v + 1] - out_offsets[v]);
}
std::span<const std::uint32_t> Adjacency::out_edges_of(std::uint32_t v) const {
  check(v);
  return std::span(out_edge_ids).subspan(out_offsets[v], out_offsets[v + 1] - out_offsets[v]);
}
std::span<const std::uint32_t> Adjacency::in_sources_of(std::uint32_t v) const {
  check(v);
  return std::span(in_sources).subspan(in_offsets[v], in_offsets[v + 1] - in_offsets[v]);
}
std::span<const std::uint32_t> Adjacency::in_edges_of(std::uint32_t v) const {
  check(v);
  return std::span(in_edge_ids).subspan(in_offsets[v], in_offsets[v + 1] - in_offsets[v]);
}
std::uint32_t Adjacency::in_degree(std::uint32_t v) const {
  check(v);
  return in_offsets[v + 1] - in_offsets[v];
}
std::uint32_t Adjacency::out_degree(std::uint32_t v) const {
  check(v);
  return out_offsets[v + 1] - out_offsets[v];
}

Adjacency build_adjacency(const Graph& graph) {
  constexpr std::size_t kLimit = std::numeric_limits<std::uint32_t>::max();
  // Keeps positions, counts and offsets within 32 bits, so the narrowing casts below lose nothing.
  if (graph.callables.size() >= kLimit || graph.edges.size() >= kLimit) {
    invariant_failed("the dead-code analysis numbers callables and edges with 32 bits; a graph of 2^32 or more is "
                     "beyond what one run can hold");
  }
  Adjacency adj;
  adj.node_count = static_cast<std::uint32_t>(graph.callables.size());

  // The ends' node numbers are looked up on the pool, each stretch of edges writing its
  // triples at the head of its own stretch of the list; the stretches are then closed up in
  // order.
  const std::size_t edge_count = graph.edges.size();
  constexpr std::size_t kStretch = 1 << 16;
  std::vector<Triple> triples(edge_count);
  // Rounded up: 70000 edges make two stretches, of 65536 and 4464.
  std::vector<std::size_t> kept((edge_count + kStretch - 1) / kStretch, 0);
  parallel_for_indexed(kept.size(), [&](std::size_t k) {
    // A task writes only the slots of its own stretch and its own entry of kept, so the tasks need
    // no lock.
    std::size_t at = k * kStretch;
    for (std::size_t p = k * kStretch; p < std::min(edge_count, (k + 1) * kStretch); ++p) {
      const CallEdge& e = graph.edges[p];
      if (e.via.kind == ViaKind::External || e.via.kind == ViaKind::Stdlib) continue;
      const auto src = graph.callables.position(e.src);
      if (!src) continue;
      const auto dst = graph.callables.position(e.dst);
      if (!dst) continue;
      triples[at++] = {static_cast<std::uint32_t>(*src), static_cast<std::uint32_t>(*dst), static_cast<std::uint32_t>(p)};
    }
    kept[k] = at - k * kStretch;
  });
  std::size_t size = 0;
  for (std::size_t k = 0; k < kept.size(); ++k) {
    const auto from = triples.begin() + static_cast<std::ptrdiff_t>(k * kStretch);
    // If the first stretch kept 60000 triples, the second's block moves from 65536 down to 60000.
    // The destination lies before the source here, as std::move requires when the ranges overlap;
    // a block already in place is left alone.
    if (size != k * kStretch) {
      std::move(from, from + static_cast<std::ptrdiff_t>(kept[k]), triples.begin() + static_cast<std::ptrdiff_t>(size));
    }
    size += kept[k];
  }
  triples.resize(size);
  group_by(triples, adj.node_count, [](const Triple& t) { return t.src; }, [](const Triple& t) { return t.dst; },
           adj.out_offsets, adj.out_targets, adj.out_edge_ids);
  group_by(triples, adj.node_count, [](const Triple& t) { return t.dst; }, [](const Triple& t) { return t.src; },
           adj.in_offsets, adj.in_sources, adj.in_edge_ids);
  return adj;
}

std::vector<std::uint8_t> reachable_from(const Adjacency& adjacency, std::span<const std::uint32_t> roots) {
  std::vector<std::uint8_t> flags(adjacency.node_count, 0);
  std::vector<std::uint32_t> stack;
  stack.reserve(roots.size());
  for (std::uint32_t r : roots) {
    if (r >= adjacency.node_count || flags[r]) continue;
    // Flagged when pushed, not when popped, so a node enters the stack at most once and cycles
    // come to an end.
    flags[r] = 1;
    stack.push_back(r);
  }
  while (!stack.empty()) {
    const std::uint32_t v = stack.back();
    stack.pop_back();
    for (std::uint32_t t : adjacency.out_targets_of(v)) {
      if (flags[t]) continue;
      flags[t] = 1;
      stack.push_back(t);
    }
  }
  return flags;
}

}  // namespace qov
