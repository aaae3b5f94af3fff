#include "core/graph.hpp"

#include "core/error.hpp"

namespace qov {

Graph graph_new() { return Graph{}; }

void insert_callable(Graph& graph, CallableNode node) {
  const CallableId id = node.id;
  if (!graph.callables.insert(id, std::move(node))) {
    invariant_failed("duplicate callable id " + callable_id_text(id));
  }
}

void insert_callables(Graph& graph, std::span<CallableNode* const> nodes) {
  const auto duplicate = graph.callables.append_all(nodes.size(), [&](std::size_t i) {
    const CallableId id = nodes[i]->id;
    return std::pair<CallableId, CallableNode>(id, std::move(*nodes[i]));
  });
  // The moved-from node keeps its id (a plain number), so the message can name it.
  if (duplicate) invariant_failed("duplicate callable id " + callable_id_text(nodes[*duplicate]->id));
}

void insert_file(Graph& graph, FileRecord record) {
  const FileId id = record.id;
  if (!graph.files.insert(id, std::move(record))) {
    invariant_failed("duplicate file id " + file_id_text(id));
  }
}

void graph_push_edge(Graph& graph, CallEdge edge) { graph.edges.push_back(std::move(edge)); }

}  // namespace qov
