// The pure parts of the Python Graph: the lookup indexes behind callable / callers_of /
// callees_of and the notice lines. No Python run can produce edges or odd notices on demand,
// so their rules are pinned here.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/graph.hpp"
#include "py/graph_index.hpp"
#include "py/notices.hpp"

namespace qov::py {
namespace {

CallableNode node(std::uint64_t id, std::string name) {
  CallableNode n;
  n.id = CallableId{id};
  n.qualified_name = std::move(name);
  n.simple_name = n.qualified_name;
  return n;
}

CallEdge edge(std::uint64_t src, std::uint64_t dst, std::uint32_t line) {
  CallEdge e;
  e.src = CallableId{src};
  e.dst = CallableId{dst};
  e.site_line = line;
  return e;
}

// Analysis order deliberately differs from id order: 30, 10, 20, 40 (a second "dup").
Graph sample_graph() {
  Graph g = graph_new();
  insert_callable(g, node(30, "m.main"));
  insert_callable(g, node(10, "m.dup"));
  insert_callable(g, node(20, "m.helper"));
  insert_callable(g, node(40, "m.dup"));
  graph_push_edge(g, edge(30, 40, 3));
  graph_push_edge(g, edge(30, 20, 4));
  graph_push_edge(g, edge(30, 20, 9));   // a second site of the same pair
  graph_push_edge(g, edge(30, 10, 12));
  graph_push_edge(g, edge(20, 20, 15));  // recursion
  graph_push_edge(g, edge(999, 20, 1));  // caller the graph does not hold
  graph_push_edge(g, edge(20, 777, 2));  // callee the graph does not hold
  return g;
}

std::vector<std::uint64_t> ids_at(const Graph& g, const std::vector<std::size_t>& positions) {
  std::vector<std::uint64_t> out;
  for (std::size_t p : positions) out.push_back(g.callables.at_position(p).first.value);
  return out;
}

TEST(PyGraphIndex, NameIndexKeepsTheLastCallableOfAName) {
  const Graph g = sample_graph();
  const NameIndex names = build_name_index(g);
  EXPECT_EQ(names.size(), 3u);
  EXPECT_EQ(names.at("m.dup").value, 40u);
  EXPECT_EQ(names.at("m.main").value, 30u);
  EXPECT_EQ(names.count("m.Main"), 0u);  // exact bytes, no case folding
}

TEST(PyGraphIndex, AdjacencyKeepsOneEntryPerEdgeInEdgeOrder) {
  const AdjacencyIndex adj = build_adjacency_index(sample_graph());
  std::vector<std::uint64_t> callees;
  for (CallableId id : adj.callees.at(CallableId{30})) callees.push_back(id.value);
  EXPECT_EQ(callees, (std::vector<std::uint64_t>{40, 20, 20, 10}));
  std::vector<std::uint64_t> callers;
  for (CallableId id : adj.callers.at(CallableId{20})) callers.push_back(id.value);
  EXPECT_EQ(callers, (std::vector<std::uint64_t>{30, 30, 20, 999}));
}

TEST(PyGraphIndex, NeighboursComeOnceInAnalysisOrderWithoutDanglingIds) {
  const Graph g = sample_graph();
  const AdjacencyIndex adj = build_adjacency_index(g);
  // Edge order 40, 20, 20, 10 becomes analysis order 10, 20, 40.
  EXPECT_EQ(ids_at(g, neighbour_positions(g, adj.callees.at(CallableId{30}))),
            (std::vector<std::uint64_t>{10, 20, 40}));
  // Two sites count once; the recursive call lists the callable itself; 999 is skipped.
  EXPECT_EQ(ids_at(g, neighbour_positions(g, adj.callers.at(CallableId{20}))), (std::vector<std::uint64_t>{30, 20}));
  EXPECT_EQ(ids_at(g, neighbour_positions(g, adj.callees.at(CallableId{20}))), (std::vector<std::uint64_t>{20}));
  EXPECT_TRUE(neighbour_positions(g, {CallableId{777}, CallableId{999}}).empty());
  EXPECT_TRUE(neighbour_positions(g, {}).empty());
}

TEST(PyNotices, MarkersDroppedAndTrailingLineFeedsRemoved) {
  std::vector<Notice> notices;
  notices.push_back(Notice::info("qov: 3 files\n"));
  notices.push_back(Notice::mark(NoticeKind::Graph));
  notices.push_back(Notice::plain("warning: two\n\n"));
  notices.push_back(Notice::plain("\n"));
  notices.push_back(Notice::plain("note: keeps\r\n \t"));
  notices.push_back(Notice::plain("line\ninside\n"));
  notices.push_back(Notice::plain("crlf\r\n"));
  EXPECT_EQ(notice_lines(notices), (std::vector<std::string>{"qov: 3 files", "warning: two", "", "note: keeps\r\n \t",
                                                             "line\ninside", "crlf\r"}));
}

}  // namespace
}  // namespace qov::py
