/*
 * Checks how library calls in the audit records become synthetic exit callables, held by one
 * pseudo-file for external calls and one for stdlib calls, with an edge from each known caller.
 * The fixture builds a small graph and its audit records anew for each run, because the synthesis
 * changes the graph and draws ids from the allocator. Order matters throughout: files and
 * callables are checked by their position in the graph, and edges by their index.
 */
#include <gtest/gtest.h>

#include "driver/exit_nodes.hpp"
#include "post_steps_fixture.hpp"

namespace qov {
namespace {

using namespace post_steps;

// Two Python files and one Rust file with library calls; file 9 is not in the graph.
struct ExitFixture {
  Graph graph = graph_new();
  StableIdAllocator ids;
  std::vector<AuditFileRecord> audits;

  ExitFixture() {
    insert_file(graph, file(1, "python", "a.py"));
    insert_file(graph, file(2, "python", "b.py"));
    insert_file(graph, file(3, "rust", "c.rs"));
    // The real files' ids are marked as used first, so that an id drawn for a pseudo-file cannot
    // collide with one of them.
    for (std::uint64_t id : {1, 2, 3}) ids.used_file_ids.insert(id);
    audits = {audit(1), audit(2), audit(3), audit(9)};
    // The arguments are file, byte, name, caller and an optional hint. The second fetch has no
    // caller and so yields no edge.
    audits[0].external_calls = {call(1, 10, "fetch", 11), call(1, 12, "fetch", std::nullopt)};
    audits[0].stdlib_calls = {call(1, 20, "join", 11, "path"), call(1, 30, "join", 11)};
    audits[1].stdlib_calls = {call(2, 40, "join", 21, "path")};
    audits[2].stdlib_calls = {call(3, 50, "join", 31, "path")};
    audits[3].external_calls = {call(9, 60, "np.array", 91)};
  }

  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& [id, c] : graph.callables) out.push_back(c.qualified_name + " [" + c.language + "]");
    return out;
  }
  // Targets are looked up and dereferenced, so each edge must point at a callable in the graph.
  // Callers are printed as bare ids because the fixture does not insert them.
  std::vector<std::string> edge_list() const {
    std::vector<std::string> out;
    for (const auto& e : graph.edges) {
      out.push_back(std::to_string(e.src.value) + "->" + graph.callables.find(e.dst)->qualified_name + "@" +
                    std::to_string(e.site_byte) + " " + std::string(text_of(e.via.kind)));
    }
    return out;
  }
};

TEST(ExitNodes, NamesOrderAndSharing) {
  ExitFixture f;
  synthesize_exit_nodes(f.graph, f.audits, true, true, f.ids);
  // One callable per (language, hint, name, kind), in the order first met; a hint gives its
  // own callable, a second language gives its own, a file outside the graph gives "".
  EXPECT_EQ(f.names(), (std::vector<std::string>{"<external>::fetch [python]", "<stdlib>::path::join [python]",
                                                 "<stdlib>::join [python]", "<stdlib>::path::join [rust]",
                                                 "<external>::np.array []"}));
  // File by file; external before stdlib within a file; records without a caller get nothing.
  EXPECT_EQ(f.edge_list(), (std::vector<std::string>{
                               "11-><external>::fetch@10 external", "11-><stdlib>::path::join@20 stdlib",
                               "11-><stdlib>::join@30 stdlib", "21-><stdlib>::path::join@40 stdlib",
                               "31-><stdlib>::path::join@50 stdlib", "91-><external>::np.array@60 external"}));
  EXPECT_EQ(f.graph.edges[1].dst, f.graph.edges[3].dst) << "two files of one language share one exit callable";
  EXPECT_NE(f.graph.edges[3].dst, f.graph.edges[4].dst) << "another language gets its own";
  for (const auto& e : f.graph.edges) {
    EXPECT_EQ(e.confidence, Confidence::Low);
    EXPECT_EQ(e.resolver, "exit-node");
    EXPECT_EQ(e.weight, 1u);
    EXPECT_EQ(e.site_line, e.site_byte / 10 + 1);
  }
}

TEST(ExitNodes, RecordsOfTheSynthesizedNodesAndFiles) {
  ExitFixture f;
  synthesize_exit_nodes(f.graph, f.audits, true, true, f.ids);
  ASSERT_EQ(f.graph.files.size(), 5u);
  // Positions 0 to 2 are the real files, and the pseudo-files follow, external before stdlib.
  // Audit 9 names a file outside the graph, and no file record is added for it.
  const FileRecord& external = f.graph.files.at_position(3).second;
  const FileRecord& stdlib = f.graph.files.at_position(4).second;
  EXPECT_EQ(external.path, "<external>");
  EXPECT_EQ(external.language, "external");
  EXPECT_EQ(external.parse_status, "synthetic");
  EXPECT_EQ(stdlib.path, "<stdlib>");
  EXPECT_EQ(stdlib.language, "stdlib");

  // The draws are replayed with the same ids in use and in the same order, so the expected ids
  // come out equal.
  StableIdAllocator fresh;
  for (std::uint64_t id : {1, 2, 3}) fresh.used_file_ids.insert(id);
  EXPECT_EQ(external.id, file_stable_id(fresh, "<external>"));
  EXPECT_EQ(stdlib.id, file_stable_id(fresh, "<stdlib>"));

  const CallableNode& join = f.graph.callables.at_position(1).second;
  // The language goes into the id, which keeps the Python and Rust path::join apart despite their
  // equal names.
  EXPECT_EQ(join.id, callable_stable_id(fresh, "python", "<stdlib>", "", "<stdlib>::path::join", ""));
  EXPECT_EQ(join.simple_name, "join");
  EXPECT_EQ(join.file, stdlib.id);
  EXPECT_EQ(join.kind, CallableKind::Function);
  EXPECT_EQ(join.attributes, std::vector<std::string>{"stdlib"});
  EXPECT_TRUE(join.synthetic);
  EXPECT_EQ(join.start_line, 0u);
  EXPECT_EQ(join.vis, Visibility::Unknown);
  const CallableNode& np = f.graph.callables.at_position(4).second;
  EXPECT_EQ(np.simple_name, "np.array") << "the whole called name";
  EXPECT_EQ(np.attributes, std::vector<std::string>{"external"});
  EXPECT_EQ(f.ids.used_callable_ids.size(), 5u) << "ids drawn against the run's set";
}

TEST(ExitNodes, OptionsChooseTheKinds) {
  {
    ExitFixture f;
    synthesize_exit_nodes(f.graph, f.audits, false, false, f.ids);
    EXPECT_EQ(f.graph.files.size(), 3u);
    EXPECT_TRUE(f.graph.callables.empty());
    EXPECT_TRUE(f.graph.edges.empty());
  }
  {
    ExitFixture f;
    synthesize_exit_nodes(f.graph, f.audits, false, true, f.ids);
    EXPECT_EQ(f.graph.files.size(), 4u);
    EXPECT_EQ(f.graph.files.at_position(f.graph.files.size() - 1).second.path, "<stdlib>");
    for (const auto& e : f.graph.edges) EXPECT_EQ(e.via.kind, ViaKind::Stdlib);
    // These are the stdlib calls at bytes 20, 30, 40 and 50.
    EXPECT_EQ(f.graph.edges.size(), 4u);
  }
  {
    // A kind whose records all lack a caller makes no pseudo-file.
    ExitFixture f;
    for (auto& a : f.audits) {
      for (auto& c : a.stdlib_calls) c.src.reset();
    }
    synthesize_exit_nodes(f.graph, f.audits, true, true, f.ids);
    for (const auto& [id, file] : f.graph.files) EXPECT_NE(file.path, "<stdlib>");
    // What remains is the external fetch at byte 10 and np.array at byte 60.
    EXPECT_EQ(f.graph.edges.size(), 2u);
  }
}

}  // namespace
}  // namespace qov
