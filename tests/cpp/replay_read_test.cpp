// The readers of a saved graph document: record forms, defaults, ids, indexes, audit
// records, metrics, enumerations and tagged values, each refusal with its message and place.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>

#include "driver/replay_read.hpp"
#include "format/json.hpp"
#include "format_fixture.hpp"

namespace qov {
namespace {

// Reads `doc` whole with `read`; "" when it reads, else the error with its place.
template <class T>
std::string read_doc(bool (*read)(JsonReader&, T&), std::string_view doc, T& out) {
  // The result is reset first, so a variable that a test passes to several reads carries nothing
  // over from the one before. A list or text left by an earlier document would otherwise pass for
  // a default.
  JsonReader r(doc);
  out = T{};
  // `finish` runs only once `read` has succeeded, so a refusal inside the value is the one
  // reported. A document counts as read only when both agree.
  if (read(r, out) && r.finish()) return "";
  return r.error_text();
}

// T is deduced from the reader's own signature, so a caller names just the reader and the
// document. The value read is thrown away, which suits tests that care only about the message.
template <class T>
std::string error_of(bool (*read)(JsonReader&, T&), std::string_view doc) {
  T out{};
  return read_doc(read, doc, out);
}

// Accepted and refused documents share one table, so a limit can be tested from both sides: a
// callable array of 20 values reads, one of 21 does not.
struct Case {
  std::string doc;
  std::string expected;  // "" when the document reads
};

template <class T>
void expect_cases(bool (*read)(JsonReader&, T&), const std::vector<Case>& cases) {
  // EXPECT rather than ASSERT lets the remaining rows run after a mismatch, and the document is
  // printed because the rows have no other label.
  for (const Case& c : cases) EXPECT_EQ(error_of(read, c.doc), c.expected) << c.doc;
}

// A callable with its ten required keys; `extra` is spliced in before the closing brace.
std::string callable_doc(std::string_view extra = "") {
  // The text without `extra` is 155 bytes long, its closing brace being the last. Anything spliced
  // in therefore starts at column 155, and the columns in the refusal table count from there: in
  // `,"rollup":{}` the comma is 155, the key 156 to 163, the colon 164 and the braces 165 and 166.
  // A change to any value here shifts those columns.
  return "{\"id\":\"C1\",\"qualified_name\":\"a.f\",\"simple_name\":\"f\",\"kind\":\"function\",\"language\":\"py\","
         "\"file\":\"F1\",\"start_line\":1,\"end_line\":2,\"start_byte\":0,\"end_byte\":10" +
         std::string(extra) + "}";
}

std::string edge_doc(std::string_view extra = "") {
  // These are the seven required keys of an edge. `weight` is left out because it is optional, and
  // the refusal table adds it through `extra`.
  return "{\"src\":\"C1\",\"dst\":\"C2\",\"site_line\":3,\"site_byte\":40,\"confidence\":\"high\","
         "\"via\":{\"kind\":\"direct\"},\"resolver\":\"intra-file\"" +
         std::string(extra) + "}";
}

// Optional keys that are left out must give fixed values: empty text, an empty list, false, no
// value, or `Unknown` for the visibility. The array form is checked too, where the optional values
// can only be left off from the end.
TEST(ReplayRead, CallableWithOnlyItsRequiredKeysTakesTheAbsentValues) {
  CallableNode n;
  ASSERT_EQ(read_doc(read_callable_node, callable_doc(), n), "");
  EXPECT_EQ(n.id, CallableId{1});
  EXPECT_EQ(n.file, FileId{1});
  EXPECT_EQ(n.end_byte, 10u);
  EXPECT_EQ(n.signature_hint, "");
  EXPECT_EQ(n.visibility, "");
  EXPECT_TRUE(n.attributes.empty());
  EXPECT_FALSE(n.synthetic);
  EXPECT_FALSE(n.trait_impl_target);
  EXPECT_EQ(n.vis, Visibility::Unknown);
  EXPECT_FALSE(n.test_role || n.unreferenced || n.rollup || n.framework_entry);

  // The same record as an array of its ten required values, keys 11 to 20 left off.
  ASSERT_EQ(read_doc(read_callable_node,
                     "[\"C1\",\"a.f\",\"f\",\"method\",\"py\",\"F2\",1,2,0,10]", n),
            "");
  // Kind and file differ from the first document on purpose, so values still standing from the
  // earlier read would show up here.
  EXPECT_EQ(n.kind, CallableKind::Method);
  EXPECT_EQ(n.file, FileId{2});
}

// The expected columns count from 1 and are part of the contract. A missing field is reported at
// the closing brace, a duplicate at the closing quote of the repeated key, a wrong scalar at its
// last byte and a wrong list or map at its opening bracket. An enumeration given null is reported
// at the first byte instead, as for `vis` at column 162.
TEST(ReplayRead, GraphRecordRefusals) {
  // These ten values take 44 bytes. Cutting at the last comma leaves nine values in 41 bytes, and
  // the two brackets make 43, the column of the `invalid length 9` refusal.
  const std::string ten = "\"C1\",\"a.f\",\"f\",\"function\",\"py\",\"F1\",1,2,0,10";
  // A key given as null still counts as given, so a second `test_role` is a duplicate even after a
  // null. When several fields are missing, the first in record order is named: `kind` and `file`
  // are both absent in the second row and `kind` is reported. Unknown keys are skipped however
  // deep their values go, and a 21st array value is refused at the comma before it, column 96.
  expect_cases(read_callable_node, {
      {"{\"id\":\"C1\",\"qualified_name\":\"a.f\",\"simple_name\":\"f\",\"kind\":\"function\",\"language\":\"py\","
       "\"file\":\"F1\",\"start_line\":1,\"end_line\":2,\"start_byte\":0}",
       "missing field `end_byte` at line 1 column 141"},
      {"{\"id\":\"C1\",\"qualified_name\":\"a\",\"simple_name\":\"f\",\"language\":\"py\",\"start_line\":1,"
       "\"end_line\":2,\"start_byte\":0,\"end_byte\":1}",
       "missing field `kind` at line 1 column 122"},
      {"[" + ten.substr(0, ten.rfind(',')) + "]", "invalid length 9, expected struct CallableNode with 20 elements at line 1 column 43"},
      {"[" + ten + ",\"\",\"\",[],false,null,\"unknown\",null,null,null,null,1]",
       "trailing characters at line 1 column 96"},
      {"[" + ten + ",\"\",\"\",[],false,null,\"unknown\",null,null,null,null]", ""},
      {"\"C1\"", "invalid type: string \"C1\", expected struct CallableNode at line 1 column 4"},
      {callable_doc(",\"synthetic\":true,\"synthetic\":null"), "duplicate field `synthetic` at line 1 column 183"},
      {callable_doc(",\"test_role\":null,\"test_role\":\"case\""), "duplicate field `test_role` at line 1 column 183"},
      {callable_doc(",\"extra\":{\"deep\":[[{\"x\":[1,2,{}]}]],\"more\":null}"), ""},
      {callable_doc(",\"attributes\":null"), "invalid type: null, expected a sequence at line 1 column 172"},
      {callable_doc(",\"attributes\":[]"), ""},
      {callable_doc(",\"attributes\":[1]"), "invalid type: integer `1`, expected a string at line 1 column 170"},
      {callable_doc(",\"rollup\":null"), ""},
      {callable_doc(",\"rollup\":{}"), "missing field `level` at line 1 column 166"},
      {callable_doc(",\"rollup\":{\"level\":\"file\",\"members\":2,\"files\":1,\"internal_calls\":0,"
                    "\"unreferenced_members\":0}"),
       "missing field `languages` at line 1 column 246"},
      {callable_doc(",\"rollup\":[\"file\",2,1,[\"py\"],0]"),
       "invalid length 5, expected struct RollupMeta with 6 elements at line 1 column 185"},
      {callable_doc(",\"vis\":null"), "expected value at line 1 column 162"},
      {callable_doc(",\"kind\":\"function\""), "duplicate field `kind` at line 1 column 161"},
  });
  // Six array values are refused and seven read, although the message speaks of 8 elements,
  // because that number includes the optional weight. A repeated key is refused before its value
  // is looked at: the second `confidence` holds the bad variant `High`, yet the duplicate is
  // reported. A bad value in turn comes before missing fields, as `{"confidence":"High"}` shows.
  // The weight 4294967296 is one more than 32 bits can hold.
  expect_cases(read_call_edge, {
      {edge_doc(), ""},
      {"[\"C1\",\"C2\",3,40,\"high\",{\"kind\":\"direct\"},\"intra-file\"]", ""},
      {"[\"C1\",\"C2\",3,40,\"high\",{\"kind\":\"direct\"}]",
       "invalid length 6, expected struct CallEdge with 8 elements at line 1 column 41"},
      {"{\"src\":17}", "invalid type: integer `17`, expected a string at line 1 column 9"},
      {edge_doc(",\"confidence\":\"High\""),
       "duplicate field `confidence` at line 1 column 132"},
      {"{\"confidence\":\"High\"}",
       "unknown variant `High`, expected one of `high`, `medium`, `low` at line 1 column 20"},
      {edge_doc(",\"weight\":4294967296"),
       "invalid value: integer `4294967296`, expected an unsigned 32-bit integer at line 1 column 139"},
  });
  // The first row passes a size of 4294967296 without complaint and fails only on the missing
  // status, so sizes are wider than 32 bits. A null timing is refused, which matters to
  // `finite_sample` below.
  expect_cases(read_file_record, {
      {"{\"id\":\"F1\",\"path\":\"a.py\",\"language\":\"python\",\"detected_via\":\"extension\",\"blake3\":\"00\","
       "\"size_bytes\":4294967296,\"lines\":1,\"parse_ms\":12}",
       "missing field `parse_status` at line 1 column 134"},
      {"[\"F1\",\"a.py\",\"py\",\"ext\",\"00\",1,1,null,\"ok\"]",
       "invalid type: null, expected a 64-bit float at line 1 column 37"},
      {"[\"F1\",7,\"py\",\"ext\",\"00\",1,1,1,\"ok\"]", "invalid type: integer `7`, expected path string at line 1 column 7"},
  });
}

// The size is 2^32, one past the 32-bit range, while the line count is 2^32 - 1, the largest that
// fits its field. The timing is written as the integer 12 and must arrive as 12.0. The path holds
// the two raw UTF-8 bytes of one letter, which must come through unchanged.
TEST(ReplayRead, FileRecordTakesIntegersAsFloatsAndKeepsLargeSizes) {
  FileRecord f;
  ASSERT_EQ(read_doc(read_file_record,
                     "[\"F1\",\"/w/\xC3\xA9.py\",\"py\",\"ext\",\"00\",4294967296,4294967295,12,\"ok\"]", f),
            "");
  EXPECT_EQ(f.path, "/w/\xC3\xA9.py");
  EXPECT_EQ(f.size_bytes, 4294967296ull);
  EXPECT_EQ(f.lines, 4294967295u);
  EXPECT_EQ(f.parse_ms, 12.0);
  EXPECT_FALSE(f.test_role);
}

// An id is a capital prefix letter followed by base-36 digits, where the digits may be in either
// case but the prefix may not. Leading zeros are allowed, so `C00a` is 10.
TEST(ReplayRead, IdsAreStrictTextForms) {
  // Twelve z digits give 36^12 - 1 = 4738381338321616895, which fits 64 bits. The refused list has
  // thirteen, and 36^13 - 1 is beyond the 64-bit range, so it must be an error and not a wrapped
  // number.
  const std::pair<std::string, std::uint64_t> good[] = {
      {"C0", 0}, {"Cz", 35}, {"CZ", 35}, {"C00a", 10}, {"Czzzzzzzzzzzz", 4738381338321616895ull}};
  for (const auto& [text, value] : good) {
    CallableId id;
    ASSERT_EQ(read_doc(read_callable_id, "\"" + text + "\"", id), "") << text;
    EXPECT_EQ(id.value, value) << text;
  }
  // The prefix tells the kinds of id apart, so a file id such as `F1` is no callable id. Signs,
  // spaces, a bare prefix and empty text are refused too, each at the closing quote.
  const std::pair<std::string, std::string> bad[] = {
      {"\"c1\"", "invalid id string: c1 at line 1 column 4"},
      {"\"C\"", "invalid id string: C at line 1 column 3"},
      {"\"C-1\"", "invalid id string: C-1 at line 1 column 5"},
      {"\"F1\"", "invalid id string: F1 at line 1 column 4"},
      {"\"\"", "invalid id string:  at line 1 column 2"},
      {"\"C zz\"", "invalid id string: C zz at line 1 column 6"},
      {"\"Czzzzzzzzzzzzz\"", "invalid id string: Czzzzzzzzzzzzz at line 1 column 16"},
      {"17", "invalid type: integer `17`, expected a string at line 1 column 2"},
  };
  for (const auto& [doc, expected] : bad) EXPECT_EQ(error_of(read_callable_id, doc), expected) << doc;
  FileId file;
  // The escape stands for the digit 1, so the id parser has to see `F1` and not the raw bytes of
  // the document.
  EXPECT_EQ(read_doc(read_file_id, "\"F\\u0031\"", file), "");  // unescaped before parsing
  EXPECT_EQ(file.value, 1u);
}

// A repeated key is allowed in an index, unlike a repeated field in a record. The later record
// replaces the earlier one, but the entry stays where the key was first met, so the order is C1,
// C2 although C1 was written last.
TEST(ReplayRead, IndexesKeepFirstPlaceAndLastRecord) {
  const std::string first = callable_doc();
  std::string second = callable_doc(",\"signature_hint\":\"second\"");
  // The first match is the value of `id`, the first member of the record. Giving it another id
  // shows that an entry is filed under the key of the map: the entry for C1 ends up holding a
  // record whose own id is C9.
  second.replace(second.find("\"C1\""), 4, "\"C9\"");  // the record's own id differs from its key
  const std::string doc = "{\"C1\":" + first + ",\"C2\":" + first + ",\"C1\":" + second + "}";
  OrderedMap<CallableId, CallableNode> index;
  JsonReader r(doc);
  ASSERT_TRUE(read_callables(r, index)) << r.error_text();
  ASSERT_EQ(index.size(), 2u);
  EXPECT_EQ(index.at_position(0).first, CallableId{1});
  EXPECT_EQ(index.at_position(0).second.signature_hint, "second");
  EXPECT_EQ(index.at_position(0).second.id, CallableId{9});
  EXPECT_EQ(index.at_position(1).first, CallableId{2});

  OrderedMap<CallableId, CallableNode> bad;
  // The bad key is refused before its value, which would be wrong as well. The key and colon for
  // C1 take 6 bytes and the record 155, the comma is column 162, and `"c2"` ends at 166.
  const std::string bad_key = "{\"C1\":" + first + ",\"c2\":[]}";
  JsonReader key(bad_key);
  EXPECT_FALSE(read_callables(key, bad));
  EXPECT_EQ(key.error_text(), "invalid id string: c2 at line 1 column 166");
  JsonReader arr("[]");
  EXPECT_FALSE(read_callables(arr, bad));
  EXPECT_EQ(arr.error_text(), "invalid type: sequence, expected a map at line 1 column 1");
}

// An empty cycle is kept as an entry of its own and not dropped, so the positions of the cycles
// after it stay the same.
TEST(ReplayRead, CycleLists) {
  std::vector<std::vector<CallableId>> cycles;
  ASSERT_EQ(read_doc(read_cycle_list, "[[],[\"C1\",\"C2\"]]", cycles), "");
  ASSERT_EQ(cycles.size(), 2u);
  EXPECT_TRUE(cycles[0].empty());
  EXPECT_EQ(cycles[1][1], CallableId{2});
  EXPECT_EQ(error_of(read_cycle_list, "[[1]]"), "invalid type: integer `1`, expected a string at line 1 column 3");
  EXPECT_EQ(error_of(read_cycle_list, "[{}]"), "invalid type: map, expected a sequence at line 1 column 2");
}

// --- audit records ----------------------------------------------------------------------------

const std::string kFileAuditRequired =
    "\"file\":\"F1\",\"path\":\"a.py\",\"language\":\"python\",\"detected_via\":\"ext\",\"blake3\":\"00\","
    "\"size_bytes\":4294967296,\"lines\":3,\"parse_ms\":12,\"parse_status\":\"ok\"";
// The braces are left off here and in the file record above, so a test can append more keys before
// closing the object. With the opening brace this text ends at column 72, and an appended key
// starts at 74 after its comma.
const std::string kCallRequired = "\"file\":\"F1\",\"site_line\":2,\"site_byte\":9,\"name\":\"f\",\"reason\":\"ambiguous\"";

// Each audit record is read with as little as it accepts. Lists come out empty, optional fields
// without a value and candidate counts as zero.
TEST(ReplayRead, AuditRecordsWithOnlyRequiredKeys) {
  AuditFileRecord a;
  ASSERT_EQ(read_doc(read_audit_file_record, "{" + kFileAuditRequired + "}", a), "");
  EXPECT_EQ(a.parse_ms, 12.0);
  EXPECT_EQ(a.size_bytes, 4294967296ull);
  EXPECT_FALSE(a.skip_reason || a.test_role);
  EXPECT_TRUE(a.callables.empty() && a.unresolved_calls.empty() && a.stdlib_calls.empty() &&
              a.external_calls.empty() && a.ffi.empty());

  AuditUnresolvedCall c;
  ASSERT_EQ(read_doc(read_audit_unresolved_call, "{" + kCallRequired + "}", c), "");
  EXPECT_FALSE(c.src);
  EXPECT_EQ(c.receiver_hint, "");
  EXPECT_EQ(c.reason.kind, UnresolvedReasonKind::AmbiguousInFile);
  EXPECT_EQ(c.receiver_provenance, ReceiverProvenance::None);
  EXPECT_EQ(c.candidates, CandidateCounts{});
  EXPECT_FALSE(c.name_screen_applied);

  // Candidate counts may be given in part, unlike the records that refuse a short array: `[3]`
  // fills the first count and leaves the other two at 0, and `{}` leaves all three at 0.
  ASSERT_EQ(read_doc(read_audit_unresolved_call, "{" + kCallRequired + ",\"candidates\":[3]}", c), "");
  EXPECT_EQ(c.candidates, (CandidateCounts{3, 0, 0}));
  ASSERT_EQ(read_doc(read_audit_unresolved_call, "{" + kCallRequired + ",\"candidates\":{},\"src\":null}", c), "");
  EXPECT_EQ(c.candidates, CandidateCounts{});

  AuditFfiRecord f;
  // All six values are needed in the array form, so an absent peer is written as null. The refusal
  // table shows the same record with five values failing.
  ASSERT_EQ(read_doc(read_audit_ffi_record, "[\"c-abi\",\"puts\",\"F1\",4,true,null]", f), "");
  EXPECT_TRUE(f.resolved);
  EXPECT_FALSE(f.peer);
  AuditCallableRef ref;
  ASSERT_EQ(read_doc(read_audit_callable_ref, "[\"C1\",\"m\",\"macro\",1,2,3,4]", ref), "");
  // The kind in this record is kept as plain text, so a word such as `macro` passes through as
  // written.
  EXPECT_EQ(ref.kind, "macro");
}

// Fields held behind a pointer read as the document says: a name screen present but empty
// is not an absent one, and texts the system never writes itself are the records' own.
TEST(ReplayRead, SparseFieldsKeepWhatTheDocumentSays) {
  AuditUnresolvedCall empty_screen;
  ASSERT_EQ(read_doc(read_audit_unresolved_call, "{" + kCallRequired + ",\"name_screen_applied\":\"\"}", empty_screen),
            "");
  // The check has to stop the test on failure, because the next line dereferences the value.
  ASSERT_TRUE(empty_screen.name_screen_applied);
  EXPECT_EQ(*empty_screen.name_screen_applied, "");
  AuditUnresolvedCall absent;
  ASSERT_EQ(read_doc(read_audit_unresolved_call, "{" + kCallRequired + "}", absent), "");
  // The two documents differ only in the empty name screen, so this inequality shows that equality
  // tells a present empty text from an absent one.
  EXPECT_NE(empty_screen, absent);

  // The edge is put on the heap so that it can be destroyed while its copy lives on.
  auto read = std::make_unique<CallEdge>();
  ASSERT_EQ(read_doc(read_call_edge,
                     "{\"src\":\"C1\",\"dst\":\"C2\",\"site_line\":3,\"site_byte\":40,\"confidence\":\"high\","
                     "\"via\":{\"kind\":\"ffi\",\"family\":\"c-abi\"},\"resolver\":\"someone-else:linker\"}",
                     *read),
            "");
  const CallEdge copy = *read;
  // From here on the copy stands alone. Its resolver and family must still read correctly, so a
  // copied edge may not depend on the lifetime of the edge it came from.
  read.reset();
  EXPECT_EQ(copy.resolver, "someone-else:linker");
  EXPECT_EQ(copy.via.family, "c-abi");
  CallEdge fixed = copy;
  // Equality goes by the text and not by how it is held: a fixed tag equals one read from a
  // document when the words match, and differs when they do not.
  fixed.resolver = TagText::fixed("someone-else:linker");
  EXPECT_EQ(fixed, copy);
  fixed.resolver = TagText::fixed("intra-file");
  EXPECT_NE(fixed, copy);
}

TEST(ReplayRead, AuditRecordRefusals) {
  // The second `parse_ms` is refused as a duplicate before its null is seen, while a lone null
  // `parse_ms` is refused as a value before the missing fields are counted. Lists may be left out
  // but not given as null.
  expect_cases(read_audit_file_record, {
      {"{" + kFileAuditRequired + ",\"callables\":null}",
       "invalid type: null, expected a sequence at line 1 column 166"},
      {"{" + kFileAuditRequired + ",\"ffi\":{}}", "invalid type: map, expected a sequence at line 1 column 157"},
      {"{" + kFileAuditRequired + ",\"parse_ms\":null}", "duplicate field `parse_ms` at line 1 column 160"},
      {"{\"parse_ms\":null}", "invalid type: null, expected a 64-bit float at line 1 column 16"},
      {"{\"lines\":4294967296}",
       "invalid value: integer `4294967296`, expected an unsigned 32-bit integer at line 1 column 19"},
      {"[\"F1\",\"a\",\"py\",\"e\",\"0\",1,1,1]",
       "invalid length 8, expected struct AuditFileRecord with 16 elements at line 1 column 29"},
      {"1", "invalid type: integer `1`, expected struct AuditFileRecord at line 1 column 1"},
  });
  // The array order is src, file, line, byte, name, receiver hint, reason. Five values give
  // `invalid length 6`, not 5: the hint may be left off, so the first value truly missed is the
  // seventh, with six places before it. Leaving out src does not shift the rest, since `F1` is
  // then read as a callable id and refused.
  expect_cases(read_audit_unresolved_call, {
      {"{" + kCallRequired + ",\"candidates\":null}",
       "invalid type: null, expected struct CandidateCounts at line 1 column 90"},
      {"{" + kCallRequired + ",\"receiver_hint\":null}", "invalid type: null, expected a string at line 1 column 93"},
      {"[null,\"F1\",2,9,\"f\",null,\"ambiguous\"]", "invalid type: null, expected a string at line 1 column 23"},
      {"{" + kCallRequired + ",\"receiver_provenance\":null}", "expected value at line 1 column 96"},
      {"[null,\"F1\",2,9,\"f\"]",
       "invalid length 6, expected struct AuditUnresolvedCall with 10 elements at line 1 column 19"},
      {"[\"F1\",2,9,\"f\",\"\",\"x\"]", "invalid id string: F1 at line 1 column 5"},
      {"{" + kCallRequired + ",\"name_screen_applied\":null,\"name_screen_applied\":null}",
       "duplicate field `name_screen_applied` at line 1 column 121"},
      {"{\"file\":\"F1\",\"site_line\":2,\"site_byte\":9,\"name\":\"f\"}", "missing field `reason` at line 1 column 52"},
  });
  // The flag must be a real boolean; the number 1 is not taken as true.
  expect_cases(read_audit_ffi_record, {
      {"[\"c-abi\",\"puts\",\"F1\",4,true]",
       "invalid length 5, expected struct AuditFfiRecord with 6 elements at line 1 column 28"},
      {"{\"family\":\"c\",\"symbol\":\"s\",\"site_file\":\"F1\",\"site_line\":4,\"resolved\":1}",
       "invalid type: integer `1`, expected a boolean at line 1 column 70"},
  });
  // Both `id` and `kind` are missing in the second row, and the one that comes first in the record
  // is named.
  expect_cases(read_audit_callable_ref, {
      {"{\"id\":\"C1\",\"qualified_name\":\"m\",\"kind\":\"f\",\"start_line\":1,\"end_line\":2,\"start_byte\":3}",
       "missing field `end_byte` at line 1 column 86"},
      {"{\"qualified_name\":\"m\",\"start_line\":1,\"end_line\":2,\"start_byte\":3,\"end_byte\":4}",
       "missing field `id` at line 1 column 78"},
  });
}

// --- run metrics ------------------------------------------------------------------------------

const std::string kMetricsKeys[19] = {
    "\"wall_ms\":12",
    "\"phases\":{\"walk_ms\":1,\"parse_ms\":2,\"extract_ms\":3,\"resolve_ms\":0,\"link_ms\":0.5,\"query_ms\":0,"
    "\"format_ms\":-1.25}",
    "\"files_discovered\":1", "\"files_analyzed\":2", "\"files_skipped\":3", "\"files_errored\":4",
    "\"bytes_processed\":18446744073709551615", "\"callables\":100", "\"edges\":7", "\"unresolved_calls\":8",
    "\"stdlib_calls\":9", "\"external_calls\":10", "\"ffi_detected\":11", "\"ffi_resolved\":12",
    "\"peak_rss_bytes\":13",
    "\"by_language\":{\"py\":{\"files\":1,\"callables\":2,\"edges\":3,\"unresolved\":4,\"stdlib\":5,\"external\":6},"
    "\"rs\":[1,1,1,1,1,1],\"py\":[6,5,4,3,2,1]}",
    "\"cycles\":[[],[\"C1\"]]", "\"longest_path_len\":4294967295",
    "\"confidence_histogram\":{\"high\":1,\"medium\":2,\"low\":3}"};

// Builds the metrics object from its 19 members, forwards or backwards. `replace_key` picks one
// member whose value becomes `with`; when `with` is empty the member is left out altogether.
std::string metrics_doc(bool reversed, std::string_view replace_key = "", std::string_view with = "") {
  std::string doc = "{";
  for (int k = 0; k < 19; ++k) {
    const std::string& member = kMetricsKeys[reversed ? 18 - k : k];
    std::string text = member;
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // It includes the quotes and the colon, so `callables` picks the top-level count and not the
    // key of the same name inside `by_language`.
    if (!replace_key.empty() && member.rfind("\"" + std::string(replace_key) + "\":", 0) == 0) {
      if (with.empty()) continue;
      text = "\"" + std::string(replace_key) + "\":" + std::string(with);
    }
    // The test looks at what has been written and not at k, so no stray comma appears when the
    // first member is the one left out.
    if (doc.size() > 1) doc += ",";
    doc += text;
  }
  return doc + "}";
}

// Comparing the written form of both results covers every metric the writer prints, whereas the
// checks after it pin down single values.
TEST(ReplayRead, MetricsInAnyKeyOrder) {
  RunMetrics a, b;
  ASSERT_EQ(read_doc(read_run_metrics, metrics_doc(false), a), "");
  ASSERT_EQ(read_doc(read_run_metrics, metrics_doc(true), b), "");
  std::string ja, jb;
  JsonWriter wa(ja), wb(jb);
  // The metrics writer adds its members to an object that is already open, so the caller has to
  // begin and end it.
  wa.begin_object();
  write_run_metrics(wa, a);
  wa.end_object();
  wb.begin_object();
  write_run_metrics(wb, b);
  wb.end_object();
  EXPECT_EQ(ja, jb);
  EXPECT_EQ(a.wall_ms, 12.0);
  EXPECT_EQ(a.phases.format_ms, -1.25);
  EXPECT_EQ(a.bytes_processed, 18446744073709551615ull);
  // `by_language` names `py` twice with `rs` between. As in the indexes, the last record wins and
  // the first place is kept, so position 0 is `py` with 6 files from `[6,5,4,3,2,1]`, and position
  // 1 is `rs`.
  ASSERT_EQ(a.by_language.size(), 2u);
  EXPECT_EQ(a.by_language.at_position(0).first, "py");
  EXPECT_EQ(a.by_language.at_position(0).second.files, 6u);
  EXPECT_EQ(a.by_language.at_position(1).second.external, 1u);
  ASSERT_EQ(a.cycles.size(), 2u);
  EXPECT_EQ(a.longest_path_len, 4294967295u);
  EXPECT_EQ(a.confidence_histogram.low, 3u);
}

TEST(ReplayRead, MetricsRefusals) {
  // The first 24 characters end just after the `a` of ` at line`, so the message is checked in
  // full while the column, which depends on the length of the whole document, is not.
  EXPECT_EQ(error_of(read_run_metrics, metrics_doc(false, "phases")).substr(0, 24), "missing field `phases` a");
  EXPECT_EQ(error_of(read_run_metrics, metrics_doc(false, "wall_ms", "null")).substr(0, 45),
            "invalid type: null, expected a 64-bit float a");
  const std::pair<std::string, std::string> cases[] = {
      {metrics_doc(false, "files_analyzed", "12.0"),
       "invalid type: floating point `12.0`, expected an unsigned 64-bit integer"},
      {metrics_doc(false, "longest_path_len", "4294967296"),
       "invalid value: integer `4294967296`, expected an unsigned 32-bit integer"},
      {metrics_doc(false, "by_language", "[]"), "invalid type: sequence, expected a map"},
      {metrics_doc(false, "by_language", "{\"py\":[1,2,3,4,5]}"),
       "invalid length 5, expected struct LanguageMetrics with 6 elements"},
      {metrics_doc(false, "phases",
                   "{\"walk_ms\":1,\"parse_ms\":2,\"extract_ms\":3,\"resolve_ms\":0,\"link_ms\":0,\"query_ms\":0}"),
       "missing field `format_ms`"},
      {metrics_doc(false, "confidence_histogram", "[1,2,3,4]"), "trailing characters"},
      {"{\"cycles\":[]}", "missing field `wall_ms`"},
      {"[1]", "invalid length 1, expected struct RunMetrics with 19 elements"},
  };
  for (const auto& [doc, expected] : cases) {
    // The reader is used directly here because `error_message` gives the words without the place,
    // and `read_doc` would return both.
    JsonReader r(doc);
    RunMetrics m;
    EXPECT_FALSE(read_run_metrics(r, m)) << doc;
    EXPECT_EQ(r.error_message(), expected) << doc;
  }
}

// --- enumerations and tagged values -------------------------------------------------------------

TEST(ReplayRead, PlainEnumerations) {
  // A variant may be written as plain text or as a map with that one key and the value null.
  Confidence c{};
  ASSERT_EQ(read_doc(read_confidence, "{\"medium\":null}", c), "");
  EXPECT_EQ(c, Confidence::Medium);
  // The map form takes one key and nothing but null. A second key is refused at the comma, column
  // 15 in the third row. Variant names are matched exactly, so `High` is unknown.
  expect_cases(read_confidence, {
      {"\"High\"", "unknown variant `High`, expected one of `high`, `medium`, `low` at line 1 column 6"},
      {"{\"medium\":1}", "invalid type: integer `1`, expected unit at line 1 column 11"},
      {"{\"medium\":null,\"low\":null}", "expected value at line 1 column 15"},
      {"{}", "expected value at line 1 column 2"},
      {"{\"mid\":null}", "unknown variant `mid`, expected one of `high`, `medium`, `low` at line 1 column 6"},
      {"null", "expected value at line 1 column 1"},
      {"2", "expected value at line 1 column 1"},
      {"[\"high\"]", "expected value at line 1 column 1"},
  });
  // The optional readers take null as no value, where the plain reader above refuses it with
  // `expected value`.
  std::optional<Confidence> absent = Confidence::High;
  ASSERT_EQ(read_doc(read_optional_confidence, "null", absent), "");
  EXPECT_FALSE(absent);
  std::optional<EntryKind> entry;
  ASSERT_EQ(read_doc(read_optional_entry_kind, "\"public\"", entry), "");
  EXPECT_EQ(entry, EntryKind::Public);
  std::optional<TestFileRule> rule;
  ASSERT_EQ(read_doc(read_optional_test_file_rule, "\"language-rule\"", rule), "");
  EXPECT_EQ(rule, TestFileRule::LanguageRule);
  ReceiverProvenance p{};
  ASSERT_EQ(read_doc(read_receiver_provenance, "\"field-type\"", p), "");
  EXPECT_EQ(p, ReceiverProvenance::FieldType);
  CallableKind kind{};
  EXPECT_EQ(read_doc(read_callable_kind, "\"group\"", kind), "");
  EXPECT_EQ(kind, CallableKind::Group);
}

// Kind and family may come in either order, so a family met first has to be kept until the kind
// says whether one is allowed. The array form needs both values, with null for a kind that has no
// family.
TEST(ReplayRead, ViaForms) {
  const std::pair<std::string, Via> good[] = {
      {"{\"kind\":\"ffi\",\"family\":\"c-abi\"}", Via{ViaKind::Ffi, "c-abi"}},
      {"{\"family\":\"c-abi\",\"kind\":\"ffi\"}", Via{ViaKind::Ffi, "c-abi"}},
      {"{\"x\":[1],\"family\":\"grpc\",\"y\":{},\"kind\":{\"descriptor\":null}}", Via{ViaKind::Descriptor, "grpc"}},
      {"{\"kind\":\"direct\",\"family\":null}", Via{ViaKind::Direct, ""}},
      {"{\"kind\":\"stdlib\"}", Via{ViaKind::Stdlib, ""}},
      {"[\"framework_entry\",\"flask\"]", Via{ViaKind::FrameworkEntry, "flask"}},
      {"[\"reference\",null]", Via{ViaKind::Reference, ""}},
  };
  for (const auto& [doc, expected] : good) {
    Via via;
    ASSERT_EQ(read_doc(read_via, doc, via), "") << doc;
    EXPECT_EQ(via, expected) << doc;
  }
  // A family on `direct` is refused at the family's own text in both orders: column 29 when it
  // comes last, and column 13 when it comes first, although the clash is known only once the kind
  // has been read. Only `framework_entry` with an underscore is a variant; the hyphenated spelling
  // is not.
  expect_cases(read_via, {
      {"\"direct\"", "invalid type: string \"direct\", expected adjacently tagged enum Via at line 1 column 8"},
      {"{\"kind\":\"framework-entry\"}",
       "unknown variant `framework-entry`, expected one of `direct`, `dynamic`, `reference`, `external`, "
       "`stdlib`, `ffi`, `descriptor`, `framework_entry` at line 1 column 25"},
      {"{\"kind\":\"ffi\"}", "missing field `family` at line 1 column 14"},
      {"{\"family\":\"x\"}", "missing field `kind` at line 1 column 14"},
      {"{\"kind\":\"direct\",\"family\":\"x\"}",
       "invalid type: string \"x\", expected unit variant Via::Direct at line 1 column 29"},
      {"{\"family\":\"x\",\"kind\":\"direct\"}",
       "invalid type: string \"x\", expected unit variant Via::Direct at line 1 column 13"},
      {"{\"kind\":\"ffi\",\"family\":\"a\",\"family\":\"b\"}", "duplicate field `family` at line 1 column 35"},
      {"{\"family\":\"a\",\"family\":\"b\"}", "duplicate field `family` at line 1 column 22"},
      {"{\"kind\":\"ffi\",\"family\":7}", "invalid type: integer `7`, expected a string at line 1 column 24"},
      {"{\"kind\":7}", "expected value at line 1 column 9"},
      {"[]", "invalid length 0, expected adjacently tagged enum Via at line 1 column 2"},
      {"[\"ffi\"]", "invalid length 1, expected adjacently tagged enum Via at line 1 column 7"},
      {"[1,\"x\"]", "invalid type: integer `1`, expected variant identifier at line 1 column 2"},
      {"[\"ffi\",\"x\",3]", "trailing characters at line 1 column 11"},
  });
}

// The kind decides the shape of the detail: none for `binary`, one number for `too-deep`, a pair
// for `long-line` and text for `gitignore`. The pair `[4096,120000]` fills the two number fields
// in that order.
TEST(ReplayRead, SkipReasonForms) {
  const std::pair<std::string, SkipReason> good[] = {
      {"[\"too-deep\",4000]", SkipReason{SkipKind::TooDeep, "", 4000, 0}},
      {"[\"binary\",null]", SkipReason{SkipKind::Binary, "", 0, 0}},
      {"{\"kind\":\"binary\",\"note\":[{}]}", SkipReason{SkipKind::Binary, "", 0, 0}},
      {"{\"detail\":[4096,120000],\"kind\":\"long-line\"}", SkipReason{SkipKind::LongLine, "", 4096, 120000}},
      {"{\"kind\":\"gitignore\",\"detail\":\".gitignore:3\"}", SkipReason{SkipKind::Gitignore, ".gitignore:3", 0, 0}},
  };
  for (const auto& [doc, expected] : good) {
    std::optional<SkipReason> reason;
    ASSERT_EQ(read_doc(read_skip_reason, doc, reason), "") << doc;
    ASSERT_TRUE(reason) << doc;
    EXPECT_EQ(*reason, expected) << doc;
  }
  std::optional<SkipReason> none = SkipReason{};
  ASSERT_EQ(read_doc(read_skip_reason, "null", none), "");
  EXPECT_FALSE(none);
  // Three numbers for `long-line` fail differently by key order. With the kind first, the pair is
  // read directly and the comma after the second number is trailing text, column 34. With the
  // detail first, the list is complete before its shape is known, so its length 3 is refused at
  // the closing bracket, column 17. A negative number is an invalid value, while 1.5 is an invalid
  // type.
  expect_cases(read_skip_reason, {
      {"{}", "missing field `kind` at line 1 column 2"},
      {"{\"kind\":\"binary\",\"kind\":\"binary\"}", "duplicate field `kind` at line 1 column 23"},
      {"[\"binary\"]", "invalid length 1, expected adjacently tagged enum SkipReason at line 1 column 10"},
      {"{\"kind\":\"long-line\",\"detail\":[1]}",
       "invalid length 1, expected tuple variant SkipReason::LongLine with 2 elements at line 1 column 32"},
      {"{\"kind\":\"long-line\",\"detail\":7}",
       "invalid type: integer `7`, expected tuple variant SkipReason::LongLine at line 1 column 30"},
      {"{\"kind\":\"long-line\",\"detail\":[1,2,3]}", "trailing characters at line 1 column 34"},
      {"{\"detail\":[1,2,3],\"kind\":\"long-line\"}",
       "invalid length 3, expected 2 elements in sequence at line 1 column 17"},
      {"{\"kind\":\"too-deep\",\"detail\":-1}",
       "invalid value: integer `-1`, expected an unsigned 64-bit integer at line 1 column 30"},
      {"{\"kind\":\"too-deep\",\"detail\":1.5}",
       "invalid type: floating point `1.5`, expected an unsigned 64-bit integer at line 1 column 31"},
      {"{\"kind\":\"binary\",\"detail\":true}",
       "invalid type: boolean `true`, expected unit variant SkipReason::Binary at line 1 column 30"},
      {"{\"kind\":\"parse-error\"}", "missing field `detail` at line 1 column 22"},
      {"\"binary\"", "invalid type: string \"binary\", expected adjacently tagged enum SkipReason at line 1 column 8"},
  });
}

// A reason is either a text or an object of stage and detail, and unknown words are kept rather
// than refused: they become `Other` with the word as its text. The two forms have separate word
// lists, so `no-candidate-in-file` as a plain text is such an unknown word. A repeated `stage` is
// allowed here and the last one counts.
TEST(ReplayRead, UnresolvedReasonForms) {
  const std::pair<std::string, UnresolvedReason> good[] = {
      {"\"ambiguous\"", UnresolvedReason{UnresolvedReasonKind::AmbiguousInFile, 0, ""}},
      {"\"ambiguous-in-file\"", UnresolvedReason{UnresolvedReasonKind::AmbiguousInFile, 0, ""}},
      {"\"no-candidate-in-scope\"", UnresolvedReason{UnresolvedReasonKind::NoCandidateInFile, 0, ""}},
      {"\"no-candidate-in-file\"", UnresolvedReason{UnresolvedReasonKind::Other, 0, "no-candidate-in-file"}},
      {"\"\"", UnresolvedReason{UnresolvedReasonKind::Other, 0, ""}},
      {"{\"stage\":\"weird\",\"detail\":5}", UnresolvedReason{UnresolvedReasonKind::Other, 0, "weird"}},
      {"{\"stage\":\"other\",\"detail\":\"why\"}", UnresolvedReason{UnresolvedReasonKind::Other, 0, "why"}},
      {"{\"stage\":\"weird\",\"stage\":\"stack-graphs\"}", UnresolvedReason{UnresolvedReasonKind::StackGraphs, 0, ""}},
      {"{\"detail\":null,\"stage\":{\"super-base-out-of-graph\":null}}",
       UnresolvedReason{UnresolvedReasonKind::SuperBaseOutOfGraph, 0, ""}},
      {"{\"stage\":\"fanout-cap-exceeded\",\"detail\":{\"candidates\":7,\"more\":1}}",
       UnresolvedReason{UnresolvedReasonKind::FanoutCapExceeded, 7, ""}},
      {"{\"stage\":\"not-in-scope-for-bare-call\",\"detail\":{\"methods\":4294967295}}",
       UnresolvedReason{UnresolvedReasonKind::NotInScopeForBareCall, 4294967295u, ""}},
  };
  for (const auto& [doc, expected] : good) {
    UnresolvedReason reason;
    ASSERT_EQ(read_doc(read_unresolved_reason, doc, reason), "") << doc;
    EXPECT_EQ(reason, expected) << doc;
  }
  // This is the shared end of the messages for values that are neither text nor object.
  const std::string any_reason = "expected an unresolved-reason string or {stage, detail} object";
  // Stage and detail are judged only after the whole object has been read, so these refusals point
  // at its last brace and not at the bad value: in `{"stage":3}` the 3 is column 10 and the error
  // column 11. An unknown stage is refused in the map form, as with `nope`, although as plain text
  // it would become `Other`. A count in the detail must fit 32 bits.
  expect_cases(read_unresolved_reason, {
      {"{\"stage\":\"other\"}", "missing field `detail` at line 1 column 17"},
      {"{\"detail\":\"x\"}", "missing field `stage` at line 1 column 14"},
      {"{\"stage\":\"fanout-cap-exceeded\",\"detail\":{\"candidates\":4294967296}}",
       "invalid value: integer `4294967296`, expected an unsigned 32-bit integer at line 1 column 66"},
      {"{\"stage\":\"value-ref-ambiguous\",\"detail\":{\"candidates\":-1}}",
       "invalid value: integer `-1`, expected an unsigned 32-bit integer at line 1 column 58"},
      {"{\"stage\":\"candidates-in-other-files\",\"detail\":{\"candidates\":2.5}}",
       "invalid type: floating point `2.5`, expected an unsigned 32-bit integer at line 1 column 65"},
      {"{\"stage\":\"fanout-cap-exceeded\",\"detail\":[7]}",
       "invalid type: sequence, expected struct variant UnresolvedReason::FanoutCapExceeded at line 1 column 44"},
      {"{\"stage\":\"fanout-cap-exceeded\"}", "missing field `detail` at line 1 column 31"},
      {"{\"stage\":\"fanout-cap-exceeded\",\"detail\":{}}", "missing field `candidates` at line 1 column 43"},
      {"{\"stage\":\"stack-graphs\",\"detail\":1}",
       "invalid type: integer `1`, expected unit variant UnresolvedReason::StackGraphs at line 1 column 35"},
      {"{\"stage\":3}", "invalid type: integer `3`, expected string or map at line 1 column 11"},
      {"{\"stage\":{}}", "invalid value: map, expected map with a single key at line 1 column 12"},
      {"{\"stage\":{\"a\":null,\"b\":null}}", "invalid value: map, expected map with a single key at line 1 column 29"},
      {"{\"stage\":{\"stack-graphs\":1}}", "invalid type: integer `1`, expected unit at line 1 column 28"},
      {"{\"stage\":{\"nope\":null}}",
       "unknown variant `nope`, expected one of `no-candidate-in-file`, `ambiguous-in-file`, "
       "`no-enclosing-callable`, `no-candidate-cross-file`, `stack-graphs`, `fanout-cap-exceeded`, "
       "`candidates-in-other-files`, `not-in-scope-for-bare-call`, `class-without-explicit-init`, "
       "`super-base-out-of-graph`, `value-ref-ambiguous`, `value-ref-no-enclosing`, `other` at line 1 column 23"},
      {"{\"stage\":\"other\",\"detail\":[]}", "invalid type: sequence, expected a string at line 1 column 29"},
      {"5", "invalid type: integer `5`, " + any_reason + " at line 1 column 1"},
      {"true", "invalid type: boolean `true`, " + any_reason + " at line 1 column 4"},
      {"null", "invalid type: null, " + any_reason + " at line 1 column 4"},
      {"[]", "invalid type: sequence, " + any_reason + " at line 1 column 1"},
      {"}", "expected value at line 1 column 1"},
  });
}

// Plain text and path text refuse a wrong type in different words, and only the optional reader
// accepts null.
TEST(ReplayRead, TextReaders) {
  std::optional<std::string> text = "x";
  ASSERT_EQ(read_doc(read_optional_text, "null", text), "");
  EXPECT_FALSE(text);
  EXPECT_EQ(error_of(read_optional_text, "1"), "invalid type: integer `1`, expected a string at line 1 column 1");
  EXPECT_EQ(error_of(read_path_text, "null"), "invalid type: null, expected path string at line 1 column 4");
}

// --- the whole document ---------------------------------------------------------------------------

// The writers' sample graph, with the non-finite timings (which the document writes as null
// and a reader refuses) made finite.
Graph finite_sample() {
  Graph g = format_fixture::sample_graph();
  // The entries are bound by reference, so the change reaches the graph. `isfinite` is false for
  // NaN and for both infinities, which covers each timing that could not be read back.
  for (auto& [id, f] : g.files) {
    if (!std::isfinite(f.parse_ms)) f.parse_ms = 2.5;
  }
  // The audit records carry their own timing apart from the file records, so they need the same
  // treatment or the document would still be refused.
  for (AuditFileRecord& a : g.file_audits) {
    if (!std::isfinite(a.parse_ms)) a.parse_ms = 7.0;
  }
  return g;
}

// Writing, reading and writing again must give the same text. That alone would miss a field that
// the writer leaves out, since it would be absent from both texts, hence the direct comparison of
// records afterwards.
TEST(ReplayRead, DocumentReadsBackToTheSameDocument) {
  const Graph g = finite_sample();
  std::string written;
  ASSERT_TRUE(write_graph_json(g, written));
  Graph back;
  JsonReader r(written);
  ASSERT_TRUE(read_graph_document(r, back)) << r.error_text();
  std::string again;
  ASSERT_TRUE(write_graph_json(back, again));
  EXPECT_EQ(again, written);
  // Every record survives, not only what the writer happens to print.
  EXPECT_EQ(back.edges, g.edges);
  EXPECT_EQ(back.unresolved, g.unresolved);
  EXPECT_EQ(back.file_audits, g.file_audits);
  // Equal sizes are required before the loop, because it uses positions of one index to look into
  // the other. Each position compares key and record together, so the order counts as well.
  ASSERT_EQ(back.callables.size(), g.callables.size());
  for (std::size_t i = 0; i < g.callables.size(); ++i) {
    EXPECT_EQ(back.callables.at_position(i), g.callables.at_position(i));
  }
  for (std::size_t i = 0; i < g.files.size(); ++i) EXPECT_EQ(back.files.at_position(i), g.files.at_position(i));
}

TEST(ReplayRead, GraphRecordForms) {
  std::string written;
  ASSERT_TRUE(write_graph_json(finite_sample(), written));
  Graph g;
  // Six values in an array replace the object.
  const std::string metrics = written.substr(written.find("\"metrics\": ") + 11);
  // The cut at the last brace removes the one that closes the document and keeps the one that
  // closes the metrics. This relies on metrics being the last member written. The value then takes
  // the sixth place in the array, after two empty maps and three empty lists.
  const std::string array_doc =
      "[{}, {}, [], [], [], " + metrics.substr(0, metrics.rfind('}')) + "]";
  JsonReader arr(array_doc);
  EXPECT_TRUE(read_graph_document(arr, g)) << arr.error_text();
  JsonReader three("[{}, {}, []]");
  EXPECT_FALSE(read_graph_document(three, g));
  EXPECT_EQ(three.error_text(), "invalid length 3, expected struct Graph with 6 elements at line 1 column 12");
  JsonReader dup("{\"edges\": [], \"edges\": []}");
  EXPECT_FALSE(read_graph_document(dup, g));
  EXPECT_EQ(dup.error_text(), "duplicate field `edges` at line 1 column 21");
  // The `schema` member causes no complaint and is not one of the six elements. With callables
  // present, `files` is the first field missing in record order, so it is the one named.
  JsonReader none("{\"schema\": \"qov.graph.v2\", \"callables\": {}}");
  EXPECT_FALSE(read_graph_document(none, g));
  EXPECT_EQ(none.error_text(), "missing field `files` at line 1 column 43");
}

}  // namespace
}  // namespace qov
