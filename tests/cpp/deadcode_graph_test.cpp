// The dead-code analysis's graph layer: the compressed adjacency, the reachability walk,
// strongly connected components and regions, on hand-made graphs.
#include <gtest/gtest.h>

#include "deadcode_fixture.hpp"
#include "core/error.hpp"
#include "resolve/deadcode/adj.hpp"
#include "resolve/deadcode/scc.hpp"

namespace qov {
namespace {

using deadcode_fixture::GraphBuilder;
using U = std::vector<std::uint32_t>;

// Checks adjacency tables, reachability, components and regions against answers worked out by
// hand. Small graphs go through `adjacency_of`, where a node is known by its insertion position,
// and the component and region tests add a byte mask that says which nodes take part. The walks
// read nothing but the adjacency and their roots or mask, so the million-node chain can fill its
// tables directly, without a graph.
U as_vector(std::span<const std::uint32_t> s) { return U(s.begin(), s.end()); }

// An adjacency over `n` nodes with the given edges, without a graph.
Adjacency adjacency_of(std::uint32_t n, const std::vector<std::pair<std::uint32_t, std::uint32_t>>& edges) {
  GraphBuilder b;
  for (std::uint32_t i = 0; i < n; ++i) b.add("n" + std::to_string(i));
  // Edges default to `Direct`, a kind the adjacency retains, so an edge's id equals its index in
  // `edges`. Both ends must be below `n`.
  for (const auto& [a, c] : edges) b.edge(a, c);
  return build_adjacency(b.graph);
}

std::vector<std::uint8_t> mask_of(std::uint32_t n, const U& masked) {
  std::vector<std::uint8_t> m(n, 0);
  // Writes are unchecked, so masked nodes must be below `n`; a repeated node does no harm.
  for (std::uint32_t v : masked) m[v] = 1;
  return m;
}

TEST(DeadCodeAdjacency, RetainsEdgesInListOrderAndKeepsTheirPositions) {
  GraphBuilder b;
  // The numbers are a = 0, x = 1, c = 2 and d = 3, the order in which the offset tables below are
  // laid out.
  const auto a = b.add("a"), x = b.add("x"), c = b.add("c"), d = b.add("d");
  b.edge(a, x);                      // 0
  b.edge(a, c, ViaKind::External);   // 1: dropped, but counted in the positions
  b.edge(c, x, ViaKind::Reference);  // 2
  b.edge(a, x, ViaKind::Dynamic);    // 3: a parallel edge
  b.edge(x, x);                      // 4: a self-edge
  b.edge(d, a, ViaKind::Stdlib);     // 5: dropped
  CallEdge dangling;                 // 6: an end that is not a callable
  dangling.src = b.id(d);
  dangling.dst = CallableId{424242};
  graph_push_edge(b.graph, dangling);
  b.edge(d, c, ViaKind::FrameworkEntry);  // 7

  const Adjacency adj = build_adjacency(b.graph);
  EXPECT_EQ(adj.node_count, 4u);
  // Node v owns the slots from offset v up to offset v + 1: a has slots 0 and 1, x has 2, c has 3
  // and d has 4. The extra last entry closes d's range.
  EXPECT_EQ(adj.out_offsets, (U{0, 2, 3, 4, 5}));
  EXPECT_EQ(adj.out_targets, (U{x, x, x, x, c}));
  EXPECT_EQ(adj.out_edge_ids, (U{0, 3, 4, 2, 7}));
  // Equal neighbours mean an empty range: a and d have no retained incoming edge, x owns slots 0
  // to 3 and c owns slot 4.
  EXPECT_EQ(adj.in_offsets, (U{0, 0, 4, 5, 5}));
  EXPECT_EQ(adj.in_sources, (U{a, c, a, x, d}));
  EXPECT_EQ(adj.in_edge_ids, (U{0, 2, 3, 4, 7}));
  EXPECT_EQ(adj.in_degree(x), 4u);
  EXPECT_EQ(adj.out_degree(a), 2u);
  EXPECT_EQ(adj.in_degree(a), 0u);  // only the stdlib edge entered it
  EXPECT_EQ(as_vector(adj.in_edges_of(x)), (U{0, 2, 3, 4}));
  EXPECT_EQ(as_vector(adj.out_edges_of(d)), (U{7}));
}

// More edges than one stretch of the parallel lookup holds, with edges dropped in every
// stretch: each node's edges still come in list order, under their list positions.
TEST(DeadCodeAdjacency, ManyEdgesWithDropsKeepListOrder) {
  GraphBuilder b;
  const std::uint32_t nodes[] = {b.add("a"), b.add("b"), b.add("c")};
  std::vector<U> out_ids(3), in_ids(3), targets(3);
  constexpr std::uint32_t kEdges = 200'000;
  for (std::uint32_t p = 0; p < kEdges; ++p) {
    // The source cycles with p, while p / 3 shifts the target after every three edges. Source a
    // meets a at p = 0, b at p = 3 and c at p = 6, so all nine pairs occur, self-edges included.
    const std::uint32_t src = nodes[p % 3], dst = nodes[(p / 3 + p) % 3];
    // Besides every seventh edge, the even positions between 70,000 and 140,000 go too, so the
    // share of retained edges changes along the list.
    const bool dropped = p % 7 == 0 || (p > 70'000 && p < 140'000 && p % 2 == 0);
    b.edge(src, dst, dropped ? ViaKind::External : ViaKind::Direct);
    if (dropped) continue;
    // Since p only grows, these lists are in list order already and serve as the expected result.
    // The node numbers 0 to 2 double as indexes here.
    out_ids[src].push_back(p);
    in_ids[dst].push_back(p);
    targets[src].push_back(dst);
  }
  const Adjacency adj = build_adjacency(b.graph);
  for (const std::uint32_t n : nodes) {
    EXPECT_EQ(as_vector(adj.out_edges_of(n)), out_ids[n]) << n;
    EXPECT_EQ(as_vector(adj.in_edges_of(n)), in_ids[n]) << n;
    EXPECT_EQ(as_vector(adj.out_targets_of(n)), targets[n]) << n;
  }
}

TEST(DeadCodeAdjacency, EmptyGraphsAndGraphsWithoutEdges) {
  GraphBuilder empty;
  const Adjacency none = build_adjacency(empty.graph);
  EXPECT_EQ(none.node_count, 0u);
  // Offsets have one entry more than there are nodes, so even an empty graph has a single 0.
  EXPECT_EQ(none.out_offsets, U{0});
  EXPECT_EQ(none.in_offsets, U{0});
  EXPECT_TRUE(reachable_from(none, U{0, 5}).empty());

  const Adjacency lone = adjacency_of(3, {});
  EXPECT_EQ(lone.out_offsets, (U{0, 0, 0, 0}));
  EXPECT_EQ(lone.in_offsets, (U{0, 0, 0, 0}));
}

TEST(DeadCodeAdjacency, QueriesBeyondTheNodesBreakAnInvariant) {
  const Adjacency adj = adjacency_of(2, {{0, 1}});
  // Two nodes have three offsets, so the range of node 2 would need a fourth. The query has to
  // throw before it reads past the end.
  EXPECT_THROW(adj.in_degree(2), InvariantViolation);
  EXPECT_THROW(adj.out_targets_of(7), InvariantViolation);
}

TEST(DeadCodeReachability, WalksForwardFromTheRoots) {
  // 0 -> 1 -> 2, 3 -> 1, 4 alone, 2 -> 0 (a cycle back)
  const Adjacency adj = adjacency_of(5, {{0, 1}, {1, 2}, {3, 1}, {2, 0}});
  using F = std::vector<std::uint8_t>;
  // Node 1 leads to 2 and from there to 0, whose edge returns to 1. Node 3 only calls into the
  // cycle, so it stays unreached.
  EXPECT_EQ(reachable_from(adj, U{1}), (F{1, 1, 1, 0, 0}));
  // A root counts as reached itself, which is how 4 gets its mark without any edge; naming 3 twice
  // changes nothing.
  EXPECT_EQ(reachable_from(adj, U{3, 3, 4}), (F{1, 1, 1, 1, 1}));
  EXPECT_EQ(reachable_from(adj, U{}), (F{0, 0, 0, 0, 0}));
  EXPECT_EQ(reachable_from(adj, U{5, 99, 4}), (F{0, 0, 0, 0, 1}));  // roots beyond the nodes are ignored
}

TEST(DeadCodeComponents, CyclesChainsAndCompletionOrder) {
  struct Case {
    const char* name;
    std::uint32_t n;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> edges;
    U masked;
    std::vector<U> components;  // in completion order
  };
  // A component completes after those it calls: with 0 and 1 in a cycle that calls 2, {2} gets
  // index 0 and {0, 1} index 1. Where no edge decides, as with the two separate cycles, the one
  // with the lower nodes is expected first.
  const Case cases[] = {
      {"empty mask", 3, {{0, 1}, {1, 0}}, {}, {}},
      {"two-node cycle", 2, {{1, 0}, {0, 1}}, {0, 1}, {{0, 1}}},
      {"chain completes from its end", 3, {{0, 1}, {1, 2}}, {0, 1, 2}, {{2}, {1}, {0}}},
      {"members sorted after popping", 3, {{0, 2}, {2, 1}, {1, 0}}, {0, 1, 2}, {{0, 1, 2}}},
      {"callee before the cycle that calls it", 3, {{0, 1}, {1, 0}, {1, 2}}, {0, 1, 2}, {{2}, {0, 1}}},
      {"self-edge stays alone", 2, {{0, 0}, {0, 1}}, {0, 1}, {{1}, {0}}},
      {"unmasked nodes break the cycle", 3, {{0, 1}, {1, 2}, {2, 0}}, {0, 1}, {{1}, {0}}},
      {"edges only to unmasked nodes", 2, {{0, 1}}, {0}, {{0}}},
      {"two cycles sharing nothing", 4, {{3, 2}, {2, 3}, {0, 1}, {1, 0}}, {0, 1, 2, 3}, {{0, 1}, {2, 3}}},
  };
  for (const Case& c : cases) {
    const Adjacency adj = adjacency_of(c.n, c.edges);
    const Components got = strongly_connected_components(adj, mask_of(c.n, c.masked));
    EXPECT_EQ(got.components, c.components) << c.name;
    for (std::uint32_t v = 0; v < c.n; ++v) {
      // The expected index comes from the row's own list, so `component_of` must agree with the
      // order of `components`. A node in no listed component is an unmasked one and keeps
      // `kNoComponent`.
      std::uint32_t want = kNoComponent;
      for (std::size_t k = 0; k < c.components.size(); ++k) {
        for (std::uint32_t m : c.components[k]) {
          if (m == v) want = static_cast<std::uint32_t>(k);
        }
      }
      EXPECT_EQ(got.component_of[v], want) << c.name << " node " << v;
    }
  }
}

TEST(DeadCodeRegions, IgnoreDirectionButNotTheMask) {
  struct Case {
    const char* name;
    std::uint32_t n;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> edges;
    U masked;
    U regions;
  };
  constexpr std::uint32_t X = kNoComponent;
  // A region bears the number of its lowest node, and an edge joins two nodes only if both are
  // masked. In 0 -> 1 -> 2 with 1 unmasked, 0 and 2 therefore stay separate regions.
  const Case cases[] = {
      {"empty mask", 2, {{0, 1}}, {}, {X, X}},
      {"two-node cycle", 2, {{1, 0}, {0, 1}}, {0, 1}, {0, 0}},
      {"edge from the lower node", 3, {{0, 2}}, {0, 2}, {0, X, 0}},
      {"edge into the lower node", 3, {{2, 0}}, {0, 2}, {0, X, 0}},
      {"joined only through a live node", 3, {{0, 1}, {1, 2}}, {0, 2}, {0, X, 2}},
      {"a chain reaches back", 4, {{3, 2}, {2, 1}, {1, 0}}, {0, 1, 2, 3}, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    const Adjacency adj = adjacency_of(c.n, c.edges);
    EXPECT_EQ(dead_regions(adj, mask_of(c.n, c.masked)), c.regions) << c.name;
  }
}

// Deep structures: every walk keeps its own stack, so neither a long chain nor a large
// cycle exhausts the thread's stack (run under AddressSanitizer, whose frames are larger).
TEST(DeadCodeWalks, MillionNodeChainAndHundredThousandNodeCycle) {
  constexpr std::uint32_t kChain = 1'000'000;
  Adjacency chain;
  chain.node_count = kChain;
  chain.out_offsets.resize(kChain + 1);
  chain.in_offsets.resize(kChain + 1);
  for (std::uint32_t i = 0; i <= kChain; ++i) {
    // Each node but the last has one outgoing edge, and each but the first one incoming. For four
    // nodes the offsets would be 0, 1, 2, 3, 3 going out and 0, 0, 1, 2, 3 coming in.
    chain.out_offsets[i] = std::min(i, kChain - 1);
    chain.in_offsets[i] = i == 0 ? 0 : i - 1;
  }
  for (std::uint32_t i = 0; i + 1 < kChain; ++i) {
    // Edge i runs from i to i + 1, so slot i is right in all four arrays: it belongs to node i
    // going out and to node i + 1 coming in.
    chain.out_targets.push_back(i + 1);
    chain.out_edge_ids.push_back(i);
    chain.in_sources.push_back(i);
    chain.in_edge_ids.push_back(i);
  }
  const std::vector<std::uint8_t> all(kChain, 1);
  const auto reach = reachable_from(chain, U{0});
  EXPECT_EQ(static_cast<std::uint32_t>(std::count(reach.begin(), reach.end(), 1)), kChain);
  const Components comps = strongly_connected_components(chain, all);
  // This must stop the test on a mismatch, because `front()` below needs a component to exist.
  ASSERT_EQ(comps.components.size(), kChain);
  EXPECT_EQ(comps.components.front(), U{kChain - 1});  // the far end completes first
  // Without regard to direction the last node is linked all the way back to node 0, which names
  // the region.
  EXPECT_EQ(dead_regions(chain, all).back(), 0u);

  constexpr std::uint32_t kCycle = 100'000;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> ring;
  // The modulo closes the ring with an edge from 99,999 to 0.
  for (std::uint32_t i = 0; i < kCycle; ++i) ring.emplace_back(i, (i + 1) % kCycle);
  const Adjacency cycle = adjacency_of(kCycle, ring);
  const std::vector<std::uint8_t> ring_mask(kCycle, 1);
  const Components one = strongly_connected_components(cycle, ring_mask);
  ASSERT_EQ(one.components.size(), 1u);
  EXPECT_EQ(one.components[0].size(), kCycle);
  EXPECT_EQ(dead_regions(cycle, ring_mask)[kCycle - 1], 0u);
}

}  // namespace
}  // namespace qov
