/*
 * Splits the framework matches on whether they mint a node: those that do not become root marks,
 * the others become a synthetic caller with an edge to the handler. Entries with equal display
 * names share one caller through a local map but keep an edge each. Callables enter the graph
 * during the loop, while the edges wait in a list and follow in entry order.
 */
#include "driver/entry_nodes.hpp"

#include <optional>
#include <unordered_map>

#include "driver/merge.hpp"

namespace qov {
namespace {

constexpr std::string_view kEntryFile = "<framework-entry>";

// A name ending in "::a::b" gives "b", so a detail holding "::" is cut as well; without a
// separator the name comes back whole.
std::string_view after_last_double_colon(std::string_view name) {
  const std::size_t at = name.rfind("::");
  return at == std::string_view::npos ? name : name.substr(at + 2);
}

}  // namespace

std::vector<FrameworkRuleMatch> framework_root_marks(std::span<const EntryMatch> entries) {
  std::vector<FrameworkRuleMatch> marks;
  for (const EntryMatch& e : entries) {
    if (!e.node) marks.push_back({e.rule_id + ":" + std::string(text_of(e.match_kind)), e.callable});
  }
  return marks;
}

std::string framework_entry_display_name(const EntryMatch& entry) {
  std::string name(kEntryFile);
  name += "::";
  name += text_of(entry.entry_kind);
  name += "::";
  name += entry.rule_id;
  name += "::";
  name += entry.detail.empty() ? entry.handler : entry.detail;
  return name;
}

void synthesize_entry_nodes(Graph& graph, std::span<const EntryMatch> entries, StableIdAllocator& ids) {
  std::unordered_map<std::string, CallableId> by_name;
  std::optional<FileId> file;
  std::vector<CallEdge> edges;
  for (const EntryMatch& e : entries) {
    if (!e.node) continue;
    std::string name = framework_entry_display_name(e);
    CallableId entry_id;
    if (const auto known = by_name.find(name); known != by_name.end()) {
      entry_id = known->second;
    } else {
      if (!file) {
        file = file_stable_id(ids, kEntryFile);
        insert_file(graph, make_synthetic_file(*file, std::string(kEntryFile), "framework-entry"));
      }
      // Looked up before the id is drawn because the language is part of the id; a handler absent
      // from the graph leaves it empty. The first entry of a name settles language and evidence
      // for later ones.
      const CallableNode* handler = graph.callables.find(e.callable);
      CallableNode node;
      node.language = handler != nullptr ? handler->language : std::string();
      node.id = callable_stable_id(ids, node.language, kEntryFile, "", name, "");
      node.qualified_name = name;
      node.simple_name = after_last_double_colon(name);
      node.kind = CallableKind::Function;
      node.file = *file;
      node.attributes = {"framework-entry", e.evidence};
      node.synthetic = true;
      node.framework_entry = e.entry_kind;
      entry_id = node.id;
      insert_callable(graph, std::move(node));
      by_name.emplace(std::move(name), entry_id);
    }
    CallEdge edge;
    edge.src = entry_id;
    edge.dst = e.callable;
    edge.site_line = e.line;
    // Same byte for each entry edge: two entries with one name and one handler have equal identity
    // for dedup_edges, even on different lines.
    edge.site_byte = 0;
    edge.confidence = Confidence::Low;
    edge.via = Via{ViaKind::FrameworkEntry, e.rule_id};
    edge.resolver = TagText::fixed("framework-entry");
    edge.weight = 1;
    edges.push_back(std::move(edge));
  }
  for (CallEdge& edge : edges) graph_push_edge(graph, std::move(edge));
}

}  // namespace qov
