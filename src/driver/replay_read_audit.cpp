// Reading the audit trail of a saved graph document back: the unresolved calls (top-level and
// per file), the per-file audit records with their callable references and foreign-function
// records, and the candidate counts of an unresolved call.
#include "driver/replay_read.hpp"
#include "driver/replay_record.hpp"

namespace qov {
namespace {


// Reads audit records by table: each record type has a constant shape that pairs every key with
// how far it is needed and a function that stores the value in one member, and the functions at
// the end hand their shape to read_record. The tables nest through those same functions: a file
// record reads lists of callable references, foreign-function records and unresolved calls, and an
// unresolved call reads its candidate counts. A refusal at any depth travels up as a plain false,
// while its error stays in the reader. The tables are constant, so the reader and the output
// record carry all the state of a read.
bool read_unresolved_list(JsonReader& r, std::vector<AuditUnresolvedCall>& out) {
  // The three call lists of a file record all pass through here, so an entry of stdlib_calls or
  // external_calls takes the same keys as one of unresolved_calls, and a change to
  // kUnresolvedShape reaches all three.
  return read_list(r, out, read_audit_unresolved_call);
}

// All three rows are Defaulted, so an object that holds only "package" is enough. The count 3
// stands both in the template argument and in the message text; a new row has to change both.
const RecordShape<CandidateCounts, 3> kCountsShape = {
    "struct CandidateCounts",
    "struct CandidateCounts with 3 elements",
    {{
        {"file_local", FieldNeed::Defaulted, u32_field<CandidateCounts, &CandidateCounts::file_local>},
        {"package", FieldNeed::Defaulted, u32_field<CandidateCounts, &CandidateCounts::package>},
        {"workspace", FieldNeed::Defaulted, u32_field<CandidateCounts, &CandidateCounts::workspace>},
    }}};

// `src` and the Defaulted rows differ in the array form: there the place of `src` has to be
// filled, though an object may leave the key out. `reason` and `receiver_provenance` go through
// enumeration readers, while `name` and `receiver_hint` are kept as plain text.
const RecordShape<AuditUnresolvedCall, 10> kUnresolvedShape = {
    "struct AuditUnresolvedCall",
    "struct AuditUnresolvedCall with 10 elements",
    {{
        {"src", FieldNeed::RequiredInArray,
         [](JsonReader& r, AuditUnresolvedCall& c) { return read_optional_callable_id(r, c.src); }},
        {"file", FieldNeed::Required, [](JsonReader& r, AuditUnresolvedCall& c) { return read_file_id(r, c.file); }},
        {"site_line", FieldNeed::Required, u32_field<AuditUnresolvedCall, &AuditUnresolvedCall::site_line>},
        {"site_byte", FieldNeed::Required, u32_field<AuditUnresolvedCall, &AuditUnresolvedCall::site_byte>},
        {"name", FieldNeed::Required, text_field<AuditUnresolvedCall, &AuditUnresolvedCall::name>},
        {"receiver_hint", FieldNeed::Defaulted, text_field<AuditUnresolvedCall, &AuditUnresolvedCall::receiver_hint>},
        {"reason", FieldNeed::Required,
         [](JsonReader& r, AuditUnresolvedCall& c) { return read_unresolved_reason(r, c.reason); }},
        {"receiver_provenance", FieldNeed::Defaulted,
         [](JsonReader& r, AuditUnresolvedCall& c) { return read_receiver_provenance(r, c.receiver_provenance); }},
        {"candidates", FieldNeed::Defaulted,
         [](JsonReader& r, AuditUnresolvedCall& c) { return read_candidate_counts(r, c.candidates); }},
        {"name_screen_applied", FieldNeed::Defaulted,
         [](JsonReader& r, AuditUnresolvedCall& c) { return read_optional_sparse_text(r, c.name_screen_applied); }},
    }}};

// `kind` is read as plain text here, not through read_callable_kind, so it stays whatever the
// document says. The line and byte bounds are four separate numbers, and no row checks a start
// against its end.
const RecordShape<AuditCallableRef, 7> kCallableRefShape = {
    "struct AuditCallableRef",
    "struct AuditCallableRef with 7 elements",
    {{
        {"id", FieldNeed::Required, [](JsonReader& r, AuditCallableRef& c) { return read_callable_id(r, c.id); }},
        {"qualified_name", FieldNeed::Required, text_field<AuditCallableRef, &AuditCallableRef::qualified_name>},
        {"kind", FieldNeed::Required, text_field<AuditCallableRef, &AuditCallableRef::kind>},
        {"start_line", FieldNeed::Required, u32_field<AuditCallableRef, &AuditCallableRef::start_line>},
        {"end_line", FieldNeed::Required, u32_field<AuditCallableRef, &AuditCallableRef::end_line>},
        {"start_byte", FieldNeed::Required, u32_field<AuditCallableRef, &AuditCallableRef::start_byte>},
        {"end_byte", FieldNeed::Required, u32_field<AuditCallableRef, &AuditCallableRef::end_byte>},
    }}};

// `resolved` and `peer` are read independently: a record with `resolved` true and a null `peer` is
// accepted as it stands, so code that uses the peer must test it.
const RecordShape<AuditFfiRecord, 6> kFfiShape = {
    "struct AuditFfiRecord",
    "struct AuditFfiRecord with 6 elements",
    {{
        {"family", FieldNeed::Required, text_field<AuditFfiRecord, &AuditFfiRecord::family>},
        {"symbol", FieldNeed::Required, text_field<AuditFfiRecord, &AuditFfiRecord::symbol>},
        {"site_file", FieldNeed::Required, [](JsonReader& r, AuditFfiRecord& f) { return read_file_id(r, f.site_file); }},
        {"site_line", FieldNeed::Required, u32_field<AuditFfiRecord, &AuditFfiRecord::site_line>},
        {"resolved", FieldNeed::Required, [](JsonReader& r, AuditFfiRecord& f) { return r.read_bool(f.resolved); }},
        {"peer", FieldNeed::RequiredInArray,
         [](JsonReader& r, AuditFfiRecord& f) { return read_optional_callable_id(r, f.peer); }},
    }}};

// The `test_role` key holds a TestFileRule, so its row calls read_optional_test_file_rule and not
// the similarly named read_optional_test_role. `size_bytes` is read as 64 bits but `lines` as 32.
// With two entries in `unresolved_calls`, read_unresolved_list runs once and
// read_audit_unresolved_call twice, each call reading its own `candidates` if present.
const RecordShape<AuditFileRecord, 16> kFileAuditShape = {
    "struct AuditFileRecord",
    "struct AuditFileRecord with 16 elements",
    {{
        {"file", FieldNeed::Required, [](JsonReader& r, AuditFileRecord& a) { return read_file_id(r, a.file); }},
        {"path", FieldNeed::Required, [](JsonReader& r, AuditFileRecord& a) { return read_path_text(r, a.path); }},
        {"language", FieldNeed::Required, text_field<AuditFileRecord, &AuditFileRecord::language>},
        {"detected_via", FieldNeed::Required, text_field<AuditFileRecord, &AuditFileRecord::detected_via>},
        {"blake3", FieldNeed::Required, text_field<AuditFileRecord, &AuditFileRecord::blake3>},
        {"size_bytes", FieldNeed::Required, [](JsonReader& r, AuditFileRecord& a) { return r.read_u64(a.size_bytes); }},
        {"lines", FieldNeed::Required, u32_field<AuditFileRecord, &AuditFileRecord::lines>},
        {"parse_ms", FieldNeed::Required, [](JsonReader& r, AuditFileRecord& a) { return r.read_f64(a.parse_ms); }},
        {"parse_status", FieldNeed::Required, text_field<AuditFileRecord, &AuditFileRecord::parse_status>},
        {"skip_reason", FieldNeed::Defaulted,
         [](JsonReader& r, AuditFileRecord& a) { return read_skip_reason(r, a.skip_reason); }},
        {"test_role", FieldNeed::Defaulted,
         [](JsonReader& r, AuditFileRecord& a) { return read_optional_test_file_rule(r, a.test_role); }},
        {"callables", FieldNeed::Defaulted,
         [](JsonReader& r, AuditFileRecord& a) { return read_list(r, a.callables, read_audit_callable_ref); }},
        {"unresolved_calls", FieldNeed::Defaulted,
         [](JsonReader& r, AuditFileRecord& a) { return read_unresolved_list(r, a.unresolved_calls); }},
        {"stdlib_calls", FieldNeed::Defaulted,
         [](JsonReader& r, AuditFileRecord& a) { return read_unresolved_list(r, a.stdlib_calls); }},
        {"external_calls", FieldNeed::Defaulted,
         [](JsonReader& r, AuditFileRecord& a) { return read_unresolved_list(r, a.external_calls); }},
        {"ffi", FieldNeed::Defaulted,
         [](JsonReader& r, AuditFileRecord& a) { return read_list(r, a.ffi, read_audit_ffi_record); }},
    }}};

}  // namespace

// The table rows above can call these functions before their definitions because the header
// declares them; the shapes themselves stay private to this file.
bool read_candidate_counts(JsonReader& r, CandidateCounts& out) { return read_record(r, kCountsShape, out); }
// Also the element reader that read_unresolved_list passes to read_list, so its signature has to
// stay one reader and one output record.
bool read_audit_unresolved_call(JsonReader& r, AuditUnresolvedCall& out) {
  return read_record(r, kUnresolvedShape, out);
}
bool read_audit_callable_ref(JsonReader& r, AuditCallableRef& out) { return read_record(r, kCallableRefShape, out); }
bool read_audit_ffi_record(JsonReader& r, AuditFfiRecord& out) { return read_record(r, kFfiShape, out); }
bool read_audit_file_record(JsonReader& r, AuditFileRecord& out) { return read_record(r, kFileAuditShape, out); }

}  // namespace qov
