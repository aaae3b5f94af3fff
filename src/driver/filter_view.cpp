#include "driver/filter_view.hpp"

#include <limits>
#include <unordered_map>
#include <vector>

#include "driver/graph_copy.hpp"
#include "driver/name_patterns.hpp"

namespace qov {
namespace {

// The call structure over dense node numbers: the graph's callables first (by position),
// then every other id an edge names, in order of first appearance. Adjacency lists keep
// edge order; parallel edges give repeated entries.
struct CallStructure {
  std::size_t callables = 0;  // nodes below this number are the graph's callables
  std::size_t nodes = 0;
  std::vector<std::uint32_t> out_begin, out_list;  // callees, CSR
  std::vector<std::uint32_t> in_begin, in_list;    // callers, CSR

  std::size_t out_degree(std::uint32_t v) const { return out_begin[v + 1] - out_begin[v]; }
  std::size_t in_degree(std::uint32_t v) const { return in_begin[v + 1] - in_begin[v]; }
};

void fill_csr(std::size_t nodes, const std::vector<std::pair<std::uint32_t, std::uint32_t>>& pairs, bool forward,
              std::vector<std::uint32_t>& begin, std::vector<std::uint32_t>& list) {
  begin.assign(nodes + 1, 0);
  for (const auto& [s, d] : pairs) ++begin[(forward ? s : d) + 1];
  for (std::size_t i = 0; i < nodes; ++i) begin[i + 1] += begin[i];
  list.resize(pairs.size());
  std::vector<std::uint32_t> fill(begin.begin(), begin.end() - 1);
  for (const auto& [s, d] : pairs) {
    if (forward) {
      list[fill[s]++] = d;
    } else {
      list[fill[d]++] = s;
    }
  }
}

CallStructure build_structure(const Graph& graph, const EdgeEnds& ends) {
  CallStructure cs;
  cs.callables = graph.callables.size();
  std::unordered_map<std::uint64_t, std::uint32_t> others;
  auto number = [&](std::uint32_t position, CallableId id) -> std::uint32_t {
    if (position != kNoPosition) return position;
    auto [it, fresh] = others.try_emplace(id.value, static_cast<std::uint32_t>(cs.callables + others.size()));
    return it->second;
  };
  std::vector<std::pair<std::uint32_t, std::uint32_t>> pairs;
  pairs.reserve(graph.edges.size());
  for (std::size_t k = 0; k < graph.edges.size(); ++k) {
    const std::uint32_t s = number(ends.src[k], graph.edges[k].src);
    pairs.emplace_back(s, number(ends.dst[k], graph.edges[k].dst));
  }
  cs.nodes = cs.callables + others.size();
  fill_csr(cs.nodes, pairs, true, cs.out_begin, cs.out_list);
  fill_csr(cs.nodes, pairs, false, cs.in_begin, cs.in_list);
  return cs;
}

// Neighbourhood mode: breadth first from the matched callables, callees before callers.
std::vector<bool> neighbourhood(const CallStructure& cs, const std::vector<bool>& matched, std::int32_t hops) {
  const std::uint32_t limit = hops > 0 ? static_cast<std::uint32_t>(hops) : 1;
  std::vector<bool> kept(matched);
  std::vector<std::pair<std::uint32_t, std::uint32_t>> queue;  // (node, depth)
  for (std::uint32_t v = 0; v < cs.nodes; ++v) {
    if (kept[v]) queue.emplace_back(v, 0);
  }
  for (std::size_t head = 0; head < queue.size(); ++head) {
    const auto [v, depth] = queue[head];
    if (depth >= limit) continue;
    auto visit = [&](std::uint32_t w) {
      if (!kept[w]) {
        kept[w] = true;
        queue.emplace_back(w, depth + 1);
      }
    };
    for (std::uint32_t k = cs.out_begin[v]; k < cs.out_begin[v + 1]; ++k) visit(cs.out_list[k]);
    for (std::uint32_t k = cs.in_begin[v]; k < cs.in_begin[v + 1]; ++k) visit(cs.in_list[k]);
  }
  return kept;
}

// Every node from which one of `targets` can be reached along edges (targets included),
// ignoring the rule that a path never repeats a callable: an over-approximation, so a node
// outside it certainly reaches none of them.
std::vector<bool> can_reach(const CallStructure& cs, const std::vector<bool>& targets) {
  std::vector<bool> seen(targets);
  std::vector<std::uint32_t> work;
  for (std::uint32_t v = 0; v < cs.nodes; ++v) {
    if (seen[v]) work.push_back(v);
  }
  while (!work.empty()) {
    const std::uint32_t v = work.back();
    work.pop_back();
    for (std::uint32_t k = cs.in_begin[v]; k < cs.in_begin[v + 1]; ++k) {
      const std::uint32_t u = cs.in_list[k];
      if (!seen[u]) {
        seen[u] = true;
        work.push_back(u);
      }
    }
  }
  return seen;
}

struct PathOutcome {
  std::vector<bool> kept;
  std::uint32_t paths_kept = 0;
  bool stopped = false;
};

// Path mode. The recursive walk of the definition (entry at depth 0; at each callable:
// stop at max_paths or past the depth limit, cut a cycle, recurse into the callees in edge
// order, count a leaf whose path holds a matched callable) on an explicit stack, with two
// prunings that change neither the kept set nor the count: while the path holds no matched
// callable, a callee from which no leaf-ending path through a matched callable starts is
// skipped; once it holds one, a callee from which no leaf can be reached is skipped. The
// max_paths test runs before a callee is skipped, so a stop is reported exactly as the
// plain walk reports it.
//
// `max_paths` counts the paths kept, not the walk's work: a path cut where it would repeat
// a callable is a dead end that counts nowhere, and a ladder of branches leading back into
// the path has exponentially many of them (a 1.9 KB file took 31 s, four times as long per
// two more levels). So the walk also stops, as at `max_paths`, once it has looked at
// (max_paths + 1) x (callables + edges) callees. A walk without dead ends never gets
// there (each callee it enters leads to a kept path, and each kept path costs at most one
// look at every edge), so only walks that would spend most of their work on dead ends end
// early; the work is linear in the graph for a given `max_paths`.
PathOutcome path_mode(const CallStructure& cs, const std::vector<bool>& matched, std::uint32_t max_paths) {
  PathOutcome out;
  out.kept.assign(cs.nodes, false);
  const std::uint64_t size = static_cast<std::uint64_t>(cs.nodes) + cs.out_list.size() + 1;
  const std::uint64_t rounds = static_cast<std::uint64_t>(max_paths) + 1;
  const std::uint64_t budget =
      size > std::numeric_limits<std::uint64_t>::max() / rounds ? std::numeric_limits<std::uint64_t>::max()
                                                                 : size * rounds;
  std::uint64_t looked_at = 0;

  std::vector<bool> leaves(cs.nodes, false);
  for (std::uint32_t v = 0; v < cs.nodes; ++v) leaves[v] = cs.out_degree(v) == 0;
  const std::vector<bool> reaches_leaf = can_reach(cs, leaves);
  std::vector<bool> good(cs.nodes, false);
  for (std::uint32_t v = 0; v < cs.nodes; ++v) good[v] = matched[v] && reaches_leaf[v];
  const std::vector<bool> can_qualify = can_reach(cs, good);

  struct Frame {
    std::uint32_t node;
    std::uint32_t next;  // index into out_list of the next callee to walk
  };
  std::vector<Frame> stack;
  std::vector<bool> on_path(cs.nodes, false);
  std::size_t matched_on_path = 0;
  std::size_t kept_prefix = 0;  // frames at the bottom of the stack already in the kept set

  auto enter = [&](std::uint32_t v) {
    on_path[v] = true;
    if (matched[v]) ++matched_on_path;
  };
  auto leave = [&](std::uint32_t v) {
    on_path[v] = false;
    if (matched[v]) --matched_on_path;
  };
  // A leaf `v` ends the path held by the stack.
  auto record_path = [&](std::uint32_t v) {
    if (matched_on_path == 0) return;
    for (std::size_t i = kept_prefix; i < stack.size(); ++i) out.kept[stack[i].node] = true;
    kept_prefix = stack.size();
    out.kept[v] = true;
    ++out.paths_kept;
  };

  for (std::uint32_t entry = 0; entry < cs.callables; ++entry) {
    if (cs.in_degree(entry) != 0) continue;
    if (out.paths_kept >= max_paths) {
      out.stopped = true;
      break;
    }
    if (!can_qualify[entry]) continue;
    enter(entry);
    if (cs.out_degree(entry) == 0) {
      record_path(entry);
      leave(entry);
      kept_prefix = 0;
      continue;
    }
    stack.push_back(Frame{entry, cs.out_begin[entry]});
    while (!stack.empty()) {
      Frame& top = stack.back();
      if (top.next == cs.out_begin[top.node + 1]) {
        leave(top.node);
        stack.pop_back();
        if (kept_prefix > stack.size()) kept_prefix = stack.size();
        continue;
      }
      const std::uint32_t callee = cs.out_list[top.next++];
      const std::size_t depth = stack.size();
      if (out.paths_kept >= max_paths || ++looked_at > budget) {
        // Every further step of the walk would stop here too.
        out.stopped = true;
        return out;
      }
      if (depth > kMaxPathDepth) {
        out.stopped = true;
        continue;
      }
      if (on_path[callee]) continue;
      if (matched_on_path > 0 ? !reaches_leaf[callee] : !can_qualify[callee]) continue;
      enter(callee);
      if (cs.out_degree(callee) == 0) {
        record_path(callee);
        leave(callee);
        continue;
      }
      stack.push_back(Frame{callee, cs.out_begin[callee]});
    }
    kept_prefix = 0;
  }
  return out;
}

}  // namespace

std::variant<FilterViewResult, std::string> apply_filter_view(const Graph& graph, std::span<const std::string> filter,
                                                              std::int32_t hops, std::uint32_t max_paths) {
  if (filter.empty()) return FilterViewResult{copy_graph(graph), 0, false};
  auto compiled = compile_filter_patterns(filter);
  if (auto* message = std::get_if<std::string>(&compiled)) return std::move(*message);
  const auto& patterns = std::get<std::vector<NamePattern>>(compiled);

  const EdgeEnds ends = edge_ends(graph);
  const CallStructure cs = build_structure(graph, ends);
  std::vector<bool> matched(cs.nodes, false);
  bool any = false;
  for (std::size_t i = 0; i < cs.callables; ++i) {
    if (matches_any(patterns, graph.callables.at_position(i).second.qualified_name)) {
      matched[i] = true;
      any = true;
    }
  }
  if (!any) return FilterViewResult{graph_new(), 0, false};

  if (hops != 0) {
    std::vector<bool> kept = neighbourhood(cs, matched, hops);
    kept.resize(cs.callables);
    return FilterViewResult{extract_subgraph_at(graph, kept, &ends), 0, false};
  }
  PathOutcome paths = path_mode(cs, matched, max_paths);
  paths.kept.resize(cs.callables);
  return FilterViewResult{extract_subgraph_at(graph, paths.kept, &ends), paths.paths_kept, paths.stopped};
}

}  // namespace qov
