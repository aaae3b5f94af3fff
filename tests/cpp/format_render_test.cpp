// The renderer dispatch: node-id schemes, the formatter interface, failures and the
// dead-code report header.
#include <gtest/gtest.h>

#include <string>

#include "core/error.hpp"
#include "format/deadcode_banner.hpp"
#include "format/render.hpp"
#include "format_fixture.hpp"

namespace qov {
namespace {

using namespace format_fixture;

// Checks what surrounds the writers: how a scheme name is parsed, how a node id is built from a
// graph, how make_formatter turns a format and its options into a formatter, and how render_graph
// treats bytes that are not UTF-8. Expected texts are spelled out in full, error messages and
// debug forms included, so a change of wording fails here. The graphs come from the shared fixture
// or from graph_with_path, and the dead-code header is checked by itself at the end.
TEST(FormatRender, ParseNodeIdScheme) {
  EXPECT_EQ(std::get<NodeIdScheme>(parse_node_id_scheme("hash")), NodeIdScheme::Hash);
  EXPECT_EQ(std::get<NodeIdScheme>(parse_node_id_scheme("short")), NodeIdScheme::Short);
  // Matching is exact: case counts, blanks are not trimmed and the empty text is no default. The
  // message repeats the input in quotes.
  const std::pair<std::string, std::string> refused[] = {
      {"Hash", R"(unknown node-id scheme "Hash": expected "short" or "hash")"},
      {"SHORT", R"(unknown node-id scheme "SHORT": expected "short" or "hash")"},
      {" short", R"(unknown node-id scheme " short": expected "short" or "hash")"},
      {"", R"(unknown node-id scheme "": expected "short" or "hash")"},
  };
  for (const auto& [text, message] : refused) {
    const auto r = parse_node_id_scheme(text);
    // The alternative is checked first because std::get throws when the variant holds the other
    // one.
    ASSERT_TRUE(std::holds_alternative<std::string>(r)) << text;
    EXPECT_EQ(std::get<std::string>(r), message);
  }
}

TEST(FormatRender, DebugQuoted) {
  const std::pair<std::string, std::string> cases[] = {
      {"plain", "\"plain\""},
      {"a\"b\\c", R"("a\"b\\c")"},
      {std::string("\t\r\n\0x", 5), R"("\t\r\n\0x")"},
      {"\x01\x7f", R"("\u{1}\u{7f}")"},
      {"zero\xE2\x80\x8Bwidth", R"("zero\u{200b}width")"},  // a format character
      {"\xC2\xA0", R"("\u{a0}")"},                           // a separator other than the blank
      {"caf\xC3\xA9 \xE6\x97\xA5", "\"caf\xC3\xA9 \xE6\x97\xA5\""},
      {"bad\xFF", R"("bad\u{fffd}")"},
  };
  for (const auto& [text, quoted] : cases) EXPECT_EQ(debug_quoted(text), quoted);
}

TEST(FormatRender, NodeIdsFollowTheSchemeAndPrefixes) {
  const Graph g = sample_graph();
  // The short form is the callable's position in the graph after the second prefix; the hash form
  // is its id in base 36 after the first.
  EXPECT_EQ(format_node_id(g, kMain, NodeIdScheme::Short, "n", "n"), "n0");
  // With digits 0-9 and then a-z, zzzz is 36^4 - 1 = 1679615.
  EXPECT_EQ(format_node_id(g, kMain, NodeIdScheme::Hash, "n", "n"), "nzzzz");
  // Different prefixes keep the two forms apart. With "n" for both, n0 can mean the callable at
  // position 0 or the one whose id is zero, as the kGroup case below shows.
  EXPECT_EQ(format_node_id(g, kMain, NodeIdScheme::Short, "C", "N"), "N0");
  EXPECT_EQ(format_node_id(g, kMain, NodeIdScheme::Hash, "C", "N"), "Czzzz");
  EXPECT_EQ(format_node_id(g, kOrphan, NodeIdScheme::Short, "C", "N"), "N12");
  EXPECT_EQ(format_node_id(g, kGroup, NodeIdScheme::Hash, "n", "n"), "n0");  // id zero
  // An id the graph does not hold is named in hash form under either scheme.
  EXPECT_EQ(format_node_id(g, kMissing, NodeIdScheme::Short, "C", "N"), "Clflr");
  // The largest 64-bit id needs 13 base-36 digits, the longest a hash id can get.
  EXPECT_EQ(format_node_id(g, CallableId{UINT64_MAX}, NodeIdScheme::Hash, "n", "n"), "n3w5e11264sgsf");
}

TEST(FormatRender, FormattersDescribeThemselves) {
  struct Case {
    OutputFormat format;
    NodeIdScheme scheme;
    bool locations;
    const char* debug;
    const char* name;
  };
  // The JSON formatter's debug text lists no options even though some are passed in, because its
  // output does not depend on them.
  const Case cases[] = {
      {OutputFormat::Mermaid, NodeIdScheme::Short, false, "MermaidFormatter { node_ids: Short, locations: false }",
       "mermaid"},
      {OutputFormat::Json, NodeIdScheme::Short, true, "JsonFormatter", "json"},
      {OutputFormat::Dot, NodeIdScheme::Short, true, "DotFormatter { node_ids: Short, locations: true }", "dot"},
      {OutputFormat::Graphml, NodeIdScheme::Hash, false, "GraphmlFormatter { node_ids: Hash, locations: false }",
       "graphml"},
  };
  for (const Case& c : cases) {
    const auto f = make_formatter(c.format, c.scheme, c.locations);
    std::string debug;
    f->debug(debug);
    EXPECT_EQ(debug, c.debug);
    EXPECT_EQ(f->kind(), c.format);
    EXPECT_EQ(text_of(c.format), c.name);
    // The name must convert back to the same format, so the two conversions have to be changed
    // together.
    EXPECT_EQ(output_format_from_text(c.name), c.format);
  }
  // The numeric values are fixed as well, so reordering the enum or inserting a format before the
  // last one fails here.
  EXPECT_EQ(static_cast<int>(OutputFormat::Mermaid), 0);
  EXPECT_EQ(static_cast<int>(OutputFormat::Graphml), 3);
  EXPECT_FALSE(output_format_from_text("JSON").has_value());
}

// Both options differ between the two calls, so an influence of either one would show as a
// difference.
TEST(FormatRender, JsonIgnoresSchemeAndLocations) {
  const Graph g = sample_graph();
  const std::string a = render_graph(g, OutputFormat::Json, NodeIdScheme::Hash, false).value();
  const std::string b = render_graph(g, OutputFormat::Json, NodeIdScheme::Short, true).value();
  EXPECT_EQ(a, b);
}

// Builds the smallest graph that still has a file, two callables in it and an edge between them,
// so that the path is the one thing that varies.
Graph graph_with_path(std::string path) {
  Graph g = graph_new();
  insert_file(g, file(FileId{1}, std::move(path), "python", 3, 0.5));
  insert_callable(g, callable(CallableId{1}, "f", "f", CallableKind::Function, "python", FileId{1}, 1));
  insert_callable(g, callable(CallableId{2}, "g", "g", CallableKind::Function, "python", FileId{1}, 2));
  g.edges = {edge(CallableId{1}, CallableId{2}, ViaKind::Direct, "intra-file", 2)};
  return g;
}

// A file name need not be UTF-8: every writer, the JSON document's included, writes such a
// path with U+FFFD in place of each invalid sequence rather than refusing the graph.
TEST(FormatRender, NonUtf8PathsAreWrittenLossilyByEveryWriter) {
  const Graph g = graph_with_path("src/b\xFFz.py");
  const Result<std::string> json = render_graph(g, OutputFormat::Json, NodeIdScheme::Hash, false);
  ASSERT_TRUE(json.ok()) << json.error().to_line();
  EXPECT_NE(json.value().find("\"path\": \"src/b\xEF\xBF\xBDz.py\""), std::string::npos);

  // Locations are switched on so that the file path has a place in the output of these formats.
  for (OutputFormat f : {OutputFormat::Dot, OutputFormat::Mermaid, OutputFormat::Graphml}) {
    const Result<std::string> r = render_graph(g, f, NodeIdScheme::Short, true);
    ASSERT_TRUE(r.ok()) << text_of(f);
    EXPECT_NE(r.value().find("src/b\xEF\xBF\xBDz.py"), std::string::npos) << r.value();
  }

  Graph audited = graph_new();
  AuditFileRecord a;
  // 0xC3 opens a two-byte sequence that the end of the text cuts off; it must give one replacement
  // character and leave the closing quote intact.
  a.path = "x\xC3";
  audited.file_audits.push_back(a);
  const Result<std::string> r = render_graph(audited, OutputFormat::Json, NodeIdScheme::Hash, false);
  ASSERT_TRUE(r.ok());
  EXPECT_NE(r.value().find("\"path\": \"x\xEF\xBF\xBD\""), std::string::npos) << r.value();
}

// Unlike a path, a callable's name is not repaired. The bad byte reaches the finished text, and
// the failure arrives as an exception, not as an error in the Result.
TEST(FormatRender, OutputThatIsNotUtf8BreaksTheInvariant) {
  Graph g = graph_new();
  insert_callable(g, callable(CallableId{1}, "bad\xFF", "bad", CallableKind::Function, "c", FileId{1}, 1));
  try {
    (void)render_graph(g, OutputFormat::Dot, NodeIdScheme::Hash, false);
    // Reached when nothing was thrown; without it the test would pass in silence.
    FAIL() << "non-UTF-8 output accepted";
  } catch (const InvariantViolation& e) {
    EXPECT_STREQ(e.what(), "formatters emit UTF-8");
  }
}

TEST(FormatRender, DeadCodeReportHeader) {
  const DeadCodeReportHeader h = deadcode_banner();
  EXPECT_EQ(h.schema, "qov.deadcode.v1");
  EXPECT_EQ(h.schema.size(), 15u);
  // The version is compared in full, so changing it means changing this line too.
  EXPECT_EQ(h.version, "0.10.1");
  EXPECT_TRUE(h.best_effort);
  EXPECT_EQ(h.banner,
      "BEST EFFORT \xE2\x80\x94 EVERY FINDING IS A HYPOTHESIS, NOT A FACT. This is a static "
      "over-approximation computed from an incomplete call graph. Reflection, string-keyed dispatch, "
      "dynamic imports, calls inside macro arguments, build-time codegen, conditional compilation, "
      "framework entry points, FFI consumers outside this tree, and any language whose signals qov cannot "
      "extract are all invisible to it. qov reports what it could not find a caller for, which is not the "
      "same as proving no caller exists. Every finding MUST be manually reviewed against the source before "
      "it is acted on. See the per-language capability table for what qov could and could not see, each "
      "finding's evidence for why its confidence is what it is, and --why-live to check the reasoning in "
      "the opposite direction.");
  // The size is counted in bytes, so it also catches a dash stored in another encoding.
  EXPECT_EQ(h.banner.size(), 778u);  // 776 characters, the dash taking three bytes
  // A second call must give an equal header, so its fields may not depend on earlier calls.
  EXPECT_EQ(deadcode_banner(), h);
}

}  // namespace
}  // namespace qov
