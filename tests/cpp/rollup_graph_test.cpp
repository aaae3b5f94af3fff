// Building a rolled-up graph: groups, group nodes and files, group edges, id sets.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/error.hpp"
#include "driver/rollup_graph.hpp"
#include "driver/stable_ids.hpp"
#include "format_fixture.hpp"

namespace qov {
namespace {

using format_fixture::callable;
using format_fixture::edge;
using format_fixture::file;

// The levels differ in how a callable gets its group key. At the module level "a::A::m" falls
// under "a", the language level uses the language text itself, and at the type level "b::f" falls
// under "b".
const RollupLevel kModule{RollupLevelKind::Module, 0};
const RollupLevel kLanguage{RollupLevelKind::Language, 0};
const RollupLevel kType{RollupLevelKind::Type, 0};

// Joins the parts with a NUL byte between them, giving the key text from which the tests recompute
// expected ids. The separator keeps part boundaries distinct: "ab", "c" and "a", "bc" give
// different keys.
std::string nul_key(std::initializer_list<std::string_view> parts) {
  std::string out;
  for (auto p : parts) {
    // The NUL is pushed as a single character because appending it as a C string would add
    // nothing.
    if (!out.empty()) out.push_back('\0');
    out.append(p);
  }
  return out;
}

// Searches by qualified name, since the ids of group nodes are derived values that are awkward to
// write in a test. The result refers into the graph, so the graph must outlive it.
const CallableNode& node_named(const Graph& g, std::string_view name) {
  for (const auto& [id, node] : g.callables) {
    if (node.qualified_name == name) return node;
  }
  // Records the failure without stopping the test. A reference still has to be returned, so the
  // first node stands in, which needs a graph with at least one node.
  ADD_FAILURE() << "no node " << name;
  return g.callables.at_position(0).second;
}

// At the module level: group a (two methods of a::A, in a rust and a go file), group b
// (b::f and b::g of b.rs), group c (c::h alone), and a lone framework entry.
Graph make_graph() {
  Graph g = graph_new();
  insert_file(g, file(FileId{10}, "a.rs", "rust", 1, 0));
  insert_file(g, file(FileId{11}, "a2.go", "go", 1, 0));
  insert_file(g, file(FileId{12}, "b.rs", "rust", 1, 0));
  // No callable lives in this file, so it must be absent from the rolled-up graph.
  insert_file(g, file(FileId{13}, "unused.rs", "rust", 1, 0));
  CallableNode a1 = callable(CallableId{1}, "a::A::m", "m", CallableKind::Method, "rust", FileId{10}, 1);
  CallableNode a2 = callable(CallableId{2}, "a::A::n", "n", CallableKind::Method, "go", FileId{11}, 1);
  CallableNode b1 = callable(CallableId{3}, "b::f", "f", CallableKind::Function, "rust", FileId{12}, 1);
  CallableNode b2 = callable(CallableId{4}, "b::g", "g", CallableKind::Function, "rust", FileId{12}, 5);
  CallableNode c1 = callable(CallableId{5}, "c::h", "h", CallableKind::Function, "rust", FileId{12}, 9);
  CallableNode e1 = callable(CallableId{6}, "web::get::x::y", "y", CallableKind::Function, "rust", FileId{12}, 12);
  // Both members of a are marked unreferenced but only one of b's is, so a gets a band and b gets
  // none.
  a1.unreferenced = Confidence::High;
  a2.unreferenced = Confidence::Low;
  b1.unreferenced = Confidence::Medium;
  e1.framework_entry = EntryKind::Network;
  for (auto* n : {&a1, &a2, &b1, &b2, &c1, &e1}) insert_callable(g, *n);
  using V = ViaKind;
  // The list covers each way an edge can end up: kept inside a group, merged with another, held
  // apart by kind or family, or dropped because its target does not exist.
  g.edges = {
      edge(CallableId{1}, CallableId{2}, V::Direct, "intra-file", 1, Confidence::High, {}, 2),  // inside a
      edge(CallableId{1}, CallableId{1}, V::Direct, "intra-file", 2),                            // self-call
      edge(CallableId{1}, CallableId{3}, V::Direct, "cross-file:imports", 3, Confidence::Low),
      edge(CallableId{2}, CallableId{4}, V::Dynamic, "dispatch:fanout", 4, Confidence::Medium),
      edge(CallableId{2}, CallableId{3}, V::Direct, "cross-file:imports", 5, Confidence::High),
      edge(CallableId{3}, CallableId{5}, V::Ffi, "ffi-linker", 6, Confidence::High, "c"),
      edge(CallableId{3}, CallableId{5}, V::Ffi, "ffi-linker", 7, Confidence::High, "kv"),
      edge(CallableId{6}, CallableId{1}, V::FrameworkEntry, "framework-entry", 8, Confidence::High, "http"),
      edge(CallableId{3}, CallableId{999}, V::Direct, "intra-file", 9),  // dangling: skipped
  };
  // The unresolved call and the audit record must not reach the rolled-up graph, while the metrics
  // must be carried over.
  g.unresolved.push_back(format_fixture::unresolved_call(CallableId{1}, FileId{10}, 1, "x", {}));
  g.file_audits.push_back(AuditFileRecord{});
  g.metrics.callables = 6;
  return g;
}

TEST(RollupGraph, GroupsNodesFilesAndEdges) {
  const Graph g = make_graph();
  // Collects the ids in use, for callables and for files. It is passed to both builds below, so
  // that the second one cannot repeat an id of the first.
  RollupIdSets ids;
  const Graph r = build_rollup_graph(g, kModule, ids, {});

  ASSERT_EQ(r.callables.size(), 4u);
  std::vector<std::string> names;
  for (const auto& [id, n] : r.callables) names.push_back(n.qualified_name);
  EXPECT_EQ(names, (std::vector<std::string>{"a", "b", "c", "web::get::x::y"}));

  const CallableNode& a = node_named(r, "a");
  // The set starts empty, so the group gets the first candidate for its key, attempt 0.
  EXPECT_EQ(a.id.value, stable_id_candidate(nul_key({"rollup", "module", "a"}), 0));
  EXPECT_EQ(a.kind, CallableKind::Group);
  EXPECT_TRUE(a.synthetic);
  EXPECT_EQ(a.language, "mixed");
  EXPECT_EQ(a.unreferenced, Confidence::Low) << "every member unreferenced: the weakest band";
  EXPECT_EQ(a.start_line, 0u);
  EXPECT_FALSE(a.framework_entry);
  ASSERT_TRUE(a.rollup);
  // Two members in two files and two languages. The 3 is the weight of the calls that stay inside
  // the group, 2 for the call from m to n plus 1 for the self-call; the last 2 counts the
  // unreferenced members.
  EXPECT_EQ(*a.rollup, (RollupMeta{"module", 2, 2, {"go", "rust"}, 3, 2}));

  // Members in two files: one synthesized file record named by the key.
  const FileRecord* af = r.files.find(a.file);
  ASSERT_NE(af, nullptr);
  // The id is drawn from a key with the level in angle brackets, while the path of the record is
  // just the group key.
  EXPECT_EQ(a.file.value, stable_id_candidate(nul_key({"file", "<rollup:module>/a"}), 0));
  EXPECT_EQ(af->path, "a");
  EXPECT_EQ(af->language, "mixed");
  EXPECT_EQ(af->detected_via, "rollup:module");
  EXPECT_EQ(af->blake3, std::string(64, '0'));
  EXPECT_EQ(af->parse_status, "synthetic");

  // One file: that file's own record, copied once for b and c.
  const CallableNode& b = node_named(r, "b");
  EXPECT_EQ(b.file, FileId{12});
  EXPECT_EQ(b.language, "rust");
  EXPECT_FALSE(b.unreferenced) << "one member is referenced";
  // No call stays inside b, hence the 0, and one of its two members is unreferenced.
  EXPECT_EQ(*b.rollup, (RollupMeta{"module", 2, 1, {"rust"}, 0, 1}));
  const CallableNode& c = node_named(r, "c");
  EXPECT_NE(c.id, CallableId{5}) << "a lone callable that is no entry still becomes a group node";
  EXPECT_EQ(c.rollup->members, 1u);
  EXPECT_EQ(c.file, FileId{12});

  // The lone framework entry is copied unchanged.
  EXPECT_EQ(node_named(r, "web::get::x::y"), *g.callables.find(CallableId{6}));
  EXPECT_TRUE(ids.callables.count(6)) << "a kept entry's id joins the id set";

  std::vector<std::string> paths;
  for (const auto& [id, f] : r.files) paths.push_back(f.path);
  // Groups b and c and the lone entry all point to b.rs, yet it is listed once. The two source
  // files of group a are replaced by its synthesized record.
  EXPECT_EQ(paths, (std::vector<std::string>{"a", "b.rs"}));

  // Group edges in order of first appearance, per (source, target, via with family).
  struct Want {
    std::string src, dst;
    ViaKind kind;
    std::string family;
    std::uint32_t weight;
    Confidence confidence;
  };
  // The two direct calls from a to b, Low and High, merge into weight 2 with the stronger
  // confidence. The dynamic call between the same groups stays separate, and so do the two foreign
  // calls, whose families differ.
  const Want want[] = {
      {"a", "b", ViaKind::Direct, "", 2, Confidence::High},
      {"a", "b", ViaKind::Dynamic, "", 1, Confidence::Medium},
      {"b", "c", ViaKind::Ffi, "c", 1, Confidence::High},
      {"b", "c", ViaKind::Ffi, "kv", 1, Confidence::High},
      {"web::get::x::y", "a", ViaKind::FrameworkEntry, "http", 1, Confidence::High},
  };
  ASSERT_EQ(r.edges.size(), std::size(want));
  for (std::size_t i = 0; i < std::size(want); ++i) {
    const CallEdge& e = r.edges[i];
    // Both ends must be found among the new nodes, so an edge that still carried a member's old id
    // would fail here.
    EXPECT_EQ(r.callables.find(e.src)->qualified_name, want[i].src) << i;
    EXPECT_EQ(r.callables.find(e.dst)->qualified_name, want[i].dst) << i;
    EXPECT_EQ(e.via, (Via{want[i].kind, want[i].family})) << i;
    EXPECT_EQ(e.weight, want[i].weight) << i;
    EXPECT_EQ(e.confidence, want[i].confidence) << i;
    EXPECT_EQ(e.resolver, "rollup");
    // A group edge can stand for several calls, so it has no single call line.
    EXPECT_EQ(e.site_line, 0u);
  }
  EXPECT_TRUE(r.unresolved.empty() && r.file_audits.empty());
  EXPECT_EQ(r.metrics.callables, 6u);

  // A second build of the same step draws new ids.
  const Graph again = build_rollup_graph(g, kModule, ids, {});
  EXPECT_NE(node_named(again, "a").id, a.id);
  EXPECT_NE(node_named(again, "a").file, a.file);
}

TEST(RollupGraph, EdgeCases) {
  RollupIdSets ids;
  // The edge count is set to 5 in a graph without edges, which shows that metrics are copied and
  // not counted again.
  const Graph empty = build_rollup_graph([] {
    Graph g = graph_new();
    g.metrics.edges = 5;
    return g;
  }(), kLanguage, ids, {});
  EXPECT_TRUE(empty.callables.empty() && empty.files.empty() && empty.edges.empty());
  EXPECT_EQ(empty.metrics.edges, 5u);

  // A level left at its default is no valid grouping and must be refused with an exception.
  EXPECT_THROW(build_rollup_graph(make_graph(), RollupLevel{}, ids, {}), InvariantViolation);

  // Two entries sharing their first three pieces form one group node.
  Graph g = graph_new();
  insert_file(g, file(FileId{1}, "x.rs", "rust", 1, 0));
  // The names differ only in their fourth piece, h1 and h2, so both entries get the key
  // "web::get::x". An entry is copied unchanged only when it is alone in its group.
  for (std::uint64_t i = 1; i <= 2; ++i) {
    CallableNode n = callable(CallableId{i}, "web::get::x::h" + std::to_string(i), "h", CallableKind::Function, "rust",
                              FileId{1}, 1);
    n.framework_entry = EntryKind::Network;
    insert_callable(g, n);
  }
  const Graph two = build_rollup_graph(g, kType, ids, {});
  ASSERT_EQ(two.callables.size(), 1u);
  const CallableNode& group = two.callables.at_position(0).second;
  EXPECT_EQ(group.qualified_name, "web::get::x");
  EXPECT_EQ(group.simple_name, "x");
  // The group keeps the entry kind that its members share.
  EXPECT_EQ(group.framework_entry, EntryKind::Network);
  EXPECT_EQ(group.rollup->members, 2u);
}

TEST(RollupGraph, SimpleNames) {
  // The simple name is what follows the last "/" or "::", or the whole key if neither occurs. The
  // keys "." and "" both give an empty name.
  const std::pair<const char*, const char*> cases[] = {{"src/a", "a"}, {".", ""}, {"a::b", "b"}, {"x", "x"}, {"", ""}};
  for (const auto& [key, simple] : cases) {
    Graph g = graph_new();
    // Grouping by language lets the test feed any text in as the group key. No file record is
    // inserted, so the build also has to cope with a file id that it cannot find.
    insert_callable(g, callable(CallableId{1}, "f", "f", CallableKind::Function, key, FileId{1}, 1));
    RollupIdSets ids;
    const Graph r = build_rollup_graph(g, kLanguage, ids, {});
    EXPECT_EQ(r.callables.at_position(0).second.simple_name, simple) << key;
  }
}

TEST(RollupGraph, AKeptEntryIdIsNeverDrawnForAGroup) {
  // The entry carries exactly the id the group "b" would draw first; the group must take
  // another, even though the entry comes after it.
  const std::uint64_t wanted = stable_id_candidate(nul_key({"rollup", "type", "b"}), 0);
  // The member of group b goes in before the entry. Drawing ids in one pass over the callables
  // would hand out the wanted id too early, so the ids of kept entries have to be reserved first.
  Graph g = graph_new();
  insert_file(g, file(FileId{1}, "x.rs", "rust", 1, 0));
  insert_callable(g, callable(CallableId{1}, "b::f", "f", CallableKind::Function, "rust", FileId{1}, 1));
  CallableNode entry = callable(CallableId{wanted}, "web::e", "e", CallableKind::Function, "rust", FileId{1}, 2);
  entry.framework_entry = EntryKind::Cli;
  insert_callable(g, entry);
  RollupIdSets ids;
  const Graph r = build_rollup_graph(g, kType, ids, {});
  ASSERT_EQ(r.callables.size(), 2u);
  EXPECT_NE(r.callables.at_position(0).second.id.value, wanted);
  // The entry keeps its own id, so it is the group that gives way.
  EXPECT_EQ(r.callables.at_position(1).first.value, wanted);
}

}  // namespace
}  // namespace qov
