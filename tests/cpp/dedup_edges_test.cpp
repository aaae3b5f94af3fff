/*
 * Runs `dedup_edges` on small edge lists and compares what is left with the edges expected to
 * stay. Edges are duplicates when caller, callee and site byte agree; resolver, via and weight do
 * not count. The best confidence stays, and the earliest edge wins a tie.
 */
#include <gtest/gtest.h>

#include "driver/dedup_edges.hpp"
#include "post_steps_fixture.hpp"

namespace qov {
namespace {

using namespace post_steps;
using C = Confidence;

TEST(DedupEdges, KeepsTheEarliestEdgeOfTheBestConfidenceInPlace) {
  struct Case {
    const char* what;
    std::vector<CallEdge> edges;
    // Positions in `edges` before the call. With low, high, high at 0, 2 and 3, edge 2 stays and
    // the result is {1, 2, 4}: the survivor keeps its own place and does not move up to 0.
    std::vector<std::size_t> kept;
  };
  auto via = [](CallEdge e, ViaKind kind, std::uint32_t weight) {
    e.via.kind = kind;
    e.weight = weight;
    return e;
  };
  const Case cases[] = {
      {"empty", {}, {}},
      {"no duplicates", {edge(1, 2, 5), edge(1, 3, 5), edge(1, 2, 6), edge(2, 1, 5)}, {0, 1, 2, 3}},
      {"low, high, high: the first high, where it stands",
       {edge(1, 2, 5, C::Low), edge(7, 8, 1), edge(1, 2, 5, C::High), edge(1, 2, 5, C::High), edge(7, 9, 1)},
       {1, 2, 4}},
      {"equal confidence: the first", {edge(1, 2, 5, C::Medium), edge(1, 2, 5, C::Medium)}, {0}},
      {"medium beats low", {edge(1, 2, 5, C::Low), edge(1, 2, 5, C::Medium), edge(1, 2, 5, C::Low)}, {1}},
      {"worse later edges lose", {edge(1, 2, 5, C::High), edge(1, 2, 5, C::Low)}, {0}},
      {"same line, other byte: both stay", {edge(1, 2, 11), edge(1, 2, 12)}, {0, 1}},
      {"one site, two callees: both stay", {edge(1, 2, 5), edge(1, 3, 5)}, {0, 1}},
      {"only resolver, via and weight differ",
       {via(edge(1, 2, 5, C::High, "intra-file"), ViaKind::Direct, 1),
        via(edge(1, 2, 5, C::High, "cross-file:imports"), ViaKind::Dynamic, 3)},
       {0}},
  };
  for (const auto& c : cases) {
    std::vector<CallEdge> edges = c.edges;
    dedup_edges(edges);
    std::vector<CallEdge> want;
    for (std::size_t i : c.kept) want.push_back(c.edges[i]);
    EXPECT_EQ(edges, want) << c.what;
  }
}

}  // namespace
}  // namespace qov
