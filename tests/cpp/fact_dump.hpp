// A plain-text dump of one file's facts, one line per fact: what the plugin corpus compares.
//
// Every list of the record appears in its fixed order, each fact with all its fields, so a
// swapped field or a lost fact changes the text. Texts are quoted with C-style escapes
// (bytes outside printable ASCII as \xHH), so the dump is one line per fact whatever the
// source holds. Empty lists print nothing.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/extraction.hpp"

namespace qov::testing {

inline std::string dump_quoted(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out = "\"";
  for (const char ch : text) {
    // Plain char may be signed. Without the cast a byte such as 0xe2 would be negative, and the
    // shift below would index kHex out of range.
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      default:
        // The upper bound takes in 0x7f, the DEL control byte, along with the bytes of multi-byte
        // characters, which are escaped one at a time.
        if (c < 0x20 || c >= 0x7f) {
          out += "\\x";
          // High half first, then the low half: 0xe2 gives index 14, 'e', and index 2, '2', so the
          // output is \xe2.
          out += kHex[c >> 4];
          out += kHex[c & 15];
        } else {
          out += ch;
        }
    }
  }
  out += '"';
  return out;
}

// Each item is quoted by itself, so the one item "a, b" differs from the two items "a" and "b". An
// empty list gives [].
inline std::string dump_quoted_list(std::span<const std::string> items) {
  std::string out = "[";
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += ", ";
    out += dump_quoted(items[i]);
  }
  return out + "]";
}

// Prints both ends exactly as stored, 3 and 9 as 3-9, and leaves open whether the end is included.
inline std::string span_text(std::uint32_t a, std::uint32_t b) { return std::to_string(a) + "-" + std::to_string(b); }

// Walks the record's lists one after another and keeps the order within each, without sorting, so
// a change in extraction order changes the dump too. A record with no facts gives an empty string.
inline std::string dump_facts(const FileExtraction& fx) {
  std::string out;
  // Each fact goes through this, which ends it with a line feed, the last one included.
  auto line = [&](std::string text) {
    out += text;
    out += '\n';
  };
  for (const ExtractedCallable& c : fx.callables) {
    line("callable " + dump_quoted(c.qualified_name) + " name=" + dump_quoted(c.name) + " kind=" +
         std::string(extracted_kind_name(c.kind)) + " vis=" + std::string(text_of(c.vis)) +
         " role=" + (c.test_role ? std::string(text_of(*c.test_role)) : "-") + " lines=" +
         span_text(c.start_line, c.end_line) + " bytes=" + span_text(c.start_byte, c.end_byte) +
         " def=" + std::to_string(c.is_definition) + " sig=" + dump_quoted(c.signature) + " visibility=" +
         dump_quoted(c.visibility) + " attrs=" + dump_quoted_list(c.attributes) + " traits=" + dump_quoted_list(c.implemented_traits) +
         (c.object_member != 0 ? " object" : ""));
  }
  // Plain calls and references share one list. The receiver field doubles as a marker: two special
  // values say that the entry is a value or string reference, and the first word of the line shows
  // which.
  for (const CallSite& c : fx.calls) {
    const char* what = c.receiver == kValueRefMarker ? "value-ref " : c.receiver == kStringRefMarker ? "string-ref " : "call ";
    // For a reference the receiver is left out, since the leading word already tells what it held.
    line(what + dump_quoted(c.callee) + (c.is_reference() ? "" : " recv=" + dump_quoted(c.receiver)) + " line=" +
         std::to_string(c.line) + " byte=" + std::to_string(c.byte) + " tags=" + dump_quoted_list(c.tags) +
         " arity=" + (c.arity ? std::to_string(*c.arity) : "-") + " consumer=" + dump_quoted(c.consumer) +
         " hint=" + dump_quoted(c.string_hint) + " macro=" + std::to_string(c.in_macro) +
         (c.argument_types.empty() ? std::string{} : " args=" + dump_quoted_list(c.argument_types)));
  }
  for (const ImportFact& f : fx.imports) {
    line("import " + dump_quoted(f.kind) + " target=" + dump_quoted(f.target) + " alias=" + dump_quoted(f.alias) +
         " line=" + std::to_string(f.line) + " byte=" + std::to_string(f.byte));
  }
  for (const TypeBinding& b : fx.type_bindings) {
    line("binding " + dump_quoted(b.variable) + " type=" + dump_quoted(b.type_name) + " at=" + std::to_string(b.position));
  }
  for (const FieldType& f : fx.field_types) {
    line("field-type " + dump_quoted(f.owner) + " field=" + dump_quoted(f.field) + " type=" + dump_quoted(f.type_name));
  }
  for (const MacroAlias& m : fx.macro_aliases) line("macro-alias " + dump_quoted(m.name) + " to=" + dump_quoted(m.replacement));
  // Names the holder, the owner and the method separately, so an exchange between any two of them
  // shows.
  for (const MemberPointer& m : fx.member_pointers) {
    line("member-pointer " + dump_quoted(m.holder) + " owner=" + dump_quoted(m.owner) + " method=" + dump_quoted(m.method));
  }
  for (const Reexport& r : fx.reexports) {
    line("reexport " + dump_quoted(r.name) + " kind=" + dump_quoted(r.kind) + " target=" + dump_quoted(r.target));
  }
  for (const DynamicUse& d : fx.dynamic_uses) {
    line("dynamic-use " + dump_quoted(d.name) + " callee=" + dump_quoted(d.callee) + " line=" + std::to_string(d.line) +
         " byte=" + std::to_string(d.byte));
  }
  for (const UnreachableSpan& u : fx.unreachable) {
    line("unreachable " + dump_quoted(u.reason) + " lines=" + span_text(u.start_line, u.end_line) +
         " bytes=" + span_text(u.start_byte, u.end_byte));
  }
  for (const SymbolLink& s : fx.symbol_links) {
    line("symbol-link " + dump_quoted(s.name) + " scope=" + dump_quoted(s.scope) + " target=" + dump_quoted(s.target) +
         " line=" + std::to_string(s.line) + " byte=" + std::to_string(s.byte));
  }
  // The base list is printed even when empty, as [], so a class recorded without bases still has
  // its line.
  for (const BaseTypeList& b : fx.class_bases) {
    line("bases " + dump_quoted(b.class_name) + " " + dump_quoted_list(b.bases) + " line=" + std::to_string(b.line));
  }
  for (const DeclarationLink& d : fx.declaration_links) {
    line("declaration-link " + dump_quoted(d.name) + " qualified=" + dump_quoted(d.qualified_name));
  }
  for (const TypeAlias& t : fx.type_aliases) line("type-alias " + dump_quoted(t.alias) + " type=" + dump_quoted(t.type_name));
  for (const HintedCall& h : fx.hinted_calls) {
    line("hinted-call " + dump_quoted(h.callee) + " byte=" + std::to_string(h.byte) + " recv=" + dump_quoted(h.receiver));
  }
  for (const ClassAttributeCall& c : fx.class_attribute_calls) {
    line("class-attribute-call " + dump_quoted(c.class_name) + " attribute=" + dump_quoted(c.attribute) +
         " callee=" + dump_quoted(c.callee) + " line=" + std::to_string(c.line));
  }
  // Each line ends in a line feed, so the text can be compared whole or split at line feeds, with
  // one empty piece left after the last.
  return out;
}

}  // namespace qov::testing
