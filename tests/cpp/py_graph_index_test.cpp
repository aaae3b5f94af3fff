// The pure parts of the Python Graph: the lookup indexes behind callable / callers_of /
// callees_of, the notice lines, and the field records behind the value classes. No Python
// run can produce edges, odd notices or most counters on demand, so their rules are pinned
// here on hand-made records.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/graph.hpp"
#include "py/fields.hpp"
#include "py/graph_index.hpp"
#include "py/notices.hpp"

namespace qov::py {
namespace {

// Builds graphs and records by hand, runs them through the index builders, notice_lines and the
// record copiers, and compares the results with literal values. node and edge fill in the ids,
// names and line, and leave the other fields at their defaults for a test to set. The index tests
// share sample_graph and chain the steps: build_adjacency_index gives raw id lists,
// neighbour_positions turns such a list into positions in g.callables, and ids_at turns positions
// back into ids. The notice and field tests don't use that graph.
CallableNode node(std::uint64_t id, std::string name) {
  CallableNode n;
  n.id = CallableId{id};
  n.qualified_name = std::move(name);
  n.simple_name = n.qualified_name;
  return n;
}

// The ids are not checked against a graph, which lets sample_graph add edges whose end, 999 or
// 777, names no callable.
CallEdge edge(std::uint64_t src, std::uint64_t dst, std::uint32_t line) {
  CallEdge e;
  e.src = CallableId{src};
  e.dst = CallableId{dst};
  e.site_line = line;
  return e;
}

// Analysis order deliberately differs from id order: 30, 10, 20, 40 (a second "dup").
Graph sample_graph() {
  // Insertion order sets the positions: 30 is at 0, 10 at 1, 20 at 2 and 40 at 3. The expected
  // lists below depend on it, so moving an insert changes them.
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

// Positions have meaning only in the graph they were computed from, so g must be that same graph.
// For sample_graph, positions 1, 2, 3 read back as 10, 20, 40.
std::vector<std::uint64_t> ids_at(const Graph& g, const std::vector<std::size_t>& positions) {
  std::vector<std::uint64_t> out;
  for (std::size_t p : positions) out.push_back(g.callables.at_position(p).first.value);
  return out;
}

TEST(PyGraphIndex, NameIndexKeepsTheLastCallableOfAName) {
  const Graph g = sample_graph();
  const NameIndex names = build_name_index(g);
  // Four callables give three entries, because 10 and 40 share "m.dup" and the later insert, 40,
  // takes the name.
  EXPECT_EQ(names.size(), 3u);
  EXPECT_EQ(names.at("m.dup").value, 40u);
  EXPECT_EQ(names.at("m.main").value, 30u);
  EXPECT_EQ(names.count("m.Main"), 0u);  // exact bytes, no case folding
}

TEST(PyGraphIndex, AdjacencyKeepsOneEntryPerEdgeInEdgeOrder) {
  // The graph is a temporary that is gone after this statement, so the index has to hold its own
  // ids and not refer into the graph.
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
  // The edges out of 20 lead to itself and to 777; the unknown 777 goes, and the callable remains
  // as its own callee.
  EXPECT_EQ(ids_at(g, neighbour_positions(g, adj.callees.at(CallableId{20}))), (std::vector<std::uint64_t>{20}));
  EXPECT_TRUE(neighbour_positions(g, {CallableId{777}, CallableId{999}}).empty());
  EXPECT_TRUE(neighbour_positions(g, {}).empty());
}

TEST(PyNotices, MarkersDroppedAndTrailingLineFeedsRemoved) {
  std::vector<Notice> notices;
  notices.push_back(Notice::info("qov: 3 files\n"));
  // A mark yields no line at all, so the seven notices here give six lines.
  notices.push_back(Notice::mark(NoticeKind::Graph));
  notices.push_back(Notice::plain("warning: two\n\n"));
  // A notice that is just a line feed becomes an empty line; it is not dropped as a mark is.
  notices.push_back(Notice::plain("\n"));
  // Stripping stops at the first character from the end that is not a line feed. The final tab
  // therefore protects the "\r\n" before it, while "crlf\r\n" below loses its "\n" and keeps the
  // "\r".
  notices.push_back(Notice::plain("note: keeps\r\n \t"));
  notices.push_back(Notice::plain("line\ninside\n"));
  notices.push_back(Notice::plain("crlf\r\n"));
  EXPECT_EQ(notice_lines(notices), (std::vector<std::string>{"qov: 3 files", "warning: two", "", "note: keeps\r\n \t",
                                                             "line\ninside", "crlf\r"}));
}

// Every shown field lands in its own slot: the values are all different, so a swap or a
// dropped field shows.
TEST(PyFields, EdgeRecordCopiesEveryField) {
  // The record gives confidence and via as lower-case text, so their expected names are written
  // out; the other expected values are read from the edge itself.
  struct Case {
    CallEdge edge;
    std::string_view confidence;
    std::string_view via;
  };
  CallEdge ffi = edge(11, 22, 33);
  ffi.site_byte = 44;
  ffi.confidence = Confidence::Medium;
  ffi.via = Via{ViaKind::Ffi, "pyo3"};
  ffi.weight = 5;
  CallEdge descriptor = edge(7, 3, 9);
  descriptor.site_byte = 8;
  descriptor.confidence = Confidence::Low;
  descriptor.via = Via{ViaKind::Descriptor, "protobuf"};
  const Case cases[] = {{ffi, "medium", "ffi"}, {descriptor, "low", "descriptor"}};
  for (const Case& c : cases) {
    const EdgeFields f = copy_edge_record(c.edge);
    EXPECT_EQ(f.src, c.edge.src.value);
    EXPECT_EQ(f.dst, c.edge.dst.value);
    EXPECT_EQ(f.site_line, c.edge.site_line);
    EXPECT_EQ(f.site_byte, c.edge.site_byte);
    EXPECT_EQ(f.confidence, c.confidence);
    EXPECT_EQ(f.via, c.via);
    EXPECT_EQ(f.weight, c.edge.weight);
  }
}

TEST(PyFields, CallableRecordCopiesEveryShownField) {
  CallableNode n = node(41, "pkg.mod.Cls.run");
  // node() sets both names to the same text, so simple_name is changed here to tell the two slots
  // apart.
  n.simple_name = "run";
  n.kind = CallableKind::Method;
  n.language = "rust";
  n.file = FileId{17};
  n.start_line = 3;
  n.end_line = 9;
  n.signature_hint = "pub(crate) fn run(&self)";
  n.visibility = "pub(crate)";
  n.attributes = {"#[inline]", "#[must_use]"};
  n.synthetic = true;
  n.unreferenced = Confidence::Low;
  n.rollup = RollupBox(RollupMeta{"dir:2", 4, 2, {"c", "rust"}, 1, 3});
  const CallableFields f = copy_callable_record(n);
  EXPECT_EQ(f.id, 41u);
  EXPECT_EQ(f.qualified_name, "pkg.mod.Cls.run");
  EXPECT_EQ(f.simple_name, "run");
  EXPECT_EQ(f.kind, "method");
  EXPECT_EQ(f.language, "rust");
  EXPECT_EQ(f.file, 17u);
  EXPECT_EQ(f.start_line, 3u);
  EXPECT_EQ(f.end_line, 9u);
  EXPECT_EQ(f.signature_hint, "pub(crate) fn run(&self)");
  EXPECT_EQ(f.visibility, "pub(crate)");
  EXPECT_EQ(f.attributes, (std::vector<std::string>{"#[inline]", "#[must_use]"}));
  EXPECT_TRUE(f.synthetic);
  EXPECT_EQ(f.unreferenced, std::optional<std::string_view>("low"));
  // ASSERT ends the test here if the rollup is absent, since the next line dereferences it.
  ASSERT_TRUE(f.rollup.has_value());
  EXPECT_EQ(*f.rollup, *n.rollup);

  // With the optional fields unset, the record must leave them without a value, not with an empty
  // text or an empty rollup.
  const CallableFields plain = copy_callable_record(node(42, "f"));
  EXPECT_FALSE(plain.synthetic);
  EXPECT_FALSE(plain.unreferenced.has_value());
  EXPECT_FALSE(plain.rollup.has_value());
  EXPECT_EQ(plain.kind, "function");
}

TEST(PyFields, FileAndMetricsRecordsCopyEveryField) {
  FileRecord file;
  file.id = FileId{5};
  // The byte 0xE9 followed by a dot is not valid UTF-8, so this path shows that the bytes are
  // copied unchanged.
  file.path = "src/caf\xe9.py";
  file.language = "python";
  file.detected_via = "shebang";
  file.blake3 = std::string(64, 'b');
  file.size_bytes = 1234;
  file.lines = 56;
  file.parse_status = "error";
  const FileFields ff = copy_file_record(file);
  EXPECT_EQ(ff.id, 5u);
  EXPECT_EQ(ff.path, file.path);
  EXPECT_EQ(ff.language, "python");
  EXPECT_EQ(ff.detected_via, "shebang");
  EXPECT_EQ(ff.blake3, file.blake3);
  EXPECT_EQ(ff.size_bytes, 1234u);
  EXPECT_EQ(ff.lines, 56u);
  EXPECT_EQ(ff.parse_status, "error");

  RunMetrics m;
  m.files_discovered = 1;
  m.files_analyzed = 2;
  m.files_skipped = 3;
  m.files_errored = 4;
  m.callables = 5;
  m.edges = 6;
  // The value 7 is left out of this run because cross_file_edges is not read from m; it comes in
  // as the second argument of copy_metrics_record.
  m.unresolved_calls = 8;
  m.stdlib_calls = 9;
  m.external_calls = 10;
  m.bytes_processed = 11;
  m.wall_ms = 12.5;
  const MetricsFields c = copy_metrics_record(m, 7);
  // The order here must follow the numbers assigned above, as slot i has to hold i + 1:
  // cross_file_edges sits at index 6 and must be 7.
  const std::uint64_t got[] = {c.files_discovered, c.files_analyzed, c.files_skipped, c.files_errored,
                               c.callables,        c.edges,          c.cross_file_edges, c.unresolved_calls,
                               c.stdlib_calls,     c.external_calls, c.bytes_processed};
  for (std::size_t i = 0; i < std::size(got); ++i) EXPECT_EQ(got[i], i + 1) << "counter " << i;
  // 12.5 has an exact binary form, so comparing doubles for equality is sound here.
  EXPECT_EQ(c.wall_ms, 12.5);
}

}  // namespace
}  // namespace qov::py
