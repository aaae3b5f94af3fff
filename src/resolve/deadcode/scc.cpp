/*
 * Partitions the masked nodes of an adjacency in two independent ways, by directed cycles and by
 * undirected connection. Both functions first check the mask's size, then try each node as a start
 * in ascending order and grow a group from it with an explicit stack, so equal input gives equal
 * output. Results are indexed by node number, and kNoComponent marks nodes outside the mask. In
 * the region walk it also means not yet reached.
 */
#include "resolve/deadcode/scc.hpp"

#include <algorithm>

#include "core/error.hpp"

namespace qov {
namespace {

// Both walks index the mask by node number without a bounds check, so its size must match before
// they start.
void check_mask(const Adjacency& adjacency, std::span<const std::uint8_t> dead_mask) {
  if (dead_mask.size() != adjacency.node_count) {
    invariant_failed("the dead mask must hold one flag per node of the adjacency it is used with");
  }
}

}  // namespace

Components strongly_connected_components(const Adjacency& adjacency, std::span<const std::uint8_t> dead_mask) {
  check_mask(adjacency, dead_mask);
  const std::uint32_t n = adjacency.node_count;
  Components out;
  out.component_of.assign(n, kNoComponent);

  constexpr std::uint32_t kUnvisited = 0xFFFFFFFFu;
  std::vector<std::uint32_t> index(n, kUnvisited);
  std::vector<std::uint32_t> lowlink(n, 0);
  std::vector<std::uint8_t> on_stack(n, 0);
  std::vector<std::uint32_t> component_stack;
  // A frame is a node and its cursor: a position in the node's forward range; unmasked
  // targets are skipped as the cursor passes them, which visits the same successors in the
  // same order as a list of the masked targets would.
  struct Frame {
    std::uint32_t node;
    std::uint32_t cursor;
  };
  std::vector<Frame> calls;
  std::uint32_t counter = 0;

  for (std::uint32_t s = 0; s < n; ++s) {
    if (!dead_mask[s] || index[s] != kUnvisited) continue;
    calls.push_back({s, 0});
    while (!calls.empty()) {
      Frame& frame = calls.back();
      const std::uint32_t v = frame.node;
      // A frame comes back to the top after each callee finishes; this test numbers its node only
      // the first time.
      if (index[v] == kUnvisited) {
        index[v] = lowlink[v] = counter++;
        component_stack.push_back(v);
        on_stack[v] = 1;
      }
      const std::span<const std::uint32_t> targets = adjacency.out_targets_of(v);
      while (frame.cursor < targets.size() && !dead_mask[targets[frame.cursor]]) ++frame.cursor;
      if (frame.cursor < targets.size()) {
        const std::uint32_t w = targets[frame.cursor++];
        if (index[w] == kUnvisited) {
          calls.push_back({w, 0});  // invalidates `frame`
        } else if (on_stack[w]) {
          // A target already off the stack belongs to a finished component; taking its index would
          // wrongly tie v to it.
          lowlink[v] = std::min(lowlink[v], index[w]);
        }
        continue;
      }
      calls.pop_back();
      // No node in v's subtree reaches an earlier open node, so v and everything above it form one
      // component. With edges 0->1, 1->2 and 2->1, lowlink[2] becomes 1, node 1 closes {1, 2} as
      // component 0, then {0} becomes component 1.
      if (lowlink[v] == index[v]) {
        const auto number = static_cast<std::uint32_t>(out.components.size());
        std::vector<std::uint32_t> members;
        std::uint32_t w;
        do {
          w = component_stack.back();
          component_stack.pop_back();
          on_stack[w] = 0;
          out.component_of[w] = number;
          members.push_back(w);
        } while (w != v);
        std::sort(members.begin(), members.end());
        out.components.push_back(std::move(members));
      }
      if (!calls.empty()) {
        const std::uint32_t p = calls.back().node;
        lowlink[p] = std::min(lowlink[p], lowlink[v]);
      }
    }
  }
  return out;
}

std::vector<std::uint32_t> dead_regions(const Adjacency& adjacency, std::span<const std::uint8_t> dead_mask) {
  check_mask(adjacency, dead_mask);
  const std::uint32_t n = adjacency.node_count;
  std::vector<std::uint32_t> region_of(n, kNoComponent);
  std::vector<std::uint32_t> stack;
  for (std::uint32_t s = 0; s < n; ++s) {
    if (!dead_mask[s] || region_of[s] != kNoComponent) continue;
    // Any smaller member would have claimed this region already, so s is its smallest node.
    region_of[s] = s;
    stack.push_back(s);
    while (!stack.empty()) {
      const std::uint32_t v = stack.back();
      stack.pop_back();
      const auto visit = [&](std::uint32_t x) {
        if (!dead_mask[x] || region_of[x] != kNoComponent) return;
        // Labelled when pushed, so a node enters the stack only once.
        region_of[x] = s;
        stack.push_back(x);
      };
      for (std::uint32_t x : adjacency.out_targets_of(v)) visit(x);
      // Incoming edges join callers that share a callee: with 0->2 and 1->2 all masked, node 1 is
      // reached through 2 and gets region 0.
      for (std::uint32_t x : adjacency.in_sources_of(v)) visit(x);
    }
  }
  return region_of;
}

}  // namespace qov
