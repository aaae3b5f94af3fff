// The GraphML rendering: every edge written by itself, numbered, with its kind, weight and
// (on request) call site as typed data.
#pragma once

#include <string>
#include <string_view>

#include "format/render.hpp"

namespace qov {

class GraphmlFormatter final : public DiagramFormatter {
 public:
  using DiagramFormatter::DiagramFormatter;
  void debug(std::string& sink) const override { debug_as(sink, "GraphmlFormatter"); }
  OutputFormat kind() const override { return OutputFormat::Graphml; }
  Status write(const Graph& graph, std::string& sink) const override;
};

// Appends the document for `graph` to `sink`. Never fails with an in-memory sink.
Status write_graphml(const GraphmlFormatter& formatter, const Graph& graph, std::string& sink);

// XML text escaping: `"` `&` `<` `>` as entities (the apostrophe stays); tab, line feed and
// carriage return kept; every other character below U+0020, and U+FFFE and U+FFFF, become
// U+FFFD, since XML 1.0 cannot carry them at all.
std::string escape_xml(std::string_view text);

}  // namespace qov
