// The JSON graph document: number forms, string escapes, omission rules, the audit and
// metrics records, and that the document is JSON a standard parser reads back.
#include <gtest/gtest.h>
#include <simdjson.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "format/json.hpp"
#include "format/render.hpp"
#include "format_fixture.hpp"

namespace qov {
namespace {

using namespace format_fixture;

// Drives the JSON writing code at three levels and compares the text it appends. Single floats and
// strings go straight to the append functions, JsonWriter calls are made by hand to pin down
// indentation and commas, and whole graphs go through render_graph. The whole documents are then
// parsed with simdjson, so key order, omitted keys and values are checked on what a reader sees
// and not just on the raw text.
std::string f64_text(double v) {
  std::string s;
  append_json_f64(s, v);
  return s;
}

TEST(FormatJson, FloatLayout) {
  const double inf = std::numeric_limits<double>::infinity();
  const std::pair<double, const char*> cases[] = {
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {3.0, "3.0"},
      {12.0, "12.0"},
      {1500.0, "1500.0"},
      {0.5, "0.5"},
      {0.25, "0.25"},
      {12.375, "12.375"},
      {1234.5, "1234.5"},
      {-2.5, "-2.5"},
      {0.1, "0.1"},
      {0.0001, "0.0001"},
      {1e-5, "0.00001"},
      {1.234e-5, "0.00001234"},
      {1e-6, "1e-6"},
      {1.5e-7, "1.5e-7"},
      {1e-7, "1e-7"},
      {1e15, "1000000000000000.0"},
      {1234567890123456.7, "1234567890123456.8"},
      {9.999999999999998e15, "9999999999999998.0"},
      {1e16, "1e+16"},
      {-1e16, "-1e+16"},
      {1.2345e20, "1.2345e+20"},
      {1.2345678901234568e17, "1.2345678901234568e+17"},
      {std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
      {std::numeric_limits<double>::denorm_min(), "5e-324"},
      {std::numeric_limits<double>::quiet_NaN(), "null"},
      {inf, "null"},
      {-inf, "null"},
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(f64_text(value), text) << value;
}

// Every written float reads back to the same double, and the plain/exponent choice follows
// the decimal exponent.
TEST(FormatJson, FloatsReadBackExactly) {
  // The fixed seed gives the same values in each run, so a failure can be repeated.
  std::mt19937_64 rng(20240611);
  std::vector<double> values = {0.1, 0.2, 0.3, 1.0 / 3.0, 2.0 / 3.0, 123456.789, 1e-300, 1e300, 4.35, 0.07};
  for (int i = 0; i < 20000; ++i) {
    // Random bit patterns spread over the whole exponent range, subnormals included, where a
    // uniform distribution would hardly reach the small magnitudes. Patterns that happen to be NaN
    // or infinite are dropped, since they are written as null and cannot read back.
    const double v = std::bit_cast<double>(rng());
    if (std::isfinite(v)) values.push_back(v);
  }
  // These values cross both layout edges: 1.75e-6 needs an exponent and 1.75e-5 does not, 1.75e15
  // is plain and 1.75e16 is not.
  for (int e = -30; e <= 30; ++e) values.push_back(std::pow(10.0, e) * 1.75);
  // The sequence runs 1, 4, 13, 40 and so on. Staying below 2^53 keeps each integer exact as a
  // double, and the step cannot overflow 64 bits.
  for (std::uint64_t n = 1; n < (1ull << 53); n = n * 3 + 1) values.push_back(static_cast<double>(n));
  for (double v : values) {
    const std::string text = f64_text(v);
    double back = 0;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), back);
    ASSERT_EQ(r.ec, std::errc()) << text;
    // The whole text must be consumed; a number followed by stray characters would otherwise still
    // parse without an error.
    ASSERT_EQ(r.ptr, text.data() + text.size()) << text;
    // Comparing bits is stricter than ==, which takes -0.0 and 0.0 as equal.
    ASSERT_EQ(std::bit_cast<std::uint64_t>(back), std::bit_cast<std::uint64_t>(v)) << text;
    const double mag = std::fabs(v);
    // Zero would not fit this rule: its magnitude is below 1e-5, yet it is written as 0.0 without
    // an exponent.
    const bool plain = mag >= 1e-5 && mag < 1e16;
    EXPECT_EQ(text.find('e') == std::string::npos, plain) << text;
    if (plain) {
      EXPECT_NE(text.find('.'), std::string::npos) << text;
    }
  }
}

// Control characters without a short escape take four lower-case hex digits, while the slash, 0x7f
// and multi-byte UTF-8 pass through unchanged. The explicit length of 4 is needed because that
// string starts with a NUL, at which a plain literal would end.
TEST(FormatJson, StringEscapes) {
  const std::pair<std::string, std::string> cases[] = {
      {"plain", R"("plain")"},
      {"q\"b\\", R"("q\"b\\")"},
      {"\b\t\n\f\r", R"("\b\t\n\f\r")"},
      {std::string("\0\x01\x1b\x1f", 4), R"("\u0000\u0001\u001b\u001f")"},
      {"/\x7f", "\"/\x7f\""},
      {"na\xC3\xAFve \xE6\x97\xA5\xF0\x9F\x98\x80", "\"na\xC3\xAFve \xE6\x97\xA5\xF0\x9F\x98\x80\""},
      {"", "\"\""},
  };
  for (const auto& [text, written] : cases) {
    std::string out;
    append_json_string(out, text);
    EXPECT_EQ(out, written);
  }
}

// The returned object points into memory owned by the parser, so the parser must outlive it and
// must not parse another text while the object is in use.
simdjson::dom::object parse_object(simdjson::dom::parser& parser, const std::string& text) {
  simdjson::dom::element doc;
  const auto err = parser.parse(text).get(doc);
  EXPECT_EQ(err, simdjson::SUCCESS) << text;
  return doc.get_object().value();
}

// Keys are copied out in document order, so comparing the result with a list checks order as well
// as presence.
std::vector<std::string> keys_of(simdjson::dom::object obj) {
  std::vector<std::string> keys;
  for (auto field : obj) keys.emplace_back(field.key);
  return keys;
}

TEST(FormatJson, SampleDocumentParsesAndKeepsIdsAndOrder) {
  const Graph g = sample_graph();
  const std::string text = render_graph(g, OutputFormat::Json, NodeIdScheme::Hash, false).value();
  EXPECT_FALSE(text.ends_with("\n"));
  simdjson::dom::parser parser;
  simdjson::dom::object doc = parse_object(parser, text);
  EXPECT_EQ(keys_of(doc), (std::vector<std::string>{"schema", "qov_version", "callables", "files", "edges",
                                                    "unresolved", "file_audits", "metrics"}));
  std::size_t i = 0;
  const simdjson::dom::object callables = doc["callables"].get_object().value();
  for (auto member : callables) {
    // Walking both sides by position ties the order of the document to the order of the graph's
    // callables, not just to the same set of ids.
    const auto& [id, node] = g.callables.at_position(i++);
    EXPECT_EQ(std::string(member.key), callable_id_text(id));
    EXPECT_EQ(std::string(member.value["id"].get_string().value()), callable_id_text(id));
    EXPECT_EQ(std::string(member.value["qualified_name"].get_string().value()), node.qualified_name);
  }
  // Catches a document that stops early, which the loop alone would accept.
  EXPECT_EQ(i, g.callables.size());
  i = 0;
  const simdjson::dom::array edges = doc["edges"].get_array().value();
  for (auto e : edges) {
    const CallEdge& edge = g.edges[i++];
    const std::size_t keys = keys_of(e.get_object().value()).size();
    // A weight of 1 is left out of the edge object, which leaves seven keys; another weight adds
    // the eighth.
    EXPECT_EQ(keys, edge.weight == 1 ? 7u : 8u);
  }
  simdjson::dom::object phases = doc["metrics"]["phases"].get_object().value();
  // Both timings lie outside the plain range, one above 1e16 and one below 1e-5, so they show that
  // a standard parser recovers such values.
  EXPECT_EQ(phases["link_ms"].get_double().value(), 123456789012345680.0);
  EXPECT_EQ(phases["parse_ms"].get_double().value(), 1e-7);
}

// The first callable has neither optional field set and shows the ten keys that remain. The second
// sets two of them, which must follow those ten in this order, hence 12 keys with the new ones at
// indexes 10 and 11.
TEST(FormatJson, OmittedKeysLeaveNoTrace) {
  Graph g = graph_new();
  insert_callable(g, callable(CallableId{1}, "f", "f", CallableKind::Function, "go", FileId{2}, 1));
  CallableNode s = callable(CallableId{2}, "s", "s", CallableKind::Function, "go", FileId{2}, 1);
  s.synthetic = true;
  s.framework_entry = EntryKind::Queue;
  insert_callable(g, s);
  AuditFileRecord audit;
  audit.file = FileId{2};
  audit.path = "a.go";
  g.file_audits.push_back(audit);
  const std::string text = render_graph(g, OutputFormat::Json, NodeIdScheme::Hash, false).value();
  simdjson::dom::parser parser;
  simdjson::dom::object doc = parse_object(parser, text);
  EXPECT_EQ(keys_of(doc["callables"]["C1"].get_object().value()),
            (std::vector<std::string>{"id", "qualified_name", "simple_name", "kind", "language", "file", "start_line",
                                      "end_line", "start_byte", "end_byte"}));
  const auto synth = keys_of(doc["callables"]["C2"].get_object().value());
  EXPECT_EQ(synth.size(), 12u);
  EXPECT_EQ(synth[10], "synthetic");
  EXPECT_EQ(synth[11], "framework_entry");
  EXPECT_EQ(keys_of(doc["file_audits"].at(0).get_object().value()),
            (std::vector<std::string>{"file", "path", "language", "detected_via", "blake3", "size_bytes", "lines",
                                      "parse_ms", "parse_status"}));
  // The line after the last written key closes the object at once.
  EXPECT_NE(text.find("\"end_byte\": 110\n    },"), std::string::npos) << text;
}

// Within an array, element() comes before each value, and within an object a key call does; the
// writer places commas and line breaks from those calls. An empty array takes a single call and no
// matching end.
TEST(FormatJson, WriterLayout) {
  std::string out;
  JsonWriter json(out);
  json.begin_object();
  json.key("a");
  json.begin_array();
  json.element();
  json.empty_array();
  json.element();
  json.begin_object();
  json.end_object();  // opened but given no member: closes on the same line
  json.end_array();
  // The quote inside this key must come out escaped.
  json.key_text("k\"");
  // The largest unsigned 64-bit value would come out wrong if it passed through a signed integer
  // or a double.
  json.u64(18446744073709551615ull);
  json.key("n");
  json.null();
  json.end_object();
  EXPECT_EQ(out, "{\n  \"a\": [\n    [],\n    {}\n  ],\n  \"k\\\"\": 18446744073709551615,\n  \"n\": null\n}");
}

// The detail has three forms: absent, an object holding the candidate count, or a plain string,
// which is escaped like other text.
TEST(FormatJson, AuditReasonForms) {
  struct Case {
    UnresolvedReason reason;
    const char* written;
  };
  // The call object sits at depth 3 (top object, array, element), so its keys are indented by six.
  const Case cases[] = {
      {{UnresolvedReasonKind::StackGraphs, 0, {}},
       "      \"reason\": {\n        \"stage\": \"stack-graphs\"\n      }\n"},
      {{UnresolvedReasonKind::CandidatesInOtherFiles, 4, {}},
       "      \"reason\": {\n        \"stage\": \"candidates-in-other-files\",\n        \"detail\": {\n"
       "          \"candidates\": 4\n        }\n      }\n"},
      {{UnresolvedReasonKind::ValueRefNoEnclosing, 0, {}},
       "      \"reason\": {\n        \"stage\": \"value-ref-no-enclosing\"\n      }\n"},
      {{UnresolvedReasonKind::Other, 0, "why\t"},
       "      \"reason\": {\n        \"stage\": \"other\",\n        \"detail\": \"why\\t\"\n      }\n"},
  };
  for (const Case& c : cases) {
    AuditUnresolvedCall call = unresolved_call(CallableId{1}, FileId{2}, 3, "n", c.reason);
    std::string out;
    JsonWriter json(out);
    json.begin_object();
    // The function writes a key with its array, so it needs an object already open around it.
    write_unresolved_calls(json, "u", {call});
    json.end_object();
    EXPECT_NE(out.find(c.written), std::string::npos) << out;
  }
}

}  // namespace
}  // namespace qov
