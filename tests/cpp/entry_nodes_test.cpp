// The framework entry nodes and root marks the driver makes from the framework pass's
// entries.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/entry_nodes.hpp"
#include "framework_fixture.hpp"

namespace qov {
namespace {

using fw_fixture::World;

// The node flag decides what an entry becomes: true gives an entry callable and an edge to the
// handler, false only a root mark. The entry kind is fixed, which is why the expected names all
// contain network.
EntryMatch entry(std::string rule_id, std::string detail, std::string handler, CallableId callable, bool node,
                 std::uint32_t line = 3) {
  EntryMatch m;
  m.rule_id = std::move(rule_id);
  m.detail = std::move(detail);
  m.handler = std::move(handler);
  m.evidence = "@evidence";
  m.callable = callable;
  m.line = line;
  m.node = node;
  m.match_kind = MatchKind::Registrar;
  m.entry_kind = EntryKind::Network;
  return m;
}

TEST(EntryNodes, OneCallablePerDisplayNameOneEdgePerEntry) {
  World w;
  const FileId f = w.add_file("app.js", "javascript");
  const CallableId a = w.add(f, {.qualified_name = "a"});
  const CallableId b = w.add(f, {.qualified_name = "b"});
  const std::vector<EntryMatch> entries = {
      entry("express", "get(\"/\")", "a", a, true, 4),
      entry("express", "get(\"/\")", "b", b, true, 9),      // same name: same entry callable
      entry("express", "", "mod::b", b, true),              // no detail: the handler's name
      entry("rails", "", "c", CallableId{777}, true),       // a handler outside the graph
      entry("react", "", "a", a, false),                    // only a root mark
  };
  StableIdAllocator ids;
  // New callables are appended after the real handlers, so this is the position of the first
  // synthesized one.
  const std::size_t before = w.graph.callables.size();
  synthesize_entry_nodes(w.graph, entries, ids);

  ASSERT_EQ(w.graph.files.size(), 2u);
  const FileRecord& pseudo = w.graph.files.at_position(1).second;
  EXPECT_EQ(pseudo.path, "<framework-entry>");
  EXPECT_EQ(pseudo.language, "framework-entry");
  EXPECT_EQ(pseudo.parse_status, "synthetic");
  // The id follows from the text it is drawn for, so a second allocator with nothing in use yields
  // the same one.
  StableIdAllocator fresh;
  EXPECT_EQ(pseudo.id, file_stable_id(fresh, "<framework-entry>"));

  std::vector<std::string> names;
  for (std::size_t i = before; i < w.graph.callables.size(); ++i) {
    names.push_back(w.graph.callables.at_position(i).second.qualified_name);
  }
  // A name joins the pseudo-path, entry kind, rule and detail, with the handler's name in place of
  // an empty detail. Five entries give three callables: the first two share one, and react makes
  // none.
  EXPECT_EQ(names, (std::vector<std::string>{"<framework-entry>::network::express::get(\"/\")",
                                             "<framework-entry>::network::express::mod::b",
                                             "<framework-entry>::network::rails::c"}));
  const CallableNode& first = w.graph.callables.at_position(before).second;
  EXPECT_EQ(first.simple_name, "get(\"/\")");
  EXPECT_EQ(first.language, "javascript");
  EXPECT_EQ(first.kind, CallableKind::Function);
  EXPECT_EQ(first.file, pseudo.id);
  EXPECT_EQ(first.attributes, (std::vector<std::string>{"framework-entry", "@evidence"}));
  EXPECT_TRUE(first.synthetic);
  EXPECT_EQ(first.framework_entry, EntryKind::Network);
  EXPECT_EQ(first.start_line, 0u);
  EXPECT_EQ(first.id, callable_stable_id(fresh, "javascript", "<framework-entry>", "", first.qualified_name, ""));
  // The qualified name keeps mod::b whole, but the simple name is its last segment.
  EXPECT_EQ(w.graph.callables.at_position(before + 1).second.simple_name, "b");
  // The language is taken from the handler's callable; 777 is not in the graph, so it stays empty.
  EXPECT_EQ(w.graph.callables.at_position(before + 2).second.language, "");

  // Four entries with node set give four edges, in entry order. The edge to 777 is made although
  // no such callable exists, so an edge's dst may be missing from the graph.
  ASSERT_EQ(w.graph.edges.size(), 4u);
  EXPECT_EQ(w.graph.edges[0].src, first.id);
  EXPECT_EQ(w.graph.edges[1].src, first.id);
  EXPECT_EQ(w.graph.edges[1].dst, b);
  EXPECT_EQ(w.graph.edges[3].dst, CallableId{777});
  const CallEdge& e = w.graph.edges[1];
  EXPECT_EQ(e.site_line, 9u);
  EXPECT_EQ(e.site_byte, 0u);
  EXPECT_EQ(e.confidence, Confidence::Low);
  EXPECT_EQ(e.weight, 1u);
  EXPECT_EQ(e.resolver, "framework-entry");
  EXPECT_EQ(e.via, (Via{ViaKind::FrameworkEntry, "express"}));

  // A mark names the rule id and the match kind joined by a colon, and points at the handler
  // itself.
  EXPECT_EQ(framework_root_marks(entries), (std::vector<FrameworkRuleMatch>{{"react:registrar", a}}));
}

TEST(EntryNodes, RootMarksOnlyMakeNoPseudoFile) {
  World w;
  const CallableId a = w.add(w.add_file("a.py", "python"), {.qualified_name = "a.f"});
  EntryMatch m = entry("py-unittest", "", "a.f", a, false);
  m.match_kind = MatchKind::BaseType;
  StableIdAllocator ids;
  // The pseudo-file is made only once an entry with node set needs it, so root marks alone leave
  // the graph as it was.
  synthesize_entry_nodes(w.graph, std::vector<EntryMatch>{m}, ids);
  EXPECT_EQ(w.graph.files.size(), 1u);
  EXPECT_EQ(w.graph.callables.size(), 1u);
  EXPECT_TRUE(w.graph.edges.empty());
  EXPECT_EQ(framework_root_marks(std::vector<EntryMatch>{m}),
            (std::vector<FrameworkRuleMatch>{{"py-unittest:base-type", a}}));
}

}  // namespace
}  // namespace qov
