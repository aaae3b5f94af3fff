// Reading the enumerations and tagged values of a saved graph document.
//
// A plain enumeration is written as one of its names, or as an object whose one key is the
// name and whose value is null. `SkipReason` and `Via` are adjacently tagged: an object with
// the tag under "kind" and the content under "detail" / "family" (in either order), or a
// two-element array of tag and content. `UnresolvedReason` is lenient on purpose: older
// documents wrote bare reason texts, and a stage this build does not know is kept as text.
#include <array>
#include <span>

#include "core/facts.hpp"
#include "core/json_value.hpp"
#include "driver/replay_read.hpp"
#include "driver/replay_record.hpp"

namespace qov {
namespace {

using Names = std::span<const std::string_view>;

// Builds the whole list of accepted names into the message: for a table of two it ends in
// "expected one of `high`, `low`". The caller picks the offset, because a bad string value is
// reported where the reader stands and a bad key at the end of that key. The result of fail_at is
// passed on, so a caller can refuse and return in one statement.
bool unknown_variant(JsonReader& r, std::string_view text, Names names, std::size_t offset) {
  std::string message = "unknown variant `" + std::string(text) + "`, expected one of ";
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i != 0) message += ", ";
    message += '`';
    message += names[i];
    message += '`';
  }
  return r.fail_at(std::move(message), offset);
}

// The position found here is later cast straight to an enumerator, so a name table must list its
// names in the order of the enumeration. The match is exact and case-sensitive: "Binary" does not
// find "binary". An empty table gives no match.
std::optional<std::size_t> name_index(Names names, std::string_view text) {
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (names[i].size() == text.size() && names[i] == text) return i;
  }
  return std::nullopt;
}

// A name: a string, or an object with the name as its only key and null as its value.
// Anything else is "expected value".
bool read_name(JsonReader& r, Names names, std::size_t& out) {
  // Kept as an int so that -1, the end of the input, stays apart from every character.
  const int c = r.peek();
  if (c == '"') {
    std::string_view text;
    if (!r.read_string(text)) return false;
    const auto index = name_index(names, text);
    if (!index) return unknown_variant(r, text, names, r.offset());
    out = *index;
    return true;
  }
  if (c == '{') {
    if (!r.enter_object()) return false;
    std::string_view key;
    int step = r.next_key(key);
    if (step < 0) return false;
    // An empty object names no variant, so it gets the same refusal as any other wrong value.
    if (step == 0) return r.fail("expected value");
    // The index has to be taken now, because the second next_key below writes into the same key
    // variable.
    const auto index = name_index(names, key);
    if (!index) return unknown_variant(r, key, names, r.key_end());
    // One letter decides between two errors: a value that does not start like null is a type
    // error, while a misspelt null is left to read_literal to refuse.
    if (r.peek() != 'n') return r.invalid_type("unit");
    if (!r.read_literal("null")) return false;
    // A comma here announces a second key. The reader steps past it first, so {"high": null,
    // "low": null} is refused at the position just after the first comma.
    if (r.peek() == ',') {
      r.seek(r.offset() + 1);
      return r.fail("expected value");
    }
    // With a comma ruled out, this call is there to take the closing brace. The result is stored
    // only after that has worked, so a broken object leaves out as it was.
    step = r.next_key(key);
    if (step < 0) return false;
    out = *index;
    return true;
  }
  if (c == -1) return r.fail("EOF while parsing a value");
  // Moves one byte on, so the error position falls after the offending character and not before
  // it.
  r.seek(r.offset() + 1);
  return r.fail("expected value");
}

// The cast has no range check of its own. It relies on name_index returning a position below N and
// on E counting up from 0 in the order of names. On failure out keeps its old value.
template <class E, std::size_t N>
bool read_plain(JsonReader& r, const std::array<std::string_view, N>& names, E& out) {
  std::size_t index = 0;
  if (!read_name(r, names, index)) return false;
  out = static_cast<E>(index);
  return true;
}

// Leaves null to read_nullable and hands everything else to read_plain, so an optional field takes
// the same string and single-key object forms as a required one.
template <class E, std::size_t N>
bool read_optional_plain(JsonReader& r, const std::array<std::string_view, N>& names, std::optional<E>& out) {
  return read_nullable(r, out, [&](JsonReader& rr, E& value) { return read_plain(rr, names, value); });
}

// --- adjacently tagged values ---------------------------------------------------------------

// How one adjacently tagged enumeration reads: its names, the key of its content and the
// reader of a variant's content. `buffered` tells the content reader that the content came
// before the tag in an object (a long-line detail then counts its surplus elements).
template <class T>
struct TaggedShape {
  std::string_view name;         // in "adjacently tagged enum {name}"
  std::string_view content_key;  // "detail" or "family"
  // The position of a name in this table is the variant number handed to the three functions
  // below.
  Names names;
  // Asked when an object ends without its content key: true turns the gap into a missing-field
  // error, false accepts it.
  bool (*has_content)(std::size_t variant);
  // Called before read_content on every path, so it must not wipe or depend on content.
  void (*set_variant)(std::size_t variant, T& out);
  // Also called for a variant without content when the document writes one anyway, so it has to
  // deal with every variant number, not just those for which has_content is true.
  bool (*read_content)(JsonReader& r, std::size_t variant, bool buffered, T& out);
};

// Goes through the keys once. If the tag comes first, the content is read in place; if the content
// comes first, it is skipped and read later by jumping back. In {"detail": [80, 200], "kind":
// "long-line"} the array is skipped, the tag sets the kind, and the reader returns to the array to
// store limit 80 and longest 200. A failure can leave out partly filled.
template <class T>
bool read_tagged_object(JsonReader& r, const TaggedShape<T>& shape, T& out) {
  if (!r.enter_object()) return false;
  std::optional<std::size_t> variant;
  bool content_seen = false;
  // Zero is a possible offset in principle, so the largest size_t stands for "nothing pending".
  constexpr std::size_t kNone = ~std::size_t{0};
  std::size_t pending_content = kNone;  // offset of a content that came before the tag
  for (;;) {
    std::string_view key;
    const int step = r.next_key(key);
    if (step < 0) return false;
    if (step == 0) break;
    if (key == "kind") {
      // The filled variant doubles as the mark that the tag was seen, so a second "kind" is
      // refused even if it repeats the same name.
      if (variant) return r.duplicate_field("kind");
      std::size_t index = 0;
      if (!read_name(r, shape.names, index)) return false;
      variant = index;
      shape.set_variant(index, out);
      if (pending_content != kNone) {
        // The place after the tag must be saved before jumping back and restored afterwards.
        // Without that the loop would go on from the end of the content, meet the same "kind"
        // again and report it as a duplicate.
        const std::size_t resume = r.offset();
        r.seek(pending_content);
        if (!shape.read_content(r, index, true, out)) return false;
        r.seek(resume);
        pending_content = kNone;
      }
    } else if (key == shape.content_key) {
      // The flag is set for skipped content too, so a repeated content key is caught whether the
      // first one stood before or after the tag.
      if (content_seen) return r.duplicate_field(shape.content_key);
      content_seen = true;
      if (variant) {
        if (!shape.read_content(r, *variant, false, out)) return false;
      } else {
        pending_content = r.offset();
        if (!r.skip_value()) return false;
      }
    } else if (!r.skip_value()) {
      // An unknown key is passed over without an error; this return is for a value that cannot be
      // skipped.
      return false;
    }
  }
  // Both checks wait until the object has ended because the keys may come in any order. If both
  // are absent, "kind" is the one reported.
  if (!variant) return r.missing_field("kind");
  // So {"kind": "binary"} is complete as a skip reason, while {"kind": "too-deep"} is refused for
  // its missing "detail".
  if (!content_seen && shape.has_content(*variant)) return r.missing_field(shape.content_key);
  return true;
}

// Chooses the form by the first character. The array form, such as ["too-deep", 40], has a fixed
// order, so its content is read directly and never counts as buffered.
template <class T>
bool read_tagged(JsonReader& r, const TaggedShape<T>& shape, T& out) {
  const int c = r.peek();
  if (c == '{') return read_tagged_object(r, shape, out);
  const std::string expecting = "adjacently tagged enum " + std::string(shape.name);
  if (c != '[') return r.invalid_type(expecting);
  if (!r.enter_array()) return false;
  int step = r.next_element();
  if (step < 0) return false;
  if (step == 0) return r.invalid_length(0, expecting);
  // The array form is stricter than the object form: the tag must be a plain string here, while
  // read_name also takes an object such as {"binary": null} under "kind".
  if (r.peek() != '"') return r.invalid_type("variant identifier");
  std::string_view text;
  if (!r.read_string(text)) return false;
  const auto index = name_index(shape.names, text);
  if (!index) return unknown_variant(r, text, shape.names, r.offset());
  shape.set_variant(*index, out);
  // The second element is required even for a variant without content: ["binary"] fails with
  // length 1, and ["binary", null] is accepted.
  step = r.next_element();
  if (step < 0) return false;
  if (step == 0) return r.invalid_length(1, expecting);
  if (!shape.read_content(r, *index, false, out)) return false;
  return r.close_array_exact();
}

// A variant without content may still have its content key written, as long as the value is null.
// Any other value is a type error naming the variant, which is the sole use of the two name
// arguments.
bool read_unit_content(JsonReader& r, std::string_view enum_name, std::string_view variant_name) {
  if (r.peek() == 'n') return r.read_literal("null");
  return r.invalid_type("unit variant " + std::string(enum_name) + "::" + std::string(variant_name));
}

// --- SkipReason ---------------------------------------------------------------------------

constexpr std::array<std::string_view, 13> kSkipNames = {
    "gitignore", "qovignore", "builtin",     "unknown-extension", "language-filter", "binary",
    "symlink-outside-root", "parse-error", "too-large", "minified", "too-deep", "long-line",
    "unreadable-directory"};
// Used for error messages and indexed by the same variant number as kSkipNames. A new kind needs
// its entry at the same position in both tables and in SkipKind.
constexpr std::array<std::string_view, 13> kSkipMessageNames = {
    "Gitignore", "Qovignore", "Builtin", "UnknownExtension", "LanguageFilter", "Binary",
    "SymlinkOutsideRoot", "ParseError", "TooLarge", "Minified", "TooDeep", "LongLine", "UnreadableDirectory"};
// Stops the build when the two tables differ in length. It does not compare their order or
// spelling.
static_assert(kSkipNames.size() == std::size(kSkipKindTexts));
constexpr std::string_view kLongLineTuple = "tuple variant SkipReason::LongLine";
constexpr std::string_view kLongLineLength = "tuple variant SkipReason::LongLine with 2 elements";

// Lists the kinds without content and treats the rest as having it, so a kind added later demands
// a "detail" until it is named here. The list has to agree with the default branch of
// read_skip_content.
bool skip_has_content(std::size_t v) {
  switch (static_cast<SkipKind>(v)) {
    case SkipKind::UnknownExtension:
    case SkipKind::Binary:
    case SkipKind::SymlinkOutsideRoot:
    case SkipKind::TooLarge:
    case SkipKind::Minified:
      return false;
    default:
      return true;
  }
}

// Expects the array [limit, longest]. Both numbers go into a local pair first, so out is not
// changed by an array that turns out too short, too long or malformed. An array of one number is
// refused with length 1.
bool read_long_line(JsonReader& r, bool buffered, SkipReason& out) {
  if (r.peek() != '[') return r.invalid_type(kLongLineTuple);
  if (!r.enter_array()) return false;
  std::uint64_t counts[2] = {0, 0};
  for (std::size_t i = 0; i < 2; ++i) {
    const int step = r.next_element();
    if (step < 0) return false;
    if (step == 0) return r.invalid_length(i, kLongLineLength);
    if (!r.read_u64(counts[i])) return false;
  }
  if (buffered) {
    // Content read after its tag was seen counts every element before refusing the surplus.
    std::size_t count = 2;
    // Two elements are already consumed, so counting starts at 2 and [1, 2, 3, 4] is reported with
    // length 4. Surplus elements are skipped, not parsed as numbers, so their type does not
    // matter.
    for (;;) {
      const int step = r.next_element();
      if (step < 0) return false;
      if (step == 0) break;
      if (!r.skip_value()) return false;
      ++count;
    }
    if (count != 2) return r.invalid_length(count, "2 elements in sequence");
  } else if (!r.close_array_exact()) {
    return false;
  }
  out.limit = counts[0];
  out.longest = counts[1];
  return true;
}

void set_skip_kind(std::size_t v, SkipReason& out) { out.kind = static_cast<SkipKind>(v); }

// Several kinds share storage: the textual ones all fill text, and TooDeep fills the same limit
// that LongLine uses for its first number. Only LongLine looks at buffered. The default branch
// takes the kinds without content, where v also picks the name for the message.
bool read_skip_content(JsonReader& r, std::size_t v, bool buffered, SkipReason& out) {
  switch (static_cast<SkipKind>(v)) {
    case SkipKind::Gitignore:
    case SkipKind::Qovignore:
    case SkipKind::Builtin:
    case SkipKind::LanguageFilter:
    case SkipKind::ParseError:
    case SkipKind::UnreadableDirectory:
      return r.read_text(out.text);
    case SkipKind::TooDeep:
      return r.read_u64(out.limit);
    case SkipKind::LongLine:
      return read_long_line(r, buffered, out);
    default:
      return read_unit_content(r, "SkipReason", kSkipMessageNames[v]);
  }
}

constexpr TaggedShape<SkipReason> kSkipShape = {"SkipReason", "detail", kSkipNames, skip_has_content, set_skip_kind,
                                                read_skip_content};

// --- Via ----------------------------------------------------------------------------------

constexpr std::array<std::string_view, 8> kViaMessageNames = {
    "Direct", "Dynamic", "Reference", "External", "Stdlib", "Ffi", "Descriptor", "FrameworkEntry"};

// Asks Via itself which kinds carry a family, so there is no second list to keep in step here.
bool via_has_content(std::size_t v) { return Via::carries_family(static_cast<ViaKind>(v)); }

void set_via_kind(std::size_t v, Via& out) { out.kind = static_cast<ViaKind>(v); }

// The third parameter has no name because a family reads the same whether it stood before or after
// the tag. A kind without a family accepts null and nothing else.
bool read_via_family(JsonReader& r, std::size_t v, bool, Via& out) {
  if (via_has_content(v)) return read_text_as(r, out.family);
  return read_unit_content(r, "Via", kViaMessageNames[v]);
}

// The order of kViaTexts must match both ViaKind and kViaMessageNames, since one index serves all
// three.
constexpr TaggedShape<Via> kViaShape = {"Via", "family", kViaTexts, via_has_content, set_via_kind, read_via_family};

// --- UnresolvedReason ---------------------------------------------------------------------

constexpr std::array<std::string_view, 13> kReasonNames = {
    "no-candidate-in-file",      "ambiguous-in-file",          "no-enclosing-callable",
    "no-candidate-cross-file",   "stack-graphs",               "fanout-cap-exceeded",
    "candidates-in-other-files", "not-in-scope-for-bare-call", "class-without-explicit-init",
    "super-base-out-of-graph",   "value-ref-ambiguous",        "value-ref-no-enclosing",
    "other"};
// Goes with kReasonNames position by position and appears in error messages only.
constexpr std::array<std::string_view, 13> kReasonMessageNames = {
    "NoCandidateInFile",        "AmbiguousInFile",       "NoEnclosingCallable",      "NoCandidateCrossFile",
    "StackGraphs",              "FanoutCapExceeded",     "CandidatesInOtherFiles",   "NotInScopeForBareCall",
    "ClassWithoutExplicitInit", "SuperBaseOutOfGraph",   "ValueRefAmbiguous",        "ValueRefNoEnclosing",
    "Other"};

// Refusals found in a reason object that was read whole; they take the position just after
// its closing brace, where the reader stands.
bool reason_type_error(JsonReader& r, const JsonValue& found, std::string_view expected) {
  std::string text;
  describe_json_value(found, text);
  return r.fail("invalid type: " + text + ", expected " + std::string(expected));
}

// Accepts the same two forms as read_name, but from a value already parsed: "other" and {"other":
// null} give the same index.
bool reason_stage(JsonReader& r, const JsonValue& stage, std::size_t& out) {
  if (stage.kind == JsonValue::Kind::String) {
    const auto index = name_index(kReasonNames, stage.text);
    if (!index) return unknown_variant(r, stage.text, kReasonNames, r.offset());
    out = *index;
    return true;
  }
  if (stage.kind != JsonValue::Kind::Object) return reason_type_error(r, stage, "string or map");
  // Refuses an empty object as well as one with several keys, which also guarantees that front()
  // below has a member to return.
  if (stage.members.size() != 1) return r.fail("invalid value: map, expected map with a single key");
  const auto& [key, value] = stage.members.front();
  const auto index = name_index(kReasonNames, key);
  // The name is judged before its value, so an unknown key is reported even when the value is
  // wrong too.
  if (!index) return unknown_variant(r, key, kReasonNames, r.offset());
  if (value.kind != JsonValue::Kind::Null) return reason_type_error(r, value, "unit");
  out = *index;
  return true;
}

// A null pointer means the "detail" key is absent, which is different from a JSON null. The reason
// is reset first, so neither an old text nor an old count survives into the new kind.
bool read_unresolved_reason_detail(JsonReader& r, std::size_t stage, const JsonValue* detail, UnresolvedReason& out) {
  out = UnresolvedReason{};
  out.kind = static_cast<UnresolvedReasonKind>(stage);
  // Other keeps its text in detail, so the key must be present and hold a string; a JSON null is
  // refused as a wrong type.
  if (out.kind == UnresolvedReasonKind::Other) {
    if (detail == nullptr) return r.missing_field("detail");
    if (detail->kind != JsonValue::Kind::String) return reason_type_error(r, *detail, "a string");
    out.detail = detail->text;
    return true;
  }
  // Kinds without a count take an absent detail and a null one alike, and refuse anything else.
  if (!UnresolvedReason::carries_count(out.kind)) {
    if (detail == nullptr || detail->kind == JsonValue::Kind::Null) return true;
    return reason_type_error(r, *detail, "unit variant UnresolvedReason::" + std::string(kReasonMessageNames[stage]));
  }
  if (detail == nullptr) return r.missing_field("detail");
  if (detail->kind != JsonValue::Kind::Object) {
    return reason_type_error(r, *detail,
                             "struct variant UnresolvedReason::" + std::string(kReasonMessageNames[stage]));
  }
  // The count has one of two key names, depending on the kind, but ends up in the same field:
  // {"methods": 3} and {"candidates": 3} both store 3 for their own kinds. Other keys in the
  // object are not looked at.
  const char* count_key = out.kind == UnresolvedReasonKind::NotInScopeForBareCall ? "methods" : "candidates";
  const JsonValue* count = detail->get(count_key);
  if (count == nullptr) return r.missing_field(count_key);
  if (count->kind != JsonValue::Kind::Number) return reason_type_error(r, *count, kExpectU32);
  const JsonNumber& n = count->number;
  if (n.kind == JsonNumber::Kind::Float) return reason_type_error(r, *count, kExpectU32);
  // A float was refused above as a wrong type; an integer that is not Unsigned or does not fit is
  // refused here as a wrong value. 4294967295 passes and 4294967296 does not, so the cast below
  // loses nothing.
  if (n.kind != JsonNumber::Kind::Unsigned || n.u > UINT32_MAX) return r.invalid_value_number(n, kExpectU32);
  out.count = static_cast<std::uint32_t>(n.u);
  return true;
}

// Looks the keys up by name in the parsed object, so their order in the document is irrelevant.
// The stage is settled first because it decides what a valid detail is.
bool read_unresolved_reason_object(JsonReader& r, const JsonValue& object, UnresolvedReason& out) {
  const JsonValue* stage = object.get("stage");
  if (stage == nullptr) return r.missing_field("stage");
  std::size_t index = 0;
  if (!reason_stage(r, *stage, index)) return false;
  return read_unresolved_reason_detail(r, index, object.get("detail"), out);
}

}  // namespace

// This and the similar readers below differ only in the table they pass. Reordering one of those
// tables without its enumeration would make documents read as the wrong value without an error.
bool read_confidence(JsonReader& r, Confidence& out) { return read_plain(r, kConfidenceTexts, out); }
bool read_optional_confidence(JsonReader& r, std::optional<Confidence>& out) {
  return read_optional_plain(r, kConfidenceTexts, out);
}
bool read_callable_kind(JsonReader& r, CallableKind& out) { return read_plain(r, kCallableKindTexts, out); }
bool read_visibility(JsonReader& r, Visibility& out) { return read_plain(r, kVisibilityTexts, out); }
bool read_receiver_provenance(JsonReader& r, ReceiverProvenance& out) {
  return read_plain(r, kReceiverProvenanceTexts, out);
}
bool read_optional_entry_kind(JsonReader& r, std::optional<EntryKind>& out) {
  return read_optional_plain(r, kEntryKindTexts, out);
}
bool read_optional_test_role(JsonReader& r, std::optional<TestRole>& out) {
  return read_optional_plain(r, kTestRoleTexts, out);
}
bool read_optional_test_file_rule(JsonReader& r, std::optional<TestFileRule>& out) {
  return read_optional_plain(r, kTestFileRuleTexts, out);
}

bool read_skip_reason(JsonReader& r, std::optional<SkipReason>& out) {
  return read_nullable(r, out, [](JsonReader& rr, SkipReason& reason) { return read_tagged(rr, kSkipShape, reason); });
}

bool read_via(JsonReader& r, Via& out) {
  // Needed because set_via_kind changes only the kind: a reused Via that moves to a kind without a
  // family would otherwise keep the old family.
  out = Via{};
  return read_tagged(r, kViaShape, out);
}

bool read_unresolved_reason(JsonReader& r, UnresolvedReason& out) {
  const int c = r.peek();
  if (c == '"') {
    std::string_view text;
    if (!r.read_string(text)) return false;
    // The conversion returns a reason and has no error path here, so a bare string is refused only
    // when the string itself cannot be read.
    out = parse_unresolved_reason_text(text);
    return true;
  }
  if (c == '{') {
    JsonValue object;
    // The object is read whole first, since "detail" can come before the "stage" that gives it its
    // meaning.
    if (!read_json_value(r, object)) return false;
    const JsonValue* stage = object.get("stage");
    // Only a stage written as a string gets this leniency. {"stage": "new-stage", "detail": {"x":
    // 1}} becomes Other with the text "new-stage" and its detail is dropped, while an unknown name
    // in the form {"new-stage": null} goes on to reason_stage and is refused.
    if (stage != nullptr && stage->kind == JsonValue::Kind::String && !name_index(kReasonNames, stage->text)) {
      out = UnresolvedReason{};
      out.kind = UnresolvedReasonKind::Other;
      out.detail = stage->text;
      return true;
    }
    return read_unresolved_reason_object(r, object, out);
  }
  return r.invalid_type("an unresolved-reason string or {stage, detail} object");
}

bool read_optional_text(JsonReader& r, std::optional<std::string>& out) {
  return read_nullable(r, out, [](JsonReader& rr, std::string& text) { return rr.read_text(text); });
}

// Reads into a std::optional first, because that is what read_optional_text fills, and then moves
// the text over. out is assigned only after the read has succeeded.
bool read_optional_sparse_text(JsonReader& r, OptionalText& out) {
  std::optional<std::string> text;
  if (!read_optional_text(r, text)) return false;
  out = text ? OptionalText(std::move(*text)) : OptionalText();
  return true;
}

// The type is checked ahead of read_text so that the error asks for a "path string".
bool read_path_text(JsonReader& r, std::string& out) {
  if (r.peek() != '"') return r.invalid_type("path string");
  return r.read_text(out);
}

}  // namespace qov
