/*
 * Builds new graphs from a finished one, either whole or cut down to chosen callables. A kept set
 * given as ids is first turned into one flag per callable position, so both forms of extraction
 * share one filter. Edge ends resolved once can be handed to that filter, which otherwise looks up
 * each edge's ids itself.
 */
#include "driver/graph_copy.hpp"

namespace qov {

Graph copy_graph(const Graph& source) { return source; }

EdgeEnds edge_ends(const Graph& graph) {
  EdgeEnds ends;
  ends.src.reserve(graph.edges.size());
  ends.dst.reserve(graph.edges.size());
  auto position = [&graph](CallableId id) {
    // An id without a callable becomes kNoPosition instead of being skipped, so entry k of both
    // lists still belongs to edge k.
    const auto pos = graph.callables.position(id);
    return pos ? static_cast<std::uint32_t>(*pos) : kNoPosition;
  };
  for (const CallEdge& e : graph.edges) {
    ends.src.push_back(position(e.src));
    ends.dst.push_back(position(e.dst));
  }
  return ends;
}

Graph extract_subgraph_at(const Graph& source, const std::vector<bool>& kept_at, const EdgeEnds* ends) {
  Graph out = graph_new();
  const std::size_t n = source.callables.size();
  auto kept = [&kept_at](std::size_t i) { return i < kept_at.size() && kept_at[i]; };

  // Several kept callables may share a file; the set reduces them to one entry, and walking the
  // source's files below keeps their order.
  std::unordered_set<FileId> needed;
  for (std::size_t i = 0; i < n; ++i) {
    if (kept(i)) needed.insert(source.callables.at_position(i).second.file);
  }
  for (const auto& [id, record] : source.files) {
    if (needed.count(id) != 0) insert_file(out, record);
  }
  for (std::size_t i = 0; i < n; ++i) {
    if (kept(i)) insert_callable(out, source.callables.at_position(i).second);
  }
  for (std::size_t k = 0; k < source.edges.size(); ++k) {
    const CallEdge& e = source.edges[k];
    // The ends are indexed by edge number, so they must come from this same source with its edge
    // list unchanged since.
    if (ends) {
      if (ends->src[k] == kNoPosition || !kept(ends->src[k])) continue;
      if (ends->dst[k] == kNoPosition || !kept(ends->dst[k])) continue;
    } else {
      const auto src = source.callables.position(e.src);
      if (!src || !kept(*src)) continue;
      const auto dst = source.callables.position(e.dst);
      if (!dst || !kept(*dst)) continue;
    }
    out.edges.push_back(e);
  }
  out.metrics = source.metrics;
  return out;
}

Graph extract_subgraph(const Graph& source, const std::unordered_set<CallableId>& kept) {
  std::vector<bool> kept_at(source.callables.size(), false);
  for (const CallableId id : kept) {
    if (const auto pos = source.callables.position(id)) kept_at[*pos] = true;
  }
  return extract_subgraph_at(source, kept_at);
}

}  // namespace qov
