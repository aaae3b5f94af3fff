/*
 * Maps output formats and node-id schemes to their texts and back, with a refusal message for an
 * unknown scheme.
 */
#include "format/output_format.hpp"

#include <array>

#include "format/render.hpp"  // debug_quoted

namespace qov {
namespace {

// Indexed by the enumerator's value in both directions, so the order must match OutputFormat:
// "dot" sits at index 2 because Dot has the value 2. A swapped entry would still compile.
constexpr std::array<std::string_view, 4> kOutputFormatTexts = {"mermaid", "json", "dot", "graphml"};

}  // namespace

std::string_view text_of(OutputFormat format) { return kOutputFormatTexts[static_cast<std::size_t>(format)]; }

std::optional<OutputFormat> output_format_from_text(std::string_view text) {
  for (std::size_t i = 0; i < kOutputFormatTexts.size(); ++i) {
    if (kOutputFormatTexts[i] == text) return static_cast<OutputFormat>(i);
  }
  return std::nullopt;
}

std::string_view debug_name(NodeIdScheme scheme) { return scheme == NodeIdScheme::Hash ? "Hash" : "Short"; }

std::variant<NodeIdScheme, std::string> parse_node_id_scheme(std::string_view text) {
  if (text == "hash") return NodeIdScheme::Hash;
  if (text == "short") return NodeIdScheme::Short;
  return "unknown node-id scheme " + debug_quoted(text) + ": expected \"short\" or \"hash\"";
}

}  // namespace qov
