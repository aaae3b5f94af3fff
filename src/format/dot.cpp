/*
 * Writes a graph as DOT text: a fixed preamble, one statement per callable, then one arrow per
 * bundle. Nodes are named from a running position and edge ends through the lookups, and both must
 * yield the same name for an id. Edges are folded only after the nodes are written, and output is
 * appended directly to the caller's string.
 */
#include "format/dot.hpp"

#include <array>
#include <optional>

#include "format/bundles.hpp"
#include "format/callable_index.hpp"

namespace qov {
namespace {

// How many edges ahead the writer asks for the node-name lookups it will make.
constexpr std::size_t kLookAhead = 16;

// Indexed by the numeric value of the call kind, so the order must follow that enum. Each entry
// starts with a comma because it is appended after the label.
constexpr std::array<std::string_view, 8> kArrowAttributes = {
    "",
    ", style=dashed",
    ", style=dotted",
    ", color=\"#2266cc\"",
    ", color=\"#22aa66\"",
    ", color=\"#cc6622\"",
    ", color=\"#cc9922\", style=bold",
    ", color=\"#aa22cc\", style=bold",
};

// Copies unchanged stretches whole and breaks only at a backslash or quote. For a"b it appends a,
// then the escaped quote, then the tail b. Both bytes are ASCII, so a multi-byte UTF-8 character
// is never split.
void append_escaped_label(std::string& out, std::string_view text) {
  std::size_t run = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c != '\\' && c != '"') continue;
    out.append(text.data() + run, i - run);
    out.push_back('\\');
    out.push_back(c);
    run = i + 1;
  }
  out.append(text.data() + run, text.size() - run);
}

}  // namespace

std::string escape_dot_label(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  append_escaped_label(out, text);
  return out;
}

Status DotFormatter::write(const Graph& graph, std::string& sink) const { return write_dot(*this, graph, sink); }

Status write_dot(const DotFormatter& formatter, const Graph& graph, std::string& out) {
  const NodeIdScheme scheme = formatter.node_ids();
  const bool locations = formatter.locations();
  DiagramLookups lookups(graph, scheme, locations, "n", "n");
  NodeNamer& names = lookups.names;

  out += "digraph qov {\n  rankdir=LR;\n  node [shape=box, style=rounded];\n";

  std::uint64_t position = 0;
  for (const auto& [id, node] : graph.callables) {
    out += "  ";
    names.append_at(out, id, position++);
    out += " [label=\"";
    append_escaped_label(out, node.qualified_name);
    // The framework entry is tested first, so a callable that is also unreferenced is drawn as an
    // entry only. Each branch closes the label's quote itself.
    if (node.framework_entry) {
      out += "\", shape=invhouse, color=\"#aa22cc\", tooltip=\"framework entry callback (";
      out += text_of(*node.framework_entry);
      out += ") \xE2\x80\x94 SYNTHESIZED: no call to this node exists in your source\"];\n";
    } else if (node.unreferenced) {
      out +=
          "\", style=dashed, tooltip=\"unreferenced (best effort: qov found no caller, which is not proof none "
          "exists)\"];\n";
    } else {
      out += "\"];\n";
    }
  }

  const BundleSet set = bundle_edges(graph, lookups.site_paths());
  for (std::size_t i = 0; i < set.bundles.size(); ++i) {
    const EdgeBundle& b = set.bundles[i];
    // Only destinations are requested ahead; a repeated source reuses its last name.
    if (i + kLookAhead < set.bundles.size()) names.prefetch(set.bundles[i + kLookAhead].dst);
    const BundleLabel label = bundle_label(set, i);
    const std::string_view attrs = kArrowAttributes[static_cast<std::size_t>(b.kind)];
    out += "  ";
    names.append_source(out, b.src);
    out += " -> ";
    names.append(out, b.dst);
    if (label.text.empty()) {
      if (attrs.empty()) {
        out += ";\n";
      } else {
        out += " [";
        out += attrs.substr(2);
        out += "];\n";
      }
      continue;
    }
    out += " [label=\"";
    // Paths may hold quotes or backslashes. The other form is just a fixed kind label and a count,
    // such as "dyn 2x", with nothing to escape.
    if (label.is_location) {
      append_escaped_label(out, label.text);
    } else {
      out += label.text;
    }
    out.push_back('"');
    out += attrs;
    out += "];\n";
  }

  // Node names start with "n", so this placeholder cannot clash with one.
  if (graph.callables.empty()) out += "  empty [label=\"no callables\"];\n";
  out += "}\n";
  return ok_status();
}

}  // namespace qov
