/*
 * Streams a graph as indented JSON text straight into the caller's string, building no document
 * tree first. The writer's layout state is a stack with one flag per open container: its depth
 * gives the indent, its top flag decides whether a comma is due. Inside a container, a value must
 * therefore follow a key or element call, and each begin needs its matching end. The graph
 * functions write schema and version, then callables, files, edges, unresolved calls, audits and
 * metrics. A failed status stops them at once and leaves the partial text in the sink.
 */
#include "format/json.hpp"

#include <simdjson.h>

#include <array>
#include <charconv>
#include <cmath>

#include "core/unicode.hpp"

namespace qov {
namespace {

constexpr std::string_view kSpaces = "                                                                ";

}  // namespace

void append_json_f64(std::string& out, double value) {
  // JSON has no spelling for NaN or infinity, and the digit loop below expects a number with an
  // exponent.
  if (!std::isfinite(value)) {
    out += "null";
    return;
  }
  // Both zeros compare equal to 0.0, so only signbit can keep the minus of a negative zero.
  if (value == 0.0) {
    out += std::signbit(value) ? "-0.0" : "0.0";
    return;
  }
  // Shortest round-trip digits in scientific form: [-]d[.ddd]e±XX.
  char sci[40];
  const auto r = std::to_chars(sci, sci + sizeof sci, value, std::chars_format::scientific);
  const char* p = sci;
  const char* end = r.ptr;
  if (*p == '-') {
    out.push_back('-');
    ++p;
  }
  // Collects the digits without the point: 12.375 arrives as 1.2375e+01 and leaves "12375" with n
  // = 5. Shortest round-trip form needs at most 17 digits for a double, so the buffer suffices.
  char digits[24];
  std::size_t n = 0;
  while (p != end && *p != 'e') {
    if (*p != '.') digits[n++] = *p;
    ++p;
  }
  int exp = 0;
  // from_chars accepts a minus but no plus, so a plus is stepped over: "e+01" gives 1, "e-07"
  // gives -7.
  std::from_chars(p + 1 + (p[1] == '+' ? 1 : 0), end, exp);

  if (exp >= -5 && exp <= 15) {
    if (exp >= 0) {
      const std::size_t int_digits = static_cast<std::size_t>(exp) + 1;
      // All digits lie before the point. 1500 has digits "15" and exp 3, so int_digits is 4, two
      // zeros are padded and the result is 1500.0.
      if (n <= int_digits) {
        out.append(digits, n);
        out.append(int_digits - n, '0');
        out += ".0";
      } else {
        // The point falls inside the digits: 12.375 has exp 1, so two digits go before it and
        // three after.
        out.append(digits, int_digits);
        out.push_back('.');
        out.append(digits + int_digits, n - int_digits);
      }
    } else {
      out += "0.";
      // The first digit sits at decimal place -exp, so -exp - 1 zeros precede it: 0.00123 has exp
      // -3 and gets two.
      out.append(static_cast<std::size_t>(-exp - 1), '0');
      out.append(digits, n);
    }
    return;
  }
  out.push_back(digits[0]);
  // A single digit takes no point here, giving 1e+16, while two digits give 1.5e-7.
  if (n > 1) {
    out.push_back('.');
    out.append(digits + 1, n - 1);
  }
  out.push_back('e');
  out.push_back(exp < 0 ? '-' : '+');
  char buf[8];
  // The sign is already written, so only the magnitude is formatted, without the zero padding that
  // to_chars puts in its own exponent (e-7, not e-07).
  const auto er = std::to_chars(buf, buf + sizeof buf, exp < 0 ? -exp : exp);
  out.append(buf, er.ptr);
}

// --- JsonWriter ---------------------------------------------------------------------------

void JsonWriter::indent(std::size_t depth) {
  std::size_t width = depth * 2;
  // Indents wider than the blank string are built from several copies, so nesting depth has no
  // limit here.
  while (width > kSpaces.size()) {
    out_ += kSpaces;
    width -= kSpaces.size();
  }
  out_.append(kSpaces.data(), width);
}

// Puts the comma before a member instead of after it, so no trailing comma can arise whichever
// optional members are left out. It reads the top flag and thus needs an open container.
void JsonWriter::separator() {
  if (first_.back()) {
    out_.push_back('\n');
    first_.back() = false;
  } else {
    out_ += ",\n";
  }
  indent(first_.size());
}

// The text is copied unescaped; a quote or backslash in it would break the document.
void JsonWriter::key(std::string_view literal) {
  separator();
  out_.push_back('"');
  out_ += literal;
  out_ += "\": ";
}

void JsonWriter::key_text(std::string_view text) {
  separator();
  append_json_string(out_, text);
  out_ += ": ";
}

// Spells the id exactly as callable_id does, so a reader can match references to member names by
// plain text.
void JsonWriter::key_callable_id(CallableId id) {
  separator();
  out_ += "\"C";
  append_base36(out_, id.value);
  out_ += "\": ";
}

void JsonWriter::key_file_id(FileId id) {
  separator();
  out_ += "\"F";
  append_base36(out_, id.value);
  out_ += "\": ";
}

void JsonWriter::element() { separator(); }

void JsonWriter::begin_object() {
  out_.push_back('{');
  // The new flag also deepens the indent, which shows from the next separator on.
  first_.push_back(true);
}

void JsonWriter::begin_array() {
  out_.push_back('[');
  first_.push_back(true);
}

void JsonWriter::end_object() {
  // The flag must be read before the pop, and the indent taken after it, so that the closing brace
  // lines up with the parent's level. A container that received nothing closes on the same line.
  const bool had_members = !first_.back();
  first_.pop_back();
  if (had_members) {
    out_.push_back('\n');
    indent(first_.size());
  }
  out_.push_back('}');
}

void JsonWriter::end_array() {
  const bool had_members = !first_.back();
  first_.pop_back();
  if (had_members) {
    out_.push_back('\n');
    indent(first_.size());
  }
  out_.push_back(']');
}

void JsonWriter::string(std::string_view text) { append_json_string(out_, text); }

void JsonWriter::callable_id(CallableId id) {
  out_ += "\"C";
  append_base36(out_, id.value);
  out_.push_back('"');
}

void JsonWriter::file_id(FileId id) {
  out_ += "\"F";
  append_base36(out_, id.value);
  out_.push_back('"');
}

void JsonWriter::u64(std::uint64_t value) {
  // The largest 64-bit value has 20 digits, so the conversion always fits.
  char buf[24];
  const auto r = std::to_chars(buf, buf + sizeof buf, value);
  out_.append(buf, r.ptr);
}

void JsonWriter::f64(double value) { append_json_f64(out_, value); }

void JsonWriter::path(std::string_view bytes) {
  // Valid text is written directly; only invalid bytes cost the extra converted string.
  if (simdjson::validate_utf8(bytes.data(), bytes.size())) {
    append_json_string(out_, bytes);
  } else {
    append_json_string(out_, to_lossy_text(bytes));
  }
}

// --- the graph proper ---------------------------------------------------------------------

namespace {

void write_rollup(JsonWriter& json, const RollupMeta& meta) {
  json.begin_object();
  json.member_string("level", meta.level);
  json.member_u64("members", meta.members);
  json.member_u64("files", meta.files);
  json.key("languages");
  // An empty language list is still written as [], unlike a callable's attributes, which vanish
  // when empty.
  if (meta.languages.empty()) {
    json.empty_array();
  } else {
    json.begin_array();
    for (const std::string& lang : meta.languages) {
      json.element();
      json.string(lang);
    }
    json.end_array();
  }
  json.member_u64("internal_calls", meta.internal_calls);
  json.member_u64("unreferenced_members", meta.unreferenced_members);
  json.end_object();
}

// Members up to end_byte are always present. Those after it appear only when they carry
// information, so a reader must treat absence as empty, false or unknown.
void write_callable(JsonWriter& json, const CallableNode& node) {
  json.begin_object();
  json.key("id");
  json.callable_id(node.id);
  json.member_string("qualified_name", node.qualified_name);
  json.member_string("simple_name", node.simple_name);
  json.member_string("kind", text_of(node.kind));
  json.member_string("language", node.language);
  json.key("file");
  json.file_id(node.file);
  json.member_u64("start_line", node.start_line);
  json.member_u64("end_line", node.end_line);
  json.member_u64("start_byte", node.start_byte);
  json.member_u64("end_byte", node.end_byte);
  if (!node.signature_hint.empty()) json.member_string("signature_hint", node.signature_hint);
  if (!node.visibility.empty()) json.member_string("visibility", node.visibility);
  if (!node.attributes.empty()) {
    json.key("attributes");
    json.begin_array();
    for (const std::string& a : node.attributes) {
      json.element();
      json.string(a);
    }
    json.end_array();
  }
  if (node.synthetic) {
    json.key("synthetic");
    json.boolean(true);
  }
  if (node.trait_impl_target) json.member_string("trait_impl_target", *node.trait_impl_target);
  if (node.vis != Visibility::Unknown) json.member_string("vis", text_of(node.vis));
  if (node.test_role) json.member_string("test_role", text_of(*node.test_role));
  if (node.unreferenced) json.member_string("unreferenced", text_of(*node.unreferenced));
  // Only a node that stands for a group has this record; a null pointer omits the member.
  if (const RollupMeta* meta = node.rollup.get()) {
    json.key("rollup");
    write_rollup(json, *meta);
  }
  if (node.framework_entry) json.member_string("framework_entry", text_of(*node.framework_entry));
  json.end_object();
}

Status write_file(JsonWriter& json, const FileRecord& file) {
  json.begin_object();
  json.key("id");
  json.file_id(file.id);
  json.key("path");
  json.path(file.path);
  json.member_string("language", file.language);
  json.member_string("detected_via", file.detected_via);
  json.member_string("blake3", file.blake3);
  json.member_u64("size_bytes", file.size_bytes);
  json.member_u64("lines", file.lines);
  json.member_f64("parse_ms", file.parse_ms);
  json.member_string("parse_status", file.parse_status);
  if (file.test_role) json.member_string("test_role", text_of(*file.test_role));
  json.end_object();
  return ok_status();
}

void write_edge(JsonWriter& json, const CallEdge& edge) {
  json.begin_object();
  json.key("src");
  json.callable_id(edge.src);
  json.key("dst");
  json.callable_id(edge.dst);
  json.member_u64("site_line", edge.site_line);
  json.member_u64("site_byte", edge.site_byte);
  json.member_string("confidence", text_of(edge.confidence));
  json.key("via");
  json.begin_object();
  json.member_string("kind", text_of(edge.via.kind));
  // The kind decides whether a family is written, even if the family text is empty.
  if (Via::carries_family(edge.via.kind)) json.member_string("family", edge.via.family);
  json.end_object();
  json.member_string("resolver", edge.resolver);
  // Absence means a weight of 1; a weight of 0 would still be written.
  if (edge.weight != 1) json.member_u64("weight", edge.weight);
  json.end_object();
}

}  // namespace

// Needs an open object and leaves it open, so the caller can put members before and after these.
Status write_graph_fields(const Graph& graph, JsonWriter& json) {
  json.key("callables");
  if (graph.callables.empty()) {
    json.empty_object();
  } else {
    json.begin_object();
    for (const auto& [id, node] : graph.callables) {
      // The id is both the member name and the "id" inside the value, so each record stays
      // complete when taken out of the map.
      json.key_callable_id(id);
      write_callable(json, node);
    }
    json.end_object();
  }

  json.key("files");
  if (graph.files.empty()) {
    json.empty_object();
  } else {
    json.begin_object();
    for (const auto& [id, file] : graph.files) {
      json.key_file_id(id);
      if (Status s = write_file(json, file); !s) return s;
    }
    json.end_object();
  }

  json.key("edges");
  if (graph.edges.empty()) {
    json.empty_array();
  } else {
    json.begin_array();
    for (const CallEdge& e : graph.edges) {
      json.element();
      write_edge(json, e);
    }
    json.end_array();
  }

  write_unresolved_calls(json, "unresolved", graph.unresolved);
  if (Status s = write_file_audits(json, graph.file_audits); !s) return s;
  write_run_metrics(json, graph.metrics);
  return ok_status();
}

Status write_graph_json(const Graph& graph, std::string& sink) {
  JsonWriter json(sink);
  json.begin_object();
  json.member_string("schema", kGraphSchema);
  json.member_string("qov_version", kQovVersion);
  // On failure the top-level object stays unclosed, so the sink's text is not valid JSON and must
  // not be used as a document.
  if (Status s = write_graph_fields(graph, json); !s) return s;
  json.end_object();
  return ok_status();
}

void JsonFormatter::debug(std::string& sink) const {
  sink += "JsonFormatter";
}

Status JsonFormatter::write(const Graph& graph, std::string& sink) const { return write_graph_json(graph, sink); }

}  // namespace qov
