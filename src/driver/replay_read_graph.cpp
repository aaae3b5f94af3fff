// Reading the graph's own records back: the callable and file indexes, the edge list, the
// rollup record of a group node, and the id and list readers the other records share.
#include "driver/replay_read.hpp"
#include "driver/replay_record.hpp"

#include <string>
#include <unordered_map>

namespace qov {
namespace {

// The id text of a JSON string: its unescaped text through the strict id parser.
template <class Id, class Parse>
bool read_id(JsonReader& r, Id& out, Parse parse) {
  // Checked before reading, so a number or null is reported as a wrong type and not as a bad id.
  if (r.peek() != '"') return r.invalid_type("a string");
  std::string_view text;
  if (!r.read_string(text)) return false;
  auto parsed = parse(text);
  // The parser returns a variant: alternative 0 is the id and alternative 1 the error text. The
  // index has to be tested before std::get, which throws on the wrong alternative, and out is
  // written only for a good id.
  if (parsed.index() != 0) return invalid_id_error(r, std::get<1>(parsed));
  out = std::get<0>(parsed);
  return true;
}

// An index keyed by id: members in document order, a repeated key keeping its first place.
// The same key written twice is taken leniently (the later record wins), but two different
// keys that read as one id (C1 and C01, Ca and CA) would make one record vanish without a
// word, so that is refused, naming both keys.
template <class Id, class Record, class Parse, class ReadRecord>
bool read_index(JsonReader& r, OrderedMap<Id, Record>& out, Parse parse, ReadRecord read_one) {
  // Maps the numeric value of an id to the key text that first produced it, which is what makes
  // two spellings of one id visible. It lives for one call, so callable and file ids cannot
  // collide with each other.
  std::unordered_map<std::uint64_t, std::string> key_of_id;
  return read_members(r, [&](std::string_view key) {
    auto parsed = parse(key);
    // Reported at the end of the key, so the position points at the key and not at the record
    // after it.
    if (parsed.index() != 0) return r.fail_at("invalid id string: " + std::get<1>(parsed), r.key_end());
    // try_emplace leaves an existing entry alone, so first still holds the earliest spelling. A
    // second C1 compares equal and goes on to replace the record; C01 after C1 finds the same
    // number with a different text and is refused.
    const auto [first, fresh] = key_of_id.try_emplace(std::get<0>(parsed).value, key);
    if (!fresh && first->second != key) {
      return r.fail_at("ids " + first->second + " and " + std::string(key) + " read as the same id", r.key_end());
    }
    // A new record for each member, so a field left out of one record cannot pick up a value from
    // the one before. It enters the map only after it has been read completely.
    Record record;
    if (!read_one(r, record)) return false;
    out.insert_or_assign(std::get<0>(parsed), std::move(record));
    return true;
  });
}

// Each entry gives a key, whether it may be left out, and the function that stores its value in
// the record. The number of entries stands in the type and again in the message text, so adding a
// field means changing both.
const RecordShape<RollupMeta, 6> kRollupShape = {
    "struct RollupMeta",
    "struct RollupMeta with 6 elements",
    {{
        {"level", FieldNeed::Required, text_field<RollupMeta, &RollupMeta::level>},
        {"members", FieldNeed::Required, u32_field<RollupMeta, &RollupMeta::members>},
        {"files", FieldNeed::Required, u32_field<RollupMeta, &RollupMeta::files>},
        {"languages", FieldNeed::Required, [](JsonReader& r, RollupMeta& m) { return read_string_list(r, m.languages); }},
        {"internal_calls", FieldNeed::Required, u32_field<RollupMeta, &RollupMeta::internal_calls>},
        {"unreferenced_members", FieldNeed::Required, u32_field<RollupMeta, &RollupMeta::unreferenced_members>},
    }}};

// The first ten fields, up to "end_byte", are required and the other ten may be absent.
// "visibility" and "vis" are separate fields: the first is free text, the second must be one of
// the names read_visibility accepts. Small lambdas adapt readers that take a single member to the
// table, which passes the whole node.
const RecordShape<CallableNode, 20> kCallableShape = {
    "struct CallableNode",
    "struct CallableNode with 20 elements",
    {{
        {"id", FieldNeed::Required, [](JsonReader& r, CallableNode& n) { return read_callable_id(r, n.id); }},
        {"qualified_name", FieldNeed::Required, text_field<CallableNode, &CallableNode::qualified_name>},
        {"simple_name", FieldNeed::Required, text_field<CallableNode, &CallableNode::simple_name>},
        {"kind", FieldNeed::Required, [](JsonReader& r, CallableNode& n) { return read_callable_kind(r, n.kind); }},
        {"language", FieldNeed::Required, text_field<CallableNode, &CallableNode::language>},
        {"file", FieldNeed::Required, [](JsonReader& r, CallableNode& n) { return read_file_id(r, n.file); }},
        {"start_line", FieldNeed::Required, u32_field<CallableNode, &CallableNode::start_line>},
        {"end_line", FieldNeed::Required, u32_field<CallableNode, &CallableNode::end_line>},
        {"start_byte", FieldNeed::Required, u32_field<CallableNode, &CallableNode::start_byte>},
        {"end_byte", FieldNeed::Required, u32_field<CallableNode, &CallableNode::end_byte>},
        {"signature_hint", FieldNeed::Defaulted, text_field<CallableNode, &CallableNode::signature_hint>},
        {"visibility", FieldNeed::Defaulted, text_field<CallableNode, &CallableNode::visibility>},
        {"attributes", FieldNeed::Defaulted,
         [](JsonReader& r, CallableNode& n) { return read_string_list(r, n.attributes); }},
        {"synthetic", FieldNeed::Defaulted, [](JsonReader& r, CallableNode& n) { return r.read_bool(n.synthetic); }},
        {"trait_impl_target", FieldNeed::Defaulted,
         [](JsonReader& r, CallableNode& n) { return read_optional_text(r, n.trait_impl_target); }},
        {"vis", FieldNeed::Defaulted, [](JsonReader& r, CallableNode& n) { return read_visibility(r, n.vis); }},
        {"test_role", FieldNeed::Defaulted,
         [](JsonReader& r, CallableNode& n) { return read_optional_test_role(r, n.test_role); }},
        {"unreferenced", FieldNeed::Defaulted,
         [](JsonReader& r, CallableNode& n) { return read_optional_confidence(r, n.unreferenced); }},
        {"rollup", FieldNeed::Defaulted, [](JsonReader& r, CallableNode& n) { return read_rollup_meta(r, n.rollup); }},
        {"framework_entry", FieldNeed::Defaulted,
         [](JsonReader& r, CallableNode& n) { return read_optional_entry_kind(r, n.framework_entry); }},
    }}};

// "test_role" is the one field that may be absent. It takes the names of TestFileRule here, not
// those of TestRole as the field of the same name in a callable does. "path" has its own reader so
// that a wrong type is reported as a path.
const RecordShape<FileRecord, 10> kFileShape = {
    "struct FileRecord",
    "struct FileRecord with 10 elements",
    {{
        {"id", FieldNeed::Required, [](JsonReader& r, FileRecord& f) { return read_file_id(r, f.id); }},
        {"path", FieldNeed::Required, [](JsonReader& r, FileRecord& f) { return read_path_text(r, f.path); }},
        {"language", FieldNeed::Required, text_field<FileRecord, &FileRecord::language>},
        {"detected_via", FieldNeed::Required, text_field<FileRecord, &FileRecord::detected_via>},
        {"blake3", FieldNeed::Required, text_field<FileRecord, &FileRecord::blake3>},
        {"size_bytes", FieldNeed::Required, [](JsonReader& r, FileRecord& f) { return r.read_u64(f.size_bytes); }},
        {"lines", FieldNeed::Required, u32_field<FileRecord, &FileRecord::lines>},
        {"parse_ms", FieldNeed::Required, [](JsonReader& r, FileRecord& f) { return r.read_f64(f.parse_ms); }},
        {"parse_status", FieldNeed::Required, text_field<FileRecord, &FileRecord::parse_status>},
        {"test_role", FieldNeed::Defaulted,
         [](JsonReader& r, FileRecord& f) { return read_optional_test_file_rule(r, f.test_role); }},
    }}};

// "src" and "dst" are checked for the form of an id; these readers do not look them up in the
// callable index. Only "weight" may be left out.
const RecordShape<CallEdge, 8> kEdgeShape = {
    "struct CallEdge",
    "struct CallEdge with 8 elements",
    {{
        {"src", FieldNeed::Required, [](JsonReader& r, CallEdge& e) { return read_callable_id(r, e.src); }},
        {"dst", FieldNeed::Required, [](JsonReader& r, CallEdge& e) { return read_callable_id(r, e.dst); }},
        {"site_line", FieldNeed::Required, u32_field<CallEdge, &CallEdge::site_line>},
        {"site_byte", FieldNeed::Required, u32_field<CallEdge, &CallEdge::site_byte>},
        {"confidence", FieldNeed::Required, [](JsonReader& r, CallEdge& e) { return read_confidence(r, e.confidence); }},
        {"via", FieldNeed::Required, [](JsonReader& r, CallEdge& e) { return read_via(r, e.via); }},
        {"resolver", FieldNeed::Required, text_field<CallEdge, &CallEdge::resolver>},
        {"weight", FieldNeed::Defaulted, u32_field<CallEdge, &CallEdge::weight>},
    }}};

}  // namespace

// Places the error where the reader stands, which for read_id is after the string. read_index does
// not use it, because a bad key has to be reported at the end of the key.
bool invalid_id_error(JsonReader& r, std::string_view text) {
  return r.fail("invalid id string: " + std::string(text));
}

bool read_callable_id(JsonReader& r, CallableId& out) { return read_id(r, out, parse_callable_id); }
bool read_file_id(JsonReader& r, FileId& out) { return read_id(r, out, parse_file_id); }

// null is handled by read_nullable; anything else must be a valid id, with the same errors as a
// required one.
bool read_optional_callable_id(JsonReader& r, std::optional<CallableId>& out) {
  return read_nullable(r, out, read_callable_id);
}

bool read_string_list(JsonReader& r, std::vector<std::string>& out) {
  return read_list(r, out, [](JsonReader& rr, std::string& s) { return rr.read_text(s); });
}

// Two nested list reads: the outer one collects cycles, the inner one the ids of a cycle. [["C1",
// "C2"], ["C3"]] gives one cycle of two ids and one of a single id. One bad id fails the whole
// list.
bool read_cycle_list(JsonReader& r, std::vector<std::vector<CallableId>>& out) {
  return read_list(r, out, [](JsonReader& rr, std::vector<CallableId>& cycle) {
    return read_list(rr, cycle, [](JsonReader& r3, CallableId& id) { return read_callable_id(r3, id); });
  });
}

// take_null answers twice: its return value says whether reading worked, was_null whether a null
// stood there. The two must not be mixed up, since a value other than null is no failure and goes
// on to read_record.
bool read_rollup_meta(JsonReader& r, RollupBox& out) {
  bool was_null = false;
  if (!r.take_null(was_null)) return false;
  if (was_null) {
    // An explicit null empties the box, so a rollup from an earlier use of the same node does not
    // stay behind.
    out = RollupBox();
    return true;
  }
  // Read into a local record and moved into the box at the end, so a refused rollup leaves out
  // unchanged.
  RollupMeta meta;
  if (!read_record(r, kRollupShape, meta)) return false;
  out = RollupBox(std::move(meta));
  return true;
}

// Gives the shape table a plain function name, which lets read_callables pass it to read_index as
// the record reader. The two functions below serve read_files and read_edges in the same way.
bool read_callable_node(JsonReader& r, CallableNode& out) { return read_record(r, kCallableShape, out); }
bool read_file_record(JsonReader& r, FileRecord& out) { return read_record(r, kFileShape, out); }
bool read_call_edge(JsonReader& r, CallEdge& out) { return read_record(r, kEdgeShape, out); }

// The keys go through the same strict parser as the "id" field inside each node, so both places
// accept the same spellings.
bool read_callables(JsonReader& r, OrderedMap<CallableId, CallableNode>& out) {
  return read_index(r, out, parse_callable_id, read_callable_node);
}

bool read_files(JsonReader& r, OrderedMap<FileId, FileRecord>& out) {
  return read_index(r, out, parse_file_id, read_file_record);
}

// Edges form a list without keys, so the same-id check that read_index makes has no counterpart
// here.
bool read_edges(JsonReader& r, std::vector<CallEdge>& out) { return read_list(r, out, read_call_edge); }

}  // namespace qov
