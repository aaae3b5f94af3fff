/*
 * Turns a finished graph into one text document and supplies small text helpers beside it.
 * render_graph reserves a buffer from an estimated size, has make_formatter pick the writer, lets
 * that writer append the document, and checks the bytes as UTF-8 before returning them.
 * append_node_id builds node names, and format_node_id only wraps it. debug_quoted serves
 * messages, making odd characters in a text visible.
 */
#include "format/render.hpp"

#include <simdjson.h>
#include <utf8proc.h>

#include <array>
#include <charconv>

#include "core/unicode.hpp"
#include "format/dot.hpp"
#include "format/graphml.hpp"
#include "format/json.hpp"
#include "format/mermaid.hpp"

namespace qov {
namespace {

// Characters a reader cannot see or that would break the line: controls, format
// characters, surrogates, private use, unassigned code points, and separators other than
// the plain blank.
bool is_printable(std::int32_t cp) {
  if (cp == ' ') return true;
  switch (utf8proc_category(cp)) {
    case UTF8PROC_CATEGORY_CC:
    case UTF8PROC_CATEGORY_CF:
    case UTF8PROC_CATEGORY_CS:
    case UTF8PROC_CATEGORY_CO:
    case UTF8PROC_CATEGORY_CN:
    case UTF8PROC_CATEGORY_ZS:
    case UTF8PROC_CATEGORY_ZL:
    case UTF8PROC_CATEGORY_ZP:
      return false;
    default:
      return true;
  }
}

void append_hex_escape(std::string& out, std::uint32_t cp) {
  char buf[16];
  // A 32-bit value needs at most 8 hexadecimal digits, so the buffer cannot run out. to_chars
  // writes no terminator; r.ptr marks the end.
  auto r = std::to_chars(buf, buf + sizeof buf, cp, 16);
  out += "\\u{";
  out.append(buf, r.ptr);
  out.push_back('}');
}

}  // namespace

std::string debug_quoted(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out.push_back('"');
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t start = pos;
    // Decoding moves pos past the sequence, which is what ends the loop; start keeps the beginning
    // so that printable characters are copied as their original bytes.
    const std::int32_t cp = decode_utf8(text, pos);
    switch (cp) {
      // Here continue goes on with the while loop, skipping the generic handling below the switch.
      case '"': out += "\\\""; continue;
      case '\\': out += "\\\\"; continue;
      case '\t': out += "\\t"; continue;
      case '\r': out += "\\r"; continue;
      case '\n': out += "\\n"; continue;
      case 0: out += "\\0"; continue;
      default: break;
    }
    if (cp < 0) {
      append_hex_escape(out, 0xFFFD);
    } else if (!is_printable(cp)) {
      append_hex_escape(out, static_cast<std::uint32_t>(cp));
    } else {
      out.append(text.substr(start, pos - start));
    }
  }
  out.push_back('"');
  return out;
}

void DiagramFormatter::debug_as(std::string& sink, std::string_view name) const {
  sink += name;
  sink += " { node_ids: ";
  sink += debug_name(node_ids_);
  sink += locations_ ? ", locations: true }" : ", locations: false }";
}

void append_u64(std::string& out, std::uint64_t value) {
  // The largest 64-bit value has 20 decimal digits, so to_chars always has room.
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, value);
  out.append(buf, r.ptr);
}

void append_node_id(std::string& out, const Graph& graph, CallableId id, NodeIdScheme scheme,
                    std::string_view hash_prefix, std::string_view short_prefix) {
  if (scheme == NodeIdScheme::Short) {
    // Without a position, control falls through to the hash form below, so a name is appended in
    // every case.
    if (auto pos = graph.callables.position(id)) {
      char buf[24];
      auto r = std::to_chars(buf, buf + sizeof buf, static_cast<std::uint64_t>(*pos));
      out += short_prefix;
      out.append(buf, r.ptr);
      return;
    }
  }
  out += hash_prefix;
  append_base36(out, id.value);
}

std::string format_node_id(const Graph& graph, CallableId id, NodeIdScheme scheme, std::string_view hash_prefix,
                           std::string_view short_prefix) {
  std::string out;
  append_node_id(out, graph, id, scheme, hash_prefix, short_prefix);
  return out;
}

std::unique_ptr<GraphFormatter> make_formatter(OutputFormat format, NodeIdScheme node_ids, bool locations) {
  switch (format) {
    case OutputFormat::Mermaid: return std::make_unique<MermaidFormatter>(node_ids, locations);
    case OutputFormat::Json: return std::make_unique<JsonFormatter>();
    case OutputFormat::Dot: return std::make_unique<DotFormatter>(node_ids, locations);
    case OutputFormat::Graphml: return std::make_unique<GraphmlFormatter>(node_ids, locations);
  }
  invariant_failed("output format out of range");
}

namespace {

// About what a document of `graph` in `format` takes, from the bytes per record measured on
// the standard library's analysis, rounded up: growing a buffer of a
// hundred megabytes by doubling copies it again and again, and pages reserved but never
// written cost nothing.
std::size_t expected_document_bytes(const Graph& graph, OutputFormat format) {
  const std::size_t items = graph.callables.size() + graph.edges.size();
  switch (format) {
    case OutputFormat::Json:
      // With 10 callables, 20 edges, 5 files, 2 unresolved entries and no audits this gives 4096 +
      // 384 * 35 + 256 * 2 = 18048 bytes. It is only a reservation: a longer document still fits,
      // at the cost of regrowth.
      return 4096 + 384 * (items + graph.files.size()) + 256 * graph.unresolved.size() +
             128 * graph.file_audits.size();
    case OutputFormat::Graphml: return 4096 + 112 * items;
    case OutputFormat::Dot:
    case OutputFormat::Mermaid: return 4096 + 48 * items;
  }
  return 4096;
}

}  // namespace

Result<std::string> render_graph(const Graph& graph, OutputFormat format, NodeIdScheme node_ids, bool locations) {
  std::string buffer;
  buffer.reserve(expected_document_bytes(graph, format));
  {
    const std::unique_ptr<GraphFormatter> formatter = make_formatter(format, node_ids, locations);
    Status written = formatter->write(graph, buffer);
    // Returning here drops the local buffer, and with it whatever the writer had appended before
    // the error.
    if (!written) return std::move(written.error()).wrap("formatters cannot fail writing to a Vec");
  }
  if (!simdjson::validate_utf8(buffer.data(), buffer.size())) invariant_failed("formatters emit UTF-8");
  return buffer;
}

}  // namespace qov
