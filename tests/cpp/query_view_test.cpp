// The exclusion view and the two graph copies it and the filter view end with.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "driver/graph_copy.hpp"
#include "driver/query_view.hpp"
#include "format_fixture.hpp"

namespace qov {
namespace {

using format_fixture::callable;
using format_fixture::edge;
using format_fixture::file;

// Checks what remains of a graph after a full copy, an extraction by id and an exclusion by name
// pattern. Each test starts from a fresh make_graph, and names_of and paths_of reduce a result to
// lists that are compared in order. The GraphCopy test calls copy_graph and extract_subgraph
// directly, while the QueryView tests go through apply_query_view, whose result holds either a
// Graph or an error text.
constexpr FileId kA{100}, kB{101}, kEmpty{102}, kNoRecord{103};

// Three files (one without callables) and a callable whose file has no record.
Graph make_graph() {
  Graph g = graph_new();
  insert_file(g, file(kA, "a.py", "python", 10, 0.0));
  insert_file(g, file(kEmpty, "empty.py", "python", 1, 0.0));
  insert_file(g, file(kB, "b.py", "python", 10, 0.0));
  const char* names[] = {"pkg.test_utils.make", "pkg.Test.run", "pkg.core.run", "lib::glob_thing"};
  const FileId files[] = {kA, kB, kB, kNoRecord};
  // Ids run from 1 to 4 in the order of names: 1 is in a.py, 2 and 3 are in b.py, and 4 points to
  // kNoRecord, which is never inserted.
  for (std::uint64_t i = 0; i < 4; ++i) {
    insert_callable(g, callable(CallableId{i + 1}, names[i], "x", CallableKind::Function, "python", files[i], 1));
  }
  // The edge 3 to 1 is the one that crosses files; 2 to 3 occurs twice with different resolvers, 3
  // calls itself, and 4 has no edges.
  g.edges.push_back(edge(CallableId{3}, CallableId{1}, ViaKind::Direct, "intra-file", 1));
  g.edges.push_back(edge(CallableId{2}, CallableId{3}, ViaKind::Direct, "intra-file", 2));
  g.edges.push_back(edge(CallableId{2}, CallableId{3}, ViaKind::Dynamic, "dispatch:fanout", 3));
  g.edges.push_back(edge(CallableId{3}, CallableId{3}, ViaKind::Direct, "intra-file", 4));
  g.unresolved.push_back(format_fixture::unresolved_call(CallableId{1}, kA, 1, "x", {}));
  g.file_audits.push_back(AuditFileRecord{});
  // Deliberately unlike the four real edges, so a test can tell metrics that were carried over
  // from metrics that were counted again.
  g.metrics.edges = 77;
  return g;
}

std::vector<std::string> names_of(const Graph& g) {
  std::vector<std::string> out;
  for (const auto& [id, node] : g.callables) out.push_back(node.qualified_name);
  return out;
}

std::vector<std::string> paths_of(const Graph& g) {
  std::vector<std::string> out;
  for (const auto& [id, f] : g.files) out.push_back(f.path);
  return out;
}

TEST(GraphCopy, CopyAndExtract) {
  const Graph g = make_graph();
  const Graph copy = copy_graph(g);
  EXPECT_EQ(names_of(copy), names_of(g));
  EXPECT_EQ(paths_of(copy), paths_of(g));
  EXPECT_EQ(copy.edges, g.edges);
  EXPECT_EQ(copy.unresolved, g.unresolved);
  EXPECT_EQ(copy.file_audits, g.file_audits);

  // Naming every id still doesn't make a full copy: files come in through their kept callables,
  // and unresolved calls and file audits are left out.
  const Graph all = extract_subgraph(g, {CallableId{1}, CallableId{2}, CallableId{3}, CallableId{4}});
  EXPECT_EQ(names_of(all), names_of(g));
  EXPECT_EQ(paths_of(all), (std::vector<std::string>{"a.py", "b.py"})) << "a file without callables is left out";
  EXPECT_EQ(all.edges, g.edges);
  EXPECT_TRUE(all.unresolved.empty() && all.file_audits.empty());
  EXPECT_EQ(all.metrics.edges, 77u);

  // Two kept callables of one file give one copy of it; the self-call and both parallel
  // edges survive; an unknown id is ignored.
  const Graph two = extract_subgraph(g, {CallableId{2}, CallableId{3}, CallableId{12345}});
  EXPECT_EQ(paths_of(two), (std::vector<std::string>{"b.py"}));
  // An edge needs both ends kept. Without callable 1 the edge 3 to 1 goes, and the other three
  // keep their order.
  ASSERT_EQ(two.edges.size(), 3u);
  EXPECT_EQ(two.edges[0].resolver, "intra-file");
  EXPECT_EQ(two.edges[1].resolver, "dispatch:fanout");
  EXPECT_EQ(two.edges[2].src, two.edges[2].dst);

  // An empty id set means keep nothing, unlike empty pattern lists in apply_query_view, which mean
  // drop nothing.
  const Graph none = extract_subgraph(g, {});
  EXPECT_TRUE(none.callables.empty() && none.files.empty() && none.edges.empty());
  EXPECT_EQ(none.metrics.edges, 77u);

  // A missing file record doesn't cost the callable its place; the result just has no files.
  const Graph orphan = extract_subgraph(g, {CallableId{4}});
  EXPECT_EQ(names_of(orphan), (std::vector<std::string>{"lib::glob_thing"}));
  EXPECT_TRUE(orphan.files.empty());
}

TEST(QueryView, DropsByPartialGlobAndRegex) {
  const Graph g = make_graph();
  struct Case {
    const char* title;
    std::vector<std::string> partial, glob, regex;
    std::vector<std::string> kept;
  };
  // A callable goes if a pattern of any list matches its qualified name. In the last case "utils"
  // drops the first name, "*Test*" the second and "^lib" the fourth, which leaves pkg.core.run.
  const Case cases[] = {
      {"case-sensitive partial", {"test"}, {}, {}, {"pkg.Test.run", "pkg.core.run", "lib::glob_thing"}},
      {"empty partial drops all", {""}, {}, {}, {}},
      {"glob covers the whole name", {}, {"*.run"}, {}, {"pkg.test_utils.make", "lib::glob_thing"}},
      {"glob without a star", {}, {"run"}, {}, {"pkg.test_utils.make", "pkg.Test.run", "pkg.core.run",
                                              "lib::glob_thing"}},
      {"glob: is part of the glob", {}, {"glob:*"}, {}, {"pkg.test_utils.make", "pkg.Test.run", "pkg.core.run",
                                                       "lib::glob_thing"}},
      {"regex anywhere", {}, {}, {"core|lib"}, {"pkg.test_utils.make", "pkg.Test.run"}},
      {"all three", {"utils"}, {"*Test*"}, {"^lib"}, {"pkg.core.run"}},
  };
  for (const Case& c : cases) {
    auto r = apply_query_view(g, c.partial, c.glob, c.regex);
    // The type is asserted first because std::get throws when the result holds an error text.
    ASSERT_TRUE(std::holds_alternative<Graph>(r)) << c.title;
    const Graph& out = std::get<Graph>(r);
    EXPECT_EQ(names_of(out), c.kept) << c.title;
    EXPECT_TRUE(out.unresolved.empty() && out.file_audits.empty()) << c.title;
    EXPECT_EQ(out.metrics.edges, 77u) << c.title;
  }

  // Dropping the only callable of a.py drops the file and the edge into it.
  auto r = apply_query_view(g, std::vector<std::string>{"make"}, {}, {});
  // out refers into r, so r has to stay alive and unchanged while out is read.
  const Graph& out = std::get<Graph>(r);
  EXPECT_EQ(paths_of(out), (std::vector<std::string>{"b.py"}));
  EXPECT_EQ(out.edges.size(), 3u);

  // Nothing asked: a complete copy, unresolved calls and file audits included.
  auto same = apply_query_view(g, {}, {}, {});
  EXPECT_EQ(std::get<Graph>(same).unresolved.size(), 1u);
  EXPECT_EQ(std::get<Graph>(same).file_audits.size(), 1u);
  // The third file is empty.py, which an extraction of all ids would have lost, so this tells a
  // true copy from an extraction.
  EXPECT_EQ(paths_of(std::get<Graph>(same)).size(), 3u);
}

TEST(QueryView, ReportsTheGlobErrorFirst) {
  const Graph g = make_graph();
  // Both patterns are invalid, yet one message comes back, and it is the glob's.
  auto both = apply_query_view(g, {}, std::vector<std::string>{"a***"}, std::vector<std::string>{"("});
  ASSERT_TRUE(std::holds_alternative<std::string>(both));
  EXPECT_EQ(std::get<std::string>(both),
            "--exclude-glob: invalid glob pattern 'a***': Pattern syntax error near position 1: wildcards are either "
            "regular `*` or recursive `**`");
  // The valid "x" comes first, so the message must name the pattern that failed and not simply the
  // first in the list.
  auto regex = apply_query_view(g, {}, {}, std::vector<std::string>{"x", "(?=y)"});
  ASSERT_TRUE(std::holds_alternative<std::string>(regex));
  EXPECT_EQ(std::get<std::string>(regex),
            "--exclude-regex: invalid regex pattern '(?=y)': look-around, including look-ahead and look-behind, is not "
            "supported");
}

}  // namespace
}  // namespace qov
