// The audit members of the graph document: `unresolved` and `file_audits`.
#include "format/json.hpp"

namespace qov {
namespace {

// The stage is always written, but the shape of "detail" depends on the kind: a string for Other,
// an object with one number for kinds that carry a count, and no member at all for the rest. A
// reader has to accept all three.
void write_unresolved_reason(JsonWriter& json, const UnresolvedReason& reason) {
  json.begin_object();
  json.member_string("stage", reason.text());
  if (reason.kind == UnresolvedReasonKind::Other) {
    json.member_string("detail", reason.detail);
  } else if (UnresolvedReason::carries_count(reason.kind)) {
    json.key("detail");
    json.begin_object();
    // The same count field is published under a name that tells what was counted: methods for a
    // bare call with nothing in scope, candidates for the other counting kinds.
    json.member_u64(reason.kind == UnresolvedReasonKind::NotInScopeForBareCall ? "methods" : "candidates",
                    reason.count);
    json.end_object();
  }
  json.end_object();
}

void write_unresolved_call(JsonWriter& json, const AuditUnresolvedCall& call) {
  json.begin_object();
  json.key("src");
  // A call without a source callable keeps its "src" member as null, whereas the optional hints
  // further down are left out.
  if (call.src) {
    json.callable_id(*call.src);
  } else {
    json.null();
  }
  json.key("file");
  json.file_id(call.file);
  json.member_u64("site_line", call.site_line);
  json.member_u64("site_byte", call.site_byte);
  json.member_string("name", call.name);
  if (!call.receiver_hint.empty()) json.member_string("receiver_hint", call.receiver_hint);
  json.key("reason");
  write_unresolved_reason(json, call.reason);
  if (call.receiver_provenance != ReceiverProvenance::None) {
    json.member_string("receiver_provenance", text_of(call.receiver_provenance));
  }
  // The three counts are written together or not at all. With 0, 2 and 0 the zeros appear too;
  // only 0, 0 and 0 drops the object.
  if (!call.candidates.all_zero()) {
    json.key("candidates");
    json.begin_object();
    json.member_u64("file_local", call.candidates.file_local);
    json.member_u64("package", call.candidates.package);
    json.member_u64("workspace", call.candidates.workspace);
    json.end_object();
  }
  // Tests whether a value is set, not what it holds, so an empty but present text is still
  // written.
  if (call.name_screen_applied) json.member_string("name_screen_applied", *call.name_screen_applied);
  json.end_object();
}

void write_skip_reason(JsonWriter& json, const SkipReason& reason) {
  json.begin_object();
  json.member_string("kind", reason.kind_text());
  // Each kind is listed and there is no default, which lets a compiler that checks enum switches
  // point out a kind added later. The payload field read must match the kind.
  switch (reason.kind) {
    case SkipKind::Gitignore:
    case SkipKind::Qovignore:
    case SkipKind::Builtin:
    case SkipKind::LanguageFilter:
    case SkipKind::ParseError:
    case SkipKind::UnreadableDirectory:
      json.member_string("detail", reason.text);
      break;
    case SkipKind::TooDeep:
      // Here the detail is a number, not a string as in the cases above.
      json.member_u64("detail", reason.limit);
      break;
    case SkipKind::LongLine:
      // Two numbers go out as an array whose order is the only thing telling them apart: the limit
      // first, then the longest line found. Swapping them would change the meaning without
      // breaking the syntax.
      json.key("detail");
      json.begin_array();
      json.element();
      json.u64(reason.limit);
      json.element();
      json.u64(reason.longest);
      json.end_array();
      break;
    case SkipKind::UnknownExtension:
    case SkipKind::Binary:
    case SkipKind::SymlinkOutsideRoot:
    case SkipKind::TooLarge:
    // These kinds carry no further data, so the object holds just "kind".
    case SkipKind::Minified:
      break;
  }
  json.end_object();
}

void write_callable_ref(JsonWriter& json, const AuditCallableRef& ref) {
  json.begin_object();
  json.key("id");
  json.callable_id(ref.id);
  json.member_string("qualified_name", ref.qualified_name);
  json.member_string("kind", ref.kind);
  json.member_u64("start_line", ref.start_line);
  json.member_u64("end_line", ref.end_line);
  json.member_u64("start_byte", ref.start_byte);
  json.member_u64("end_byte", ref.end_byte);
  json.end_object();
}

// Both "resolved" and "peer" are always written, each from its own field; the flag is not derived
// from the presence of a peer.
void write_ffi_record(JsonWriter& json, const AuditFfiRecord& ffi) {
  json.begin_object();
  json.member_string("family", ffi.family);
  json.member_string("symbol", ffi.symbol);
  json.key("site_file");
  json.file_id(ffi.site_file);
  json.member_u64("site_line", ffi.site_line);
  json.key("resolved");
  json.boolean(ffi.resolved);
  json.key("peer");
  if (ffi.peer) {
    json.callable_id(*ffi.peer);
  } else {
    json.null();
  }
  json.end_object();
}

// Shared form of the optional lists: an empty list leaves no trace, not even its key. Otherwise
// each item gets its separator here, so write_one must write exactly one value and no separator of
// its own.
template <class T, class WriteOne>
void write_list_if_any(JsonWriter& json, std::string_view key, const std::vector<T>& items, WriteOne write_one) {
  if (items.empty()) return;
  json.key(key);
  json.begin_array();
  for (const T& item : items) {
    json.element();
    write_one(json, item);
  }
  json.end_array();
}

// The fixed file facts come first, then whatever applies to this file. A file with no skip reason,
// test role or list entries ends after parse_status.
Status write_file_audit(JsonWriter& json, const AuditFileRecord& audit) {
  json.begin_object();
  json.key("file");
  json.file_id(audit.file);
  json.key("path");
  // Goes through the path writer because a file name may hold bytes that are not UTF-8.
  json.path(audit.path);
  json.member_string("language", audit.language);
  json.member_string("detected_via", audit.detected_via);
  json.member_string("blake3", audit.blake3);
  json.member_u64("size_bytes", audit.size_bytes);
  json.member_u64("lines", audit.lines);
  json.member_f64("parse_ms", audit.parse_ms);
  json.member_string("parse_status", audit.parse_status);
  if (audit.skip_reason) {
    json.key("skip_reason");
    write_skip_reason(json, *audit.skip_reason);
  }
  if (audit.test_role) json.member_string("test_role", text_of(*audit.test_role));
  write_list_if_any(json, "callables", audit.callables, write_callable_ref);
  // Three lists of calls share one record layout, so a change to write_unresolved_call alters all
  // of them and the top-level "unresolved" member as well.
  write_list_if_any(json, "unresolved_calls", audit.unresolved_calls, write_unresolved_call);
  write_list_if_any(json, "stdlib_calls", audit.stdlib_calls, write_unresolved_call);
  write_list_if_any(json, "external_calls", audit.external_calls, write_unresolved_call);
  write_list_if_any(json, "ffi", audit.ffi, write_ffi_record);
  json.end_object();
  return ok_status();
}

}  // namespace

// Unlike the lists inside a file audit, this one keeps its key when empty, so a reader can rely on
// finding an array. The key is copied unescaped and must be plain text.
void write_unresolved_calls(JsonWriter& json, std::string_view key, const std::vector<AuditUnresolvedCall>& calls) {
  json.key(key);
  if (calls.empty()) {
    json.empty_array();
    return;
  }
  json.begin_array();
  for (const AuditUnresolvedCall& call : calls) {
    json.element();
    write_unresolved_call(json, call);
  }
  json.end_array();
}

Status write_file_audits(JsonWriter& json, const std::vector<AuditFileRecord>& audits) {
  json.key("file_audits");
  if (audits.empty()) {
    json.empty_array();
    return ok_status();
  }
  json.begin_array();
  for (const AuditFileRecord& audit : audits) {
    json.element();
    // An early return leaves the array and the enclosing objects open; the caller must pass the
    // failure on instead of writing more.
    if (Status s = write_file_audit(json, audit); !s) return s;
  }
  json.end_array();
  return ok_status();
}

}  // namespace qov
