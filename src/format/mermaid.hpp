// The Mermaid flowchart rendering: compact (short node names by default from Python, edge
// bundles), with comment lines that warn when the drawing holds synthesized entry nodes,
// rolled-up groups or best-effort unreferenced findings.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "format/render.hpp"

namespace qov {

class MermaidFormatter final : public DiagramFormatter {
 public:
  using DiagramFormatter::DiagramFormatter;
  void debug(std::string& sink) const override { debug_as(sink, "MermaidFormatter"); }
  OutputFormat kind() const override { return OutputFormat::Mermaid; }
  Status write(const Graph& graph, std::string& sink) const override;
};

// Appends the document for `graph` to `sink`. Never fails with an in-memory sink.
Status write_mermaid(const MermaidFormatter& formatter, const Graph& graph, std::string& sink);

// Makes a text safe inside a quoted Mermaid label: line breaks become blanks, double quotes
// apostrophes, `<` and `>` entities; `&` becomes `&amp;` only where Mermaid would read an
// entity (before `#`, a digit or a letter); a `#` that would open an entity code (`#name;`)
// becomes `#35;`; a leading backquote (which would start markdown) becomes `#96;`.
std::string escape_mermaid_label(std::string_view text);

// The node names of the callables marked unreferenced, in graph order.
std::vector<std::string> unreferenced_node_ids(const Graph& graph, NodeIdScheme scheme);

}  // namespace qov
