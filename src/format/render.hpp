// Rendering a finished graph as text: the four writers behind one interface, and the one
// entry (`render_graph`) through which every rendering goes: the Python renderers and the
// rollup's measuring renders alike.
//
// A writer appends one whole document to an in-memory byte buffer. Nothing is written to a
// file and no state is shared, so several renderings of one graph may run at once on
// different threads.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "core/error.hpp"
#include "core/graph.hpp"
#include "core/ids.hpp"
#include "format/output_format.hpp"

namespace qov {

// What a writer does with a file path that is not valid UTF-8. The document for `to_json`
// refuses it; a rendering that only measures the graph's size writes it with each invalid
// sequence replaced by U+FFFD, so that one odd file name cannot fail a whole run.

// The interface of the four writers.
class GraphFormatter {
 public:
  virtual ~GraphFormatter() = default;
  // Appends the debug form, e.g. `DotFormatter { node_ids: Short, locations: true }`.
  virtual void debug(std::string& sink) const = 0;
  virtual OutputFormat kind() const = 0;
  // Appends the whole graph as one document to `sink`. Reads the graph only. On error the
  // bytes appended so far stay in the sink.
  virtual Status write(const Graph& graph, std::string& sink) const = 0;
};

// The state the three diagram writers share: the node-id scheme and the locations flag,
// and their common debug form "{Name} { node_ids: …, locations: … }".
class DiagramFormatter : public GraphFormatter {
 public:
  DiagramFormatter(NodeIdScheme node_ids, bool locations) : node_ids_(node_ids), locations_(locations) {}
  NodeIdScheme node_ids() const { return node_ids_; }
  bool locations() const { return locations_; }

 protected:
  void debug_as(std::string& sink, std::string_view name) const;

 private:
  NodeIdScheme node_ids_;
  bool locations_;
};

// The node name of callable `id`: under Short and when the graph holds the id, the short
// prefix and the callable's 0-based position; otherwise the hash prefix and the id's
// base-36 digits. Ids that the graph does not hold are thus always named in hash form.
std::string format_node_id(const Graph& graph, CallableId id, NodeIdScheme scheme, std::string_view hash_prefix,
                           std::string_view short_prefix);
// The same, appended to `out` without a temporary.
void append_node_id(std::string& out, const Graph& graph, CallableId id, NodeIdScheme scheme,
                    std::string_view hash_prefix, std::string_view short_prefix);

// Appends the decimal digits of `value`.
void append_u64(std::string& out, std::uint64_t value);

// Creates the writer for `format`; owned by the caller. The JSON writer ignores the scheme
// and the flag.
std::unique_ptr<GraphFormatter> make_formatter(OutputFormat format, NodeIdScheme node_ids, bool locations);

// Renders `graph` as one complete document (valid UTF-8). A file path that is not valid
// UTF-8 is written with U+FFFD for each invalid sequence, by every writer alike. Fails only
// when a writer reports an error, as "formatters cannot fail writing to a Vec" around it,
// with no partial text; none of the four does. Output that is not valid UTF-8 is a broken
// invariant ("formatters emit UTF-8"). Thread-safe for concurrent reads of one graph.
Result<std::string> render_graph(const Graph& graph, OutputFormat format, NodeIdScheme node_ids, bool locations);

// The debug-quoted form of a text, as refused values are shown in messages: in double
// quotes; backslash and double quote escaped with a backslash; tab, carriage return, line
// feed and NUL as \t, \r, \n, \0; other non-printable characters as \u{…} in lowercase
// hexadecimal. Invalid UTF-8 sequences are shown as \u{fffd}. Pure.
std::string debug_quoted(std::string_view text);

}  // namespace qov
