// The JSON graph document: the complete text form of a graph, and the format a saved graph
// is read back from. Every byte is fixed (key names and order, omissions, indentation,
// escapes, number forms), so the document is streamed by a writer of our own rather than
// through a generic JSON library.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/audit.hpp"
#include "core/error.hpp"
#include "core/graph.hpp"
#include "core/json_text.hpp"
#include "core/metrics.hpp"
#include "core/version.hpp"
#include "format/render.hpp"

namespace qov {

inline constexpr std::string_view kGraphSchema = "qov.graph.v2";

// Streams pretty-printed JSON into a byte buffer: two blanks of indent per open container,
// a line feed before every member, `{}` / `[]` for collections known to be empty. The
// caller positions each value: `key` for an object member, `element` for an array element,
// then exactly one value (a scalar, or a container it opens and later closes).
class JsonWriter {
 public:
  explicit JsonWriter(std::string& out) : out_(out) {}

  // Member name that needs no escaping (the document's own fixed keys and id texts).
  void key(std::string_view literal);
  // Member name taken from data, escaped.
  void key_text(std::string_view text);
  void key_callable_id(CallableId id);
  void key_file_id(FileId id);
  void element();

  void begin_object();
  void end_object();
  void begin_array();
  void end_array();
  void empty_object() { out_ += "{}"; }
  void empty_array() { out_ += "[]"; }

  void string(std::string_view text);
  void callable_id(CallableId id);
  void file_id(FileId id);
  void u64(std::uint64_t value);
  void f64(double value);
  void boolean(bool value) { out_ += value ? "true" : "false"; }
  void null() { out_ += "null"; }

  // A file path, as a string: a name that is not valid UTF-8 (any byte string is a valid
  // file name) has U+FFFD for each invalid sequence, as in the other writers. The document
  // stays readable by every JSON reader; such a path no longer names its file exactly.
  void path(std::string_view bytes);

  // Convenience: key + value.
  void member_string(std::string_view k, std::string_view v) { key(k); string(v); }
  void member_u64(std::string_view k, std::uint64_t v) { key(k); u64(v); }
  void member_f64(std::string_view k, double v) { key(k); f64(v); }

 private:
  void separator();
  void indent(std::size_t depth);

  std::string& out_;
  // One entry per open container: true until it receives its first member.
  std::vector<bool> first_;
};

// Appends a 64-bit float: `null` when not finite; `0.0` / `-0.0` for zeros; otherwise the
// shortest round-trip digits, plain when the decimal exponent E of the first digit is in
// -5..15 (always with a point: 3.0, 12.375, 0.00001), else as d.ddde±E (1e+16, 1.5e-7).
void append_json_f64(std::string& out, double value);

class JsonFormatter final : public GraphFormatter {
 public:
  void debug(std::string& sink) const override;
  OutputFormat kind() const override { return OutputFormat::Json; }
  Status write(const Graph& graph, std::string& sink) const override;
};

// The whole document. Reads the graph only.
Status write_graph_json(const Graph& graph, std::string& sink);

// Members 3 to 8 of the document (`callables` … `metrics`) into the open top-level object.
Status write_graph_fields(const Graph& graph, JsonWriter& json);

// The member `key` holding `calls` as an array (`[]` when empty).
void write_unresolved_calls(JsonWriter& json, std::string_view key, const std::vector<AuditUnresolvedCall>& calls);

// The member `file_audits`.
Status write_file_audits(JsonWriter& json, const std::vector<AuditFileRecord>& audits);

// The member `metrics`.
void write_run_metrics(JsonWriter& json, const RunMetrics& metrics);

}  // namespace qov
