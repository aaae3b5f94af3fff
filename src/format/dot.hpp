// The Graphviz DOT rendering: one box per callable, one arrow per edge bundle, coloured and
// styled by the kind of call.
#pragma once

#include <string>
#include <string_view>

#include "format/render.hpp"

namespace qov {

class DotFormatter final : public DiagramFormatter {
 public:
  using DiagramFormatter::DiagramFormatter;
  void debug(std::string& sink) const override { debug_as(sink, "DotFormatter"); }
  OutputFormat kind() const override { return OutputFormat::Dot; }
  Status write(const Graph& graph, std::string& sink) const override;
};

// Appends the document for `graph` to `sink`. Never fails with an in-memory sink; edges
// whose ends the graph does not hold are drawn with hash-form names.
Status write_dot(const DotFormatter& formatter, const Graph& graph, std::string& sink);

// Backslashes doubled, then double quotes preceded by a backslash; nothing else changes.
std::string escape_dot_label(std::string_view text);

}  // namespace qov
