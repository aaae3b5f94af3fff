/*
 * Appends callables, files and edges to a graph, singly or, for callables, in bulk. Callables and
 * files go into maps by id, where a repeated id ends in `invariant_failed`; edges go onto a plain
 * list. Both bulk forms share one mover and one duplicate check.
 */
#include "core/graph.hpp"

#include <algorithm>

#include "core/error.hpp"

namespace qov {

Graph graph_new() { return Graph{}; }

void insert_callable(Graph& graph, CallableNode node) {
  // Taken before the move: argument order is unspecified, and the message below still needs the
  // id.
  const CallableId id = node.id;
  if (!graph.callables.insert(id, std::move(node))) {
    invariant_failed("duplicate callable id " + callable_id_text(id));
  }
}

namespace {

// The moved-from node keeps its id (a plain number), so the message can name it.
void check_no_duplicate(std::span<CallableNode* const> nodes, std::optional<std::size_t> duplicate) {
  if (duplicate) invariant_failed("duplicate callable id " + callable_id_text(nodes[*duplicate]->id));
}

// Yields entry i by moving the node out, so an index asked for twice would give an emptied node.
auto move_node_of(std::span<CallableNode* const> nodes) {
  return [nodes](std::size_t i) {
    const CallableId id = nodes[i]->id;
    return std::pair<CallableId, CallableNode>(id, std::move(*nodes[i]));
  };
}

}  // namespace

void insert_callables(Graph& graph, std::span<CallableNode* const> nodes) {
  check_no_duplicate(nodes, graph.callables.append_all(nodes.size(), move_node_of(nodes)));
}

CallableRoom make_callable_room(std::size_t count, std::size_t capacity) {
  CallableRoom room;
  room.reserve(std::max(count, capacity));
  room.resize(count);
  return room;
}

void insert_callables(Graph& graph, std::span<CallableNode* const> nodes, CallableRoom room) {
  // Checked before the append, while the nodes have not been moved from.
  if (room.size() != nodes.size()) {
    invariant_failed("the room made for a graph's callables must hold exactly the callables inserted into it");
  }
  check_no_duplicate(nodes, graph.callables.append_all_into(std::move(room), move_node_of(nodes)));
}

void insert_file(Graph& graph, FileRecord record) {
  const FileId id = record.id;
  if (!graph.files.insert(id, std::move(record))) {
    invariant_failed("duplicate file id " + file_id_text(id));
  }
}

void graph_push_edge(Graph& graph, CallEdge edge) { graph.edges.push_back(std::move(edge)); }

}  // namespace qov
