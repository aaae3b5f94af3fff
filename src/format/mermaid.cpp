/*
 * Renders a graph as a left-to-right Mermaid flowchart appended to the caller's string. It first
 * scans the callables to see which warnings apply, writes those as comment lines, then the header,
 * one node line per callable, the styling of unreferenced nodes, and one arrow per edge bundle.
 * Node names tie these parts together: under the short scheme a name is the callable's position in
 * graph order, so node lines, class lines and arrows must all count the same way. Text taken from
 * the graph is escaped before it goes inside a quoted label.
 */
#include "format/mermaid.hpp"

#include <charconv>
#include <optional>

#include "format/bundles.hpp"
#include "format/callable_index.hpp"

namespace qov {
namespace {

// How many edges ahead the writer asks for the node-name lookups it will make.
constexpr std::size_t kLookAhead = 16;

// Most names one class line may carry; longer lists are split over several lines.
constexpr std::size_t kClassChunk = 32;

// Setting bit 0x20 folds upper case onto lower case: 'A' (0x41) becomes 'a' (0x61), so one range
// test covers both.
bool is_ascii_alnum(unsigned char c) { return (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z'); }

// True when the `#` at `i` starts `#` + one or more of [A-Za-z0-9_] + `;`.
bool opens_entity_code(std::string_view text, std::size_t i) {
  std::size_t j = i + 1;
  while (j < text.size() && (is_ascii_alnum(static_cast<unsigned char>(text[j])) || text[j] == '_')) ++j;
  // Needs at least one name character and a closing semicolon: "#35;" qualifies, while "#;" and
  // "C# code" do not.
  return j > i + 1 && j < text.size() && text[j] == ';';
}

// Control characters (C0, DEL and C1; a file name may hold any of them, and it reaches the
// labels through module names and call sites) end or garble a Mermaid line like a line
// feed does: each becomes a blank, as line feeds and carriage returns do.
std::size_t control_character_bytes(std::string_view text, std::size_t i) {
  const auto c = static_cast<unsigned char>(text[i]);
  if (c < 0x20 || c == 0x7F) return 1;
  if (c == 0xC2 && i + 1 < text.size()) {
    const auto next = static_cast<unsigned char>(text[i + 1]);
    if (next >= 0x80 && next <= 0x9F) return 2;
  }
  return 0;
}

void append_escaped(std::string& out, std::string_view text) {
  // Start of the stretch not yet copied. Unchanged characters just extend it, and it is flushed in
  // one piece when a replacement comes up.
  std::size_t run = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    std::string_view rep;
    if (const std::size_t control = control_character_bytes(text, i); control != 0) {
      out.append(text.data() + run, i - run);
      out += ' ';
      // Steps onto the last byte of the control character, as the loop's own increment moves past
      // it. A two-byte control thus gives one blank, not two.
      i += control - 1;
      run = i + 1;
      continue;
    }
    switch (c) {
      case '"': rep = "'"; break;
      case '<': rep = "&lt;"; break;
      case '>': rep = "&gt;"; break;
      case '&':
        // "a & b" stays as it is, but "&lt;" in the source text becomes "&amp;lt;" and so shows
        // literally.
        if (i + 1 < text.size() && (text[i + 1] == '#' || is_ascii_alnum(static_cast<unsigned char>(text[i + 1])))) {
          rep = "&amp;";
          break;
        }
        // Continues the for loop, not the switch, leaving the character in the pending stretch.
        continue;
      case '#':
        if (opens_entity_code(text, i)) {
          rep = "#35;";
          break;
        }
        continue;
      case '`':
        if (i == 0) {
          rep = "#96;";
          break;
        }
        continue;
      default: continue;
    }
    out.append(text.data() + run, i - run);
    out += rep;
    run = i + 1;
  }
  out.append(text.data() + run, text.size() - run);
}

// The note after a node's label, e.g. " ⟨3 fns, 2 internal, all unreferenced⟩".
void append_note(std::string& out, const CallableNode& node) {
  // The cases are ordered by priority: a group's note wins over a single framework entry, which
  // wins over the unreferenced mark.
  if (const RollupMeta* meta = node.rollup.get()) {
    const std::uint32_t m = meta->members;
    out += " \xE2\x9F\xA8";  // ⟨
    append_u64(out, m);
    if (node.framework_entry) {
      out += m == 1 ? " framework entry \xE2\x80\x94 INFERRED" : " framework entries \xE2\x80\x94 INFERRED";
    } else {
      out += m == 1 ? " fn" : " fns";
      if (meta->internal_calls != 0) {
        out += ", ";
        append_u64(out, meta->internal_calls);
        out += " internal";
      }
      // Without the zero test an empty group would match 0 == 0 and be called all unreferenced.
      if (m != 0 && meta->unreferenced_members == m) out += ", all unreferenced";
    }
    out += "\xE2\x9F\xA9";  // ⟩
  } else if (node.framework_entry) {
    // The literal is split because the "f" of "framework" is a hex digit and would otherwise be
    // read as part of the escape before it.
    out += " \xE2\x9F\xA8" "framework entry callback\xE2\x9F\xA9";
  } else if (node.unreferenced) {
    out += " \xE2\x9F\xA8unreferenced\xE2\x9F\xA9";
  }
}

}  // namespace

std::string escape_mermaid_label(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  append_escaped(out, text);
  return out;
}

std::vector<std::string> unreferenced_node_ids(const Graph& graph, NodeIdScheme scheme) {
  std::vector<std::string> names;
  std::uint64_t position = 0;
  for (const auto& [id, node] : graph.callables) {
    if (node.unreferenced) {
      // A callable of the graph: under the short scheme its name is its position.
      std::string name = scheme == NodeIdScheme::Short ? "N" : "C";
      if (scheme == NodeIdScheme::Short) {
        append_u64(name, position);
      } else {
        append_base36(name, id.value);
      }
      names.push_back(std::move(name));
    }
    // Counts every callable, not just the unreferenced ones. If only the first and third are
    // unreferenced, the names are N0 and N2, matching their node lines.
    ++position;
  }
  return names;
}

Status MermaidFormatter::write(const Graph& graph, std::string& sink) const {
  return write_mermaid(*this, graph, sink);
}

Status write_mermaid(const MermaidFormatter& formatter, const Graph& graph, std::string& out) {
  const NodeIdScheme scheme = formatter.node_ids();
  const bool locations = formatter.locations();
  DiagramLookups lookups(graph, scheme, locations, "C", "N");
  NodeNamer& names = lookups.names;

  bool any_entry = false;
  const RollupMeta* first_rollup = nullptr;
  bool any_unreferenced = false;
  // Each scan stops at its first hit, since only the presence of such a node matters for the
  // warnings.
  for (const auto& [id, node] : graph.callables) {
    if (node.framework_entry) {
      any_entry = true;
      break;
    }
  }
  for (const auto& [id, node] : graph.callables) {
    if (node.rollup) {
      first_rollup = node.rollup.get();
      break;
    }
  }
  for (const auto& [id, node] : graph.callables) {
    if (node.unreferenced) {
      any_unreferenced = true;
      break;
    }
  }

  if (any_entry) {
    out +=
        "%% qov: &lt;framework-entry&gt; nodes are SYNTHESIZED. No call to them exists\n"
        "%% in your source; they represent control entering from a framework.\n"
        "%% BEST EFFORT \xE2\x80\x94 see the coverage table for what qov did and did not recognise.\n";
  }
  if (first_rollup != nullptr) {
    std::uint64_t represented = 0;
    // A node without group data counts as one callable: groups of 3 and 4 plus one single node
    // represent 8.
    for (const auto& [id, node] : graph.callables) represented += node.rollup ? node.rollup->members : 1;
    out += "%% qov: ROLLED UP to `";
    out += first_rollup->level;
    out += "` \xE2\x80\x94 ";
    append_u64(out, graph.callables.size());
    out += " node(s) standing for ";
    append_u64(out, represented);
    out +=
        " callable(s).\n"
        "%% Each arrow means at least one call between the two groups; `Nx` is how\n"
        "%% many call sites it stands for. This is not the full call graph.\n";
  }
  if (any_unreferenced) {
    out +=
        "%% qov: nodes tagged `unreferenced` are BEST-EFFORT findings \xE2\x80\x94\n"
        "%% qov could not find a caller, which is not proof none exists.\n";
  }
  out += "flowchart LR\n";

  std::uint64_t position = 0;
  for (const auto& [id, node] : graph.callables) {
    out += "  ";
    // The position must advance once per callable in this same order, or the short names would no
    // longer fit those used by the class lines and arrows.
    names.append_at(out, id, position++);
    out += "[\"";
    append_escaped(out, node.qualified_name);
    append_note(out, node);
    out += "\"]\n";
  }

  if (any_unreferenced) {
    out += "  classDef unreferenced stroke-dasharray: 4 3;\n";
    const std::vector<std::string> unreferenced = unreferenced_node_ids(graph, scheme);
    // 70 names give lines of 32, 32 and 6; the minimum keeps the last slice inside the vector.
    for (std::size_t start = 0; start < unreferenced.size(); start += kClassChunk) {
      const std::size_t end = std::min(unreferenced.size(), start + kClassChunk);
      out += "  class ";
      for (std::size_t i = start; i < end; ++i) {
        if (i != start) out.push_back(',');
        out += unreferenced[i];
      }
      out += " unreferenced;\n";
    }
  }

  const BundleSet set = bundle_edges(graph, lookups.site_paths());
  for (std::size_t i = 0; i < set.bundles.size(); ++i) {
    const EdgeBundle& b = set.bundles[i];
    // The bound check leaves out the last sixteen bundles, which have no target that far ahead.
    if (i + kLookAhead < set.bundles.size()) names.prefetch(set.bundles[i + kLookAhead].dst);
    const BundleLabel label = bundle_label(set, i);
    out += "  ";
    names.append_source(out, b.src);
    // A location label contains a file path, so it is quoted and escaped; other label text is
    // inserted as it stands, and an empty label gives a plain arrow.
    if (label.text.empty()) {
      out += " --> ";
    } else if (label.is_location) {
      out += " -->|\"";
      append_escaped(out, label.text);
      out += "\"| ";
    } else {
      out += " -->|";
      out += label.text;
      out += "| ";
    }
    names.append(out, b.dst);
    out.push_back('\n');
  }

  // Gives an empty graph one visible node, so the chart is not just a bare header.
  if (graph.callables.empty()) out += "  Empty[\"no callables\"]\n";
  return ok_status();
}

}  // namespace qov
