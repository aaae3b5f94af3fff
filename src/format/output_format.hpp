// The small vocabulary of rendering that options and callers name without the writers:
// the output formats and the node-id schemes, with their texts. Pure, thread-safe.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace qov {

// The output formats, in their fixed order; the text names are what `rollup_format` takes.
enum class OutputFormat : std::uint8_t { Mermaid, Json, Dot, Graphml };

// How DOT, GraphML and Mermaid name the node of a callable: by its id, or by its position
// in the graph's callable order.
enum class NodeIdScheme : std::uint8_t { Hash, Short };

// "mermaid", "json", "dot", "graphml".
std::string_view text_of(OutputFormat format);
// The exact text name, or nothing.
std::optional<OutputFormat> output_format_from_text(std::string_view text);

// "Hash" or "Short", the debug names.
std::string_view debug_name(NodeIdScheme scheme);

// "hash" gives Hash, "short" gives Short; anything else (case and blanks count) gives the
// message `unknown node-id scheme "…": expected "short" or "hash"` with the refused text
// debug-quoted. Pure.
std::variant<NodeIdScheme, std::string> parse_node_id_scheme(std::string_view text);

}  // namespace qov
