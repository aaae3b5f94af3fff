/*
 * Writes a graph as GraphML, with one node element per callable and one edge element per stored
 * edge, not folded into bundles. It first scans the edges to learn which optional keys to declare,
 * then writes the header, the nodes and the edges in graph order. Node ids come from a running
 * position and edge ends from the lookups, and the two must agree for the references to resolve.
 * Names, languages and paths pass through the XML escaping on their way out.
 */
#include "format/graphml.hpp"

#include <simdjson.h>

#include <array>
#include <charconv>
#include <optional>

#include "core/unicode.hpp"
#include "format/callable_index.hpp"

namespace qov {
namespace {

// How many edges ahead the writer asks for the node-name lookups it will make.
constexpr std::size_t kLookAhead = 16;

// Indexed by the numeric value of the call kind. The empty first entry makes the writer leave out
// the element.
constexpr std::array<std::string_view, 8> kViaValues = {
    "", "dynamic", "reference", "external", "stdlib", "ffi", "descriptor", "framework-entry"};

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Escapes markup characters and replaces what XML 1.0 forbids even as a character reference:
// control characters other than tab, line feed and carriage return, and U+FFFE and U+FFFF. In the
// switch, continue leaves the byte in the pending run, while break goes on to flush that run and
// write the replacement.
void append_escaped(std::string& out, std::string_view text) {
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  std::size_t run = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const unsigned char c = s[i];
    std::string_view rep;
    std::size_t len = 1;
    if (c >= 0x20) {
      switch (c) {
        case '"': rep = "&quot;"; break;
        case '&': rep = "&amp;"; break;
        case '<': rep = "&lt;"; break;
        case '>': rep = "&gt;"; break;
        case 0xEF:
          // U+FFFE and U+FFFF are EF BF BE and EF BF BF.
          if (i + 2 < n && s[i + 1] == 0xBF && (s[i + 2] == 0xBE || s[i + 2] == 0xBF)) {
            rep = kReplacement;
            len = 3;
            break;
          }
          continue;
        default: continue;
      }
    } else if (c == '\t' || c == '\n' || c == '\r') {
      continue;
    } else {
      rep = kReplacement;
    }
    out.append(text.data() + run, i - run);
    out += rep;
    // The loop adds one more step, so a three-byte match at index 5 moves i to 7 and starts the
    // next run at 8.
    i += len - 1;
    run = i + 1;
  }
  out.append(text.data() + run, n - run);
}

}  // namespace

std::string escape_xml(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  append_escaped(out, text);
  return out;
}

Status GraphmlFormatter::write(const Graph& graph, std::string& sink) const {
  return write_graphml(*this, graph, sink);
}

Status write_graphml(const GraphmlFormatter& formatter, const Graph& graph, std::string& out) {
  const NodeIdScheme scheme = formatter.node_ids();
  const bool locations = formatter.locations();
  DiagramLookups lookups(graph, scheme, locations, "n", "n");
  NodeNamer& names = lookups.names;

  // The weight key is declared only if some edge will write a weight, which is the same test as in
  // the edge loop. The scan stops at the first such edge.
  bool any_weight = false;
  for (const CallEdge& e : graph.edges) {
    if (e.weight != 1) {
      any_weight = true;
      break;
    }
  }
  bool any_site = false;
  // Null when locations are off, so the site keys are then not declared.
  if (const SitePaths* sites = lookups.site_paths()) {
    for (const CallEdge& e : graph.edges) {
      if (sites->locate(e) != nullptr) {
        any_site = true;
        break;
      }
    }
  }

  out +=
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<graphml xmlns=\"http://graphml.graphdrawing.org/xmlns\">\n"
      "  <key id=\"label\" for=\"node\" attr.name=\"label\" attr.type=\"string\"/>\n"
      "  <key id=\"lang\" for=\"node\" attr.name=\"language\" attr.type=\"string\"/>\n"
      "  <key id=\"unreferenced\" for=\"node\" attr.name=\"unreferenced\" attr.type=\"string\"/>\n"
      "  <key id=\"framework_entry\" for=\"node\" attr.name=\"framework_entry\" attr.type=\"string\"/>\n"
      "  <key id=\"via\" for=\"edge\" attr.name=\"via\" attr.type=\"string\"/>\n";
  if (any_weight) out += "  <key id=\"weight\" for=\"edge\" attr.name=\"weight\" attr.type=\"int\"/>\n";
  if (any_site) {
    out +=
        "  <key id=\"site_file\" for=\"edge\" attr.name=\"site_file\" attr.type=\"string\"/>\n"
        "  <key id=\"site_line\" for=\"edge\" attr.name=\"site_line\" attr.type=\"int\"/>\n";
  }
  out += "  <graph id=\"G\" edgedefault=\"directed\">\n";

  std::uint64_t position = 0;
  for (const auto& [id, node] : graph.callables) {
    out += "    <node id=\"";
    names.append_at(out, id, position++);
    out += "\">\n      <data key=\"label\">";
    append_escaped(out, node.qualified_name);
    out += "</data>\n      <data key=\"lang\">";
    append_escaped(out, node.language);
    out += "</data>\n";
    // The two marks are independent here, so a node can carry both.
    if (node.framework_entry) {
      out += "      <data key=\"framework_entry\">";
      out += text_of(*node.framework_entry);
      out += "</data>\n";
    }
    if (node.unreferenced) {
      out += "      <data key=\"unreferenced\">";
      out += text_of(*node.unreferenced);
      out += "</data>\n";
    }
    out += "    </node>\n";
  }

  for (std::size_t edge_number = 0; edge_number < graph.edges.size(); ++edge_number) {
    const CallEdge& e = graph.edges[edge_number];
    if (edge_number + kLookAhead < graph.edges.size()) names.prefetch(graph.edges[edge_number + kLookAhead].dst);
    out += "    <edge id=\"e";
    // The edge's index serves as its id, so parallel edges between the same nodes stay distinct:
    // e0, e1 and so on.
    append_u64(out, edge_number);
    out += "\" source=\"";
    names.append_source(out, e.src);
    out += "\" target=\"";
    names.append(out, e.dst);
    out.push_back('"');
    const std::string_view via = kViaValues[static_cast<std::size_t>(e.via.kind)];
    const std::string* site_path = lookups.sites ? lookups.sites->locate(e) : nullptr;
    // A single direct call without a site has no data to carry and becomes an empty element. A
    // weight of 1 is never written, while 0 is.
    if (via.empty() && e.weight == 1 && site_path == nullptr) {
      out += "/>\n";
      continue;
    }
    out.push_back('>');
    if (!via.empty()) {
      out += "<data key=\"via\">";
      out += via;
      out += "</data>";
    }
    if (e.weight != 1) {
      out += "<data key=\"weight\">";
      append_u64(out, e.weight);
      out += "</data>";
    }
    // A site needs a weight of 1, so an edge never carries both a weight and a site.
    if (site_path != nullptr) {
      out += "<data key=\"site_file\">";
      // The document declares UTF-8, so invalid bytes in a path are replaced before escaping.
      // Checking first spares valid paths a temporary string.
      if (simdjson::validate_utf8(site_path->data(), site_path->size())) {
        append_escaped(out, *site_path);
      } else {
        append_escaped(out, to_lossy_text(*site_path));
      }
      out += "</data><data key=\"site_line\">";
      append_u64(out, e.site_line);
      out += "</data>";
    }
    out += "</edge>\n";
  }

  out += "  </graph>\n</graphml>\n";
  return ok_status();
}

}  // namespace qov
