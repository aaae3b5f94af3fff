// DOT, GraphML and Mermaid: escaping, edge bundles and their labels, call-site locations,
// and the lines each writer adds for particular graphs.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "format/bundles.hpp"
#include "format/dot.hpp"
#include "format/graphml.hpp"
#include "format/mermaid.hpp"
#include "format/render.hpp"
#include "format_fixture.hpp"

namespace qov {
namespace {

using namespace format_fixture;

// Renders small hand-built graphs and compares the text with expected strings. The usual path is
// pair_graph for two nodes, render for one format, then arrow_lines to keep just the edge lines,
// so an edge test doesn't depend on how nodes are written. Other tests go below the renderers and
// call bundle_edges, push_site_location or the escape functions directly. Tests that need a graph
// build their own, so they can run in any order.
constexpr CallableId kA{1};
constexpr CallableId kB{2};
constexpr FileId kFile{1};

// Two callables a and b in src/lib.rs, plus the given edges.
Graph pair_graph(std::vector<CallEdge> edges, std::string path = "src/lib.rs") {
  Graph g = graph_new();
  insert_file(g, file(kFile, std::move(path), "rust", 100, 1.0));
  // a goes in first and has the lower id. Expected texts rely on it: a is n0 or N0 in the short
  // scheme and C1 in the hash scheme.
  insert_callable(g, callable(kA, "a", "a", CallableKind::Function, "rust", kFile, 1));
  insert_callable(g, callable(kB, "b", "b", CallableKind::Function, "rust", kFile, 50));
  g.edges = std::move(edges);
  return g;
}

std::string render(const Graph& g, OutputFormat format, bool locations, NodeIdScheme scheme = NodeIdScheme::Short) {
  return render_graph(g, format, scheme, locations).value();
}

// The edge lines of a DOT or Mermaid rendering: the lines that hold an arrow.
std::vector<std::string> arrow_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    // DOT has spaces on both sides, but a labelled Mermaid arrow runs straight into its label, as
    // in N0 -->|3x| N1, so that pattern has no trailing space. A node label holding either pattern
    // would count as an edge too.
    if (line.find(" -> ") != std::string::npos || line.find(" -->") != std::string::npos) lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

TEST(FormatDiagram, Escapes) {
  // A quote and a backslash each gain a backslash, so five characters become seven; a newline and
  // UTF-8 bytes pass through.
  EXPECT_EQ(escape_dot_label("a\"b\\c"), "a\\\"b\\\\c");
  EXPECT_EQ(escape_dot_label("a\"b\\c").size(), 7u);
  EXPECT_EQ(escape_dot_label("x\ny \xC3\xA9"), "x\ny \xC3\xA9");

  EXPECT_EQ(escape_xml("a<b & \"c\" 'd' >"), "a&lt;b &amp; &quot;c&quot; 'd' &gt;");
  // XML 1.0 allows tab, line feed and carriage return but no other control below U+0020, so 0x01
  // and 0x1F turn into U+FFFD and the three stay.
  EXPECT_EQ(escape_xml("\x01\t\n\r\x1f"), "\xEF\xBF\xBD\t\n\r\xEF\xBF\xBD");
  EXPECT_EQ(escape_xml("\xEF\xBF\xBE\xEF\xBF\xBF\xEF\xBF\xBD\xEF\xBC\xA1"),
            "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBC\xA1");  // U+FFFE, U+FFFF replaced; U+FF21 kept

  // Escaping depends on what surrounds a character. An ampersand changes before a letter, a digit
  // or #, not before a space or at the end. A # changes when word characters and a semicolon
  // follow, so #a_b; does and #a doesn't. A backtick changes as the first character only.
  // Replacements aren't escaped again: in the &#35; row, the & and the # are each replaced once.
  const std::pair<std::string, std::string> mermaid[] = {
      {"List<T>", "List&lt;T&gt;"},
      {"say \"hi\"", "say 'hi'"},
      {"a & b", "a & b"},
      {"a &b", "a &amp;b"},
      {"a &1 &#", "a &amp;1 &amp;#"},
      {"end &", "end &"},
      {"ends #1;", "ends #35;1;"},
      {"#a_b; #; # x; #a", "#35;a_b; #; # x; #a"},
      {"`tick`", "#96;tick`"},
      {"a`b", "a`b"},
      {"one\ntwo\rthree", "one two three"},
      {"&#35;", "&amp;#35;35;"},
      {"na\xC3\xAFve", "na\xC3\xAFve"},
  };
  for (const auto& [text, escaped] : mermaid) EXPECT_EQ(escape_mermaid_label(text), escaped) << text;
}

// A label is the kind's word, none for direct, followed by the call-site locations or the count.
// The count appears when the bundle's weight is above 1, so a single direct call has no label.
// Bundles split by source, target and kind; resolver, confidence and family don't split them.
TEST(FormatDiagram, BundleLabels) {
  struct Case {
    const char* name;
    std::vector<CallEdge> edges;
    bool locations;
    std::vector<std::string> dot;
    std::vector<std::string> mermaid;
  };
  const Case cases[] = {
      {"three direct calls",
       {edge(kA, kB, ViaKind::Direct, "intra-file", 42), edge(kA, kB, ViaKind::Direct, "intra-file", 88),
        edge(kA, kB, ViaKind::Direct, "intra-file", 90)},
       false,
       {"  n0 -> n1 [label=\"3x\"];"},
       {"  N0 -->|3x| N1"}},
      {"three direct calls with locations",
       {edge(kA, kB, ViaKind::Direct, "intra-file", 42), edge(kA, kB, ViaKind::Direct, "intra-file", 88),
        edge(kA, kB, ViaKind::Direct, "intra-file", 90)},
       true,
       {"  n0 -> n1 [label=\"src/lib.rs:42,88,90\"];"},
       {"  N0 -->|\"src/lib.rs:42,88,90\"| N1"}},
      {"direct and dynamic stay apart",
       {edge(kA, kB, ViaKind::Direct, "intra-file", 1), edge(kA, kB, ViaKind::Dynamic, "dispatch:fanout", 2)},
       false,
       {"  n0 -> n1;", "  n0 -> n1 [label=\"dyn\", style=dashed];"},
       {"  N0 --> N1", "  N0 -->|dyn| N1"}},
      {"two dynamic calls",
       {edge(kA, kB, ViaKind::Dynamic, "dispatch:fanout", 1), edge(kA, kB, ViaKind::Dynamic, "dispatch:fanout", 2)},
       false,
       {"  n0 -> n1 [label=\"dyn 2x\", style=dashed];"},
       {"  N0 -->|dyn 2x| N1"}},
      {"one stdlib call, one heavy direct edge",
       {edge(kA, kB, ViaKind::Stdlib, "exit-node", 1), edge(kB, kA, ViaKind::Direct, "rollup", 0, Confidence::High, {}, 3)},
       false,
       {"  n0 -> n1 [label=\"std\", color=\"#22aa66\"];", "  n1 -> n0 [label=\"3x\"];"},
       {"  N0 -->|std| N1", "  N1 -->|3x| N0"}},
      {"rolled-up edges keep their count with locations",
       {edge(kA, kB, ViaKind::External, "rollup", 0, Confidence::High, {}, 5)},
       true,
       {"  n0 -> n1 [label=\"ext 5x\", color=\"#2266cc\"];"},
       {"  N0 -->|ext 5x| N1"}},
      {"a siteless second edge clears the lines",
       {edge(kA, kB, ViaKind::Direct, "intra-file", 42), edge(kA, kB, ViaKind::Direct, "intra-file", 0)},
       true,
       {"  n0 -> n1 [label=\"2x\"];"},
       {"  N0 -->|2x| N1"}},
      {"families share a bundle",
       {edge(kA, kB, ViaKind::Ffi, "ffi-linker", 1, Confidence::High, "pyo3"),
        edge(kA, kB, ViaKind::Ffi, "c-asm", 2, Confidence::Low, "cabi")},
       false,
       {"  n0 -> n1 [label=\"ffi 2x\", color=\"#cc6622\"];"},
       {"  N0 -->|ffi 2x| N1"}},
      {"unlabelled kinds with attributes",
       {edge(kA, kB, ViaKind::Reference, "intra-file", 1, Confidence::High, {}, 0),
        edge(kA, kB, ViaKind::Descriptor, "descriptor-linker", 2, Confidence::High, "grpc", 1),
        edge(kA, kB, ViaKind::FrameworkEntry, "framework-entry", 2, Confidence::High, "flask", 1)},
       false,
       {"  n0 -> n1 [label=\"ref\", style=dotted];", "  n0 -> n1 [label=\"desc\", color=\"#cc9922\", style=bold];",
        "  n0 -> n1 [label=\"entry\", color=\"#aa22cc\", style=bold];"},
       {"  N0 -->|ref| N1", "  N0 -->|desc| N1", "  N0 -->|entry| N1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Graph g = pair_graph(c.edges);
    EXPECT_EQ(arrow_lines(render(g, OutputFormat::Dot, c.locations)), c.dot);
    EXPECT_EQ(arrow_lines(render(g, OutputFormat::Mermaid, c.locations)), c.mermaid);
  }
}

TEST(FormatDiagram, LocationTextIsEscapedPerFormat) {
  // DOT escapes the backslash and the quotes and leaves <&> alone. Mermaid keeps the backslash,
  // turns quotes into apostrophes and escapes < and >, but not &, since > follows it. GraphML
  // escapes the quotes and all of <&>.
  const Graph g = pair_graph({edge(kA, kB, ViaKind::Dynamic, "intra-file", 12)}, "src\\a \"x\" <&>.rs");
  EXPECT_EQ(arrow_lines(render(g, OutputFormat::Dot, true)),
            std::vector<std::string>{"  n0 -> n1 [label=\"dyn src\\\\a \\\"x\\\" <&>.rs:12\", style=dashed];"});
  EXPECT_EQ(arrow_lines(render(g, OutputFormat::Mermaid, true)),
            std::vector<std::string>{"  N0 -->|\"dyn src\\a 'x' &lt;&&gt;.rs:12\"| N1"});
  EXPECT_NE(render(g, OutputFormat::Graphml, true)
                .find("<data key=\"via\">dynamic</data><data key=\"site_file\">src\\a &quot;x&quot; &lt;&amp;&gt;.rs"
                      "</data><data key=\"site_line\">12</data></edge>"),
            std::string::npos);
}

TEST(FormatDiagram, SiteLocations) {
  Graph g = pair_graph({});
  // This node names a file that exists, so only its synthetic flag can explain why an edge from it
  // has no location.
  CallableNode synth = callable(CallableId{3}, "<external>", "x", CallableKind::Function, "external", kFile, 0);
  synth.synthetic = true;
  insert_callable(g, synth);
  insert_callable(g, callable(CallableId{4}, "lost", "lost", CallableKind::Function, "c", FileId{99}, 1));

  EXPECT_TRUE(edge_site_location(g, edge(kA, kB, ViaKind::Direct, "intra-file", 7)).has_value());
  EXPECT_FALSE(edge_site_location(g, edge(kA, kB, ViaKind::Direct, "intra-file", 0)).has_value());
  // The line is set and the source is an ordinary callable, so what rules the location out is that
  // the edge is rolled up: it stands for two calls and has no single line.
  EXPECT_FALSE(edge_site_location(g, edge(kA, kB, ViaKind::Direct, "rollup", 7, Confidence::High, {}, 2)));
  EXPECT_FALSE(edge_site_location(g, edge(CallableId{3}, kB, ViaKind::Direct, "exit-node", 7)));
  EXPECT_FALSE(edge_site_location(g, edge(CallableId{4}, kB, ViaKind::Direct, "intra-file", 7)));  // no such file
  EXPECT_FALSE(edge_site_location(g, edge(CallableId{77}, kB, ViaKind::Direct, "intra-file", 7)));  // no such callable

  SiteList pushed;
  push_site_location(pushed, g, edge(kA, kB, ViaKind::Direct, "intra-file", 7));
  push_site_location(pushed, g, edge(kA, kB, ViaKind::Direct, "intra-file", 9));
  EXPECT_EQ(format_site_locations(pushed), "src/lib.rs:7,9");
  push_site_location(pushed, g, edge(kA, kB, ViaKind::Direct, "intra-file", 0));
  push_site_location(pushed, g, edge(kA, kB, ViaKind::Direct, "intra-file", 11));  // stays cleared
  EXPECT_TRUE(pushed.cleared);
  EXPECT_FALSE(format_site_locations(pushed).has_value());

  SiteList list;
  list.sites = {{"a.py", 3}, {"b.py", 10}, {"a.py", 7}, {"a.py", 7}};
  EXPECT_EQ(format_site_locations(list), "a.py:3 b.py:10 a.py:7,7");
  // Distinct bytes that read as the same text belong to one run.
  list.sites = {{"x\xFF", 1}, {"x\xFE", 2}};
  EXPECT_EQ(format_site_locations(list), "x\xEF\xBF\xBD:1,2");
  // The flag wins over sites still in the list, and an empty list gives no value rather than empty
  // text.
  list.cleared = true;
  EXPECT_FALSE(format_site_locations(list).has_value());
  EXPECT_FALSE(format_site_locations(SiteList{}).has_value());
}

TEST(FormatDiagram, BundleOrderAndSaturation) {
  // One below the 32-bit maximum, so two such edges overflow: 4294967294 twice is 8589934588,
  // which would wrap to 4294967292. The bundle and its label are expected to stop at 4294967295.
  const std::uint32_t big = std::numeric_limits<std::uint32_t>::max() - 1;
  const Graph g = pair_graph({
      edge(kB, kA, ViaKind::Direct, "intra-file", 1, Confidence::High, {}, 0),
      edge(kA, kB, ViaKind::Direct, "rollup", 0, Confidence::High, {}, big),
      edge(kB, kA, ViaKind::Direct, "intra-file", 2, Confidence::High, {}, 0),
      edge(kA, kB, ViaKind::Direct, "rollup", 0, Confidence::High, {}, big),
  });
  const BundleSet set = bundle_edges(g, false);
  ASSERT_EQ(set.bundles.size(), 2u);
  EXPECT_EQ(set.bundles[0].src, kB);  // order of first appearance
  EXPECT_EQ(set.bundles[0].weight, 0u);
  EXPECT_EQ(set.bundles[1].weight, std::numeric_limits<std::uint32_t>::max());  // saturates, never wraps
  EXPECT_TRUE(set.chains.empty());
  EXPECT_EQ(arrow_lines(render(g, OutputFormat::Dot, false)),
            (std::vector<std::string>{"  n1 -> n0;", "  n0 -> n1 [label=\"4294967295x\"];"}));
}

TEST(FormatDiagram, ManyBundlesKeepFirstAppearanceOrder) {
  Graph g = graph_new();
  const std::uint64_t n = 300;
  for (std::uint64_t i = 0; i < n; ++i) {
    insert_callable(g, callable(CallableId{1000 + i}, "f" + std::to_string(i), "f", CallableKind::Function, "c",
                                kFile, 1));
  }
  // Every pair twice, interleaved, so the index grows while bundles repeat.
  for (int round = 0; round < 2; ++round) {
    for (std::uint64_t i = 0; i < n; ++i) {
      // Each source occurs once per round, so there are 300 distinct pairs and the second round
      // adds none. Where i is a multiple of 50 the edge points to its own source, as 50 * 7 % 300
      // = 50, so self-calls are bundled as well.
      g.edges.push_back(edge(CallableId{1000 + i}, CallableId{1000 + (i * 7) % n}, ViaKind::Direct, "intra-file", 1));
    }
  }
  const BundleSet set = bundle_edges(g, false);
  ASSERT_EQ(set.bundles.size(), n);
  for (std::uint64_t i = 0; i < n; ++i) {
    EXPECT_EQ(set.bundles[i].src.value, 1000 + i);
    EXPECT_EQ(set.bundles[i].weight, 2u);
  }
}

TEST(FormatDiagram, DotNodeForms) {
  Graph g = pair_graph({});
  CallableNode both = callable(CallableId{3}, "handler", "h", CallableKind::Function, "python", kFile, 1);
  both.framework_entry = EntryKind::Queue;
  both.unreferenced = Confidence::High;
  insert_callable(g, both);
  const std::string dot = render(g, OutputFormat::Dot, false);
  EXPECT_NE(dot.find("  n2 [label=\"handler\", shape=invhouse, color=\"#aa22cc\", tooltip=\"framework entry callback "
                     "(queue) \xE2\x80\x94 SYNTHESIZED"),
            std::string::npos)
      << dot;
  // The graph has no edges, so a dashed style could only come from the unreferenced node form,
  // which gives way to the framework entry's form.
  EXPECT_EQ(dot.find("style=dashed"), std::string::npos);
}

TEST(FormatDiagram, GraphmlDeclaresOnlyUsedKeys) {
  // Weight 1 and no locations leave a direct edge without any data, so it's written as a
  // self-closing element and no key for weight or site file is declared.
  const Graph plain = pair_graph({edge(kA, kB, ViaKind::Direct, "intra-file", 3)});
  const std::string a = render(plain, OutputFormat::Graphml, false);
  EXPECT_EQ(a.find("key id=\"weight\""), std::string::npos);
  EXPECT_EQ(a.find("key id=\"site_file\""), std::string::npos);
  EXPECT_NE(a.find("    <edge id=\"e0\" source=\"n0\" target=\"n1\"/>\n"), std::string::npos);

  const std::string b = render(plain, OutputFormat::Graphml, true);
  EXPECT_NE(b.find("key id=\"site_file\""), std::string::npos);
  EXPECT_NE(b.find("key id=\"site_line\""), std::string::npos);

  // Only siteless edges: no site keys even with locations.
  Graph entry = pair_graph({edge(kA, kB, ViaKind::FrameworkEntry, "framework-entry", 3, Confidence::High, "f")});
  entry.callables.find(kA)->synthetic = true;
  const std::string c = render(entry, OutputFormat::Graphml, true);
  EXPECT_EQ(c.find("key id=\"site_file\""), std::string::npos);
  EXPECT_NE(c.find("<data key=\"via\">framework-entry</data></edge>"), std::string::npos);

  const Graph heavy = pair_graph({edge(kA, kB, ViaKind::Dynamic, "rollup", 0, Confidence::High, {}, 4)});
  const std::string d = render(heavy, OutputFormat::Graphml, false);
  EXPECT_NE(d.find("<key id=\"weight\" for=\"edge\" attr.name=\"weight\" attr.type=\"int\"/>"), std::string::npos);
  EXPECT_NE(d.find("<data key=\"via\">dynamic</data><data key=\"weight\">4</data></edge>"), std::string::npos);
}

TEST(FormatDiagram, MermaidUnreferencedClassesComeInChunks) {
  Graph g = graph_new();
  for (std::uint64_t i = 0; i < 70; ++i) {
    CallableNode n = callable(CallableId{i + 1}, "f", "f", CallableKind::Function, "c", kFile, 1);
    n.unreferenced = Confidence::Low;
    insert_callable(g, n);
  }
  const std::string text = render(g, OutputFormat::Mermaid, false);
  std::vector<std::size_t> chunk_sizes;
  // The space after class keeps the classDef line out of the search, and going on from p + 1 moves
  // past the match just counted.
  for (std::size_t p = text.find("  class "); p != std::string::npos; p = text.find("  class ", p + 1)) {
    const std::string line = text.substr(p, text.find('\n', p) - p);
    chunk_sizes.push_back(static_cast<std::size_t>(std::count(line.begin(), line.end(), ',')) + 1);
  }
  EXPECT_EQ(chunk_sizes, (std::vector<std::size_t>{32, 32, 6}));
  EXPECT_NE(text.find("  classDef unreferenced stroke-dasharray: 4 3;\n  class N0,N1,"), std::string::npos);
  EXPECT_NE(text.find("  class N64,N65,N66,N67,N68,N69 unreferenced;\n"), std::string::npos);
  EXPECT_EQ(unreferenced_node_ids(g, NodeIdScheme::Hash).front(), "C1");
}

TEST(FormatDiagram, MermaidRollupNotesAndBanner) {
  struct Case {
    RollupMeta meta;
    bool entry;
    const char* note;
  };
  // The first number is the function count; after the braces come the internal and unreferenced
  // counts. A zero internal count is left out, and "all unreferenced" appears where the last
  // number equals a nonzero function count. A framework entry drops both extras: 2, 5 and 2 give
  // just 2 framework entries. The literals are split after \xA8 because a hex escape takes in
  // every hex digit that follows, such as the 3 of 3 fns.
  const Case cases[] = {
      {{"module", 3, 1, {}, 2, 3}, false, " \xE2\x9F\xA8" "3 fns, 2 internal, all unreferenced\xE2\x9F\xA9"},
      {{"module", 1, 1, {}, 0, 0}, false, " \xE2\x9F\xA8" "1 fn\xE2\x9F\xA9"},
      {{"module", 4, 1, {}, 0, 4}, false, " \xE2\x9F\xA8" "4 fns, all unreferenced\xE2\x9F\xA9"},
      {{"module", 0, 0, {}, 0, 0}, false, " \xE2\x9F\xA8" "0 fns\xE2\x9F\xA9"},
      {{"module", 2, 1, {}, 5, 2}, true, " \xE2\x9F\xA8" "2 framework entries \xE2\x80\x94 INFERRED\xE2\x9F\xA9"},
      {{"module", 1, 1, {}, 0, 0}, true, " \xE2\x9F\xA8" "1 framework entry \xE2\x80\x94 INFERRED\xE2\x9F\xA9"},
  };
  for (const Case& c : cases) {
    Graph g = graph_new();
    CallableNode n = callable(CallableId{9}, "grp", "grp", CallableKind::Group, "c", kFile, 1);
    n.rollup = RollupBox(c.meta);
    if (c.entry) n.framework_entry = EntryKind::Cli;
    insert_callable(g, n);
    const std::string text = render(g, OutputFormat::Mermaid, false);
    EXPECT_NE(text.find(std::string("  N0[\"grp") + c.note + "\"]\n"), std::string::npos) << text;
  }

  Graph g = graph_new();
  // These add up to 57, the callable count in the banner; 4 is the number of group nodes.
  const std::uint32_t members[] = {20, 17, 11, 9};
  for (std::uint64_t i = 0; i < 4; ++i) {
    CallableNode n = callable(CallableId{i + 1}, "m" + std::to_string(i), "m", CallableKind::Group, "c", kFile, 1);
    n.rollup = RollupBox(RollupMeta{"module", members[i], 1, {"c"}, 0, 0});
    insert_callable(g, n);
  }
  const std::string text = render(g, OutputFormat::Mermaid, false);
  EXPECT_TRUE(text.starts_with("%% qov: ROLLED UP to `module` \xE2\x80\x94 4 node(s) standing for 57 callable(s).\n"
                               "%% Each arrow means at least one call between the two groups; `Nx` is how\n"
                               "%% many call sites it stands for. This is not the full call graph.\n"
                               "flowchart LR\n"))
      << text;
}

TEST(FormatDiagram, MermaidLocationsAndHashNames) {
  const Graph g = pair_graph({edge(kA, kB, ViaKind::Direct, "intra-file", 42)});
  EXPECT_EQ(render(g, OutputFormat::Mermaid, true), "flowchart LR\n  N0[\"a\"]\n  N1[\"b\"]\n  N0 -->|\"src/lib.rs:42\"| N1\n");
  EXPECT_EQ(render(g, OutputFormat::Mermaid, false, NodeIdScheme::Hash),
            "flowchart LR\n  C1[\"a\"]\n  C2[\"b\"]\n  C1 --> C2\n");
}

}  // namespace
}  // namespace qov
