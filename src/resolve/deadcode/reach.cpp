/*
 * Works out which callables the roots reach, gives the others a first finding kind, and later
 * narrows the unreachable ones. classify_reachability comes first: the dead mask it fixes is what
 * the component pass works on, and refine_unreachable then needs those components together with
 * the same Reachability. The arrays are indexed by node number, which is also the callable's
 * position in the graph, so graph and adjacency must number the nodes alike.
 */
#include "resolve/deadcode/reach.hpp"

#include <algorithm>
#include <array>

#include "core/error.hpp"
#include "resolve/deadcode/attributes.hpp"

namespace qov {
namespace {

// Both arrays are indexed by the value of FindingKind, so they must follow its order, and a new
// kind needs an entry in each.
constexpr std::array<std::string_view, 5> kCodes = {"D001", "D002", "D003", "D004", "D005"};
constexpr std::array<std::string_view, 5> kNames = {"never-referenced", "reachable-only-from-dead-code", "dead-cycle",
                                                    "only-used-by-tests", "unreachable-from-roots"};

// Synthesized nodes and destructors are never findings and are not counted per language.
bool counts_as_callable(const CallableNode& c) { return !c.synthetic && c.kind != CallableKind::Destructor; }

// A Python method declared abstract runs nowhere itself, yet calls through its class go
// through it to the implementations: it is reached with the first implementation that is
// (a dispatch edge leads from it to each). What it leads to is not walked again.
void reach_abstract_declarations(const Graph& graph, const Adjacency& adjacency, Reachability& r) {
  for (std::uint32_t i = 0; i < adjacency.node_count; ++i) {
    if (r.reach_any[i]) continue;
    const CallableNode& c = graph.callables.at_position(i).second;
    if (c.language != "python" || c.synthetic) continue;
    const bool abstract = std::any_of(c.attributes.begin(), c.attributes.end(), [](const std::string& a) {
      return attribute_head(a).ends_with("abstractmethod");
    });
    if (!abstract) continue;
    for (const std::uint32_t t : adjacency.out_targets_of(i)) {
      // The flags rise separately: an implementation that only tests reach sets reach_any alone,
      // and the declaration is then classed as used by tests, like the implementation.
      if (r.reach_live[t]) r.reach_live[i] = 1;
      if (r.reach_any[t]) r.reach_any[i] = 1;
    }
  }
}

}  // namespace

std::string_view finding_kind_code(FindingKind kind) { return kCodes[static_cast<std::size_t>(kind)]; }
std::string_view finding_kind_name(FindingKind kind) { return kNames[static_cast<std::size_t>(kind)]; }

Reachability classify_reachability(const Graph& graph, const Adjacency& adjacency, const RootSet& roots) {
  const std::uint32_t n = adjacency.node_count;
  Reachability r;
  r.reach_live = reachable_from(adjacency, roots.live_roots);
  // The second walk starts from the live roots as well, so whatever is in reach_live is also in
  // reach_any. The classification below counts on that.
  std::vector<std::uint32_t> all_roots = roots.live_roots;
  all_roots.insert(all_roots.end(), roots.test_roots.begin(), roots.test_roots.end());
  r.reach_any = reachable_from(adjacency, all_roots);
  // Must precede the counts and the classification, which both read the flags it raises.
  reach_abstract_declarations(graph, adjacency, r);

  r.is_root.assign(n, 0);
  for (std::uint32_t root : all_roots) {
    if (root >= n) invariant_failed("root collection produced a node number outside the graph");
    r.is_root[root] = 1;
  }

  for (std::uint32_t i = 0; i < n; ++i) {
    const CallableNode& c = graph.callables.at_position(i).second;
    if (!counts_as_callable(c)) continue;
    ++r.callables_by_language[c.language];
    // Passes the same filter as the count above, so a language's reachable number cannot exceed
    // its callables.
    if (r.reach_any[i]) ++r.reachable_by_language[c.language];
  }
  for (const RootRecord& record : roots.roots) ++r.roots_by_language[record.language];

  r.finding_kind.assign(n, kNotAFinding);
  r.dead_mask.assign(n, 0);
  for (std::uint32_t i = 0; i < n; ++i) {
    const CallableNode& c = graph.callables.at_position(i).second;
    // Without the root test, a test root that no live root reaches would fall through to
    // only-used-by-tests.
    if (!counts_as_callable(c) || r.is_root[i]) continue;
    // (Only an abstract declaration is reached without an edge entering it.)
    if (r.reach_live[i]) continue;  // live
    FindingKind kind;
    // A helper called by a test root alone has reach_any set and takes the last branch. One called
    // by a function that nothing calls has in-degree 1 and no reach, and takes the second.
    if (adjacency.in_degree(i) == 0 && !r.reach_any[i]) {
      kind = FindingKind::NeverReferenced;
    } else if (!r.reach_any[i]) {
      kind = FindingKind::UnreachableFromRoots;
    } else {
      kind = FindingKind::OnlyUsedByTests;
    }
    r.finding_kind[i] = static_cast<std::uint8_t>(kind);
    // Callables used by tests alone are findings but stay out of the mask, and so out of the dead
    // regions.
    r.dead_mask[i] = kind == FindingKind::NeverReferenced || kind == FindingKind::UnreachableFromRoots;
  }
  return r;
}

void refine_unreachable(const Adjacency& adjacency, const Components& components, Reachability& reach) {
  constexpr auto kUnreachable = static_cast<std::uint8_t>(FindingKind::UnreachableFromRoots);
  for (std::uint32_t i = 0; i < adjacency.node_count; ++i) {
    // Never-referenced nodes keep their kind: with no edge entering them they have no caller and
    // lie on no cycle.
    if (!reach.dead_mask[i] || reach.finding_kind[i] != kUnreachable) continue;
    const std::uint32_t component = components.component_of[i];
    if (component != kNoComponent && component >= components.components.size()) {
      invariant_failed("a node's component number lies outside the component list");
    }
    // Tested before the callers, because each member of a cycle also has a dead caller and would
    // otherwise end as reached from dead code. A function that merely calls itself is a component
    // of one and goes on to the caller test.
    if (component != kNoComponent && components.components[component].size() >= 2) {
      reach.finding_kind[i] = static_cast<std::uint8_t>(FindingKind::DeadCycle);
      continue;
    }
    for (std::uint32_t s : adjacency.in_sources_of(i)) {
      // Reads the mask, which this loop leaves alone, rather than the kinds it is changing, so
      // node order does not matter. If A is never referenced, A calls B and B calls C, then both B
      // and C become reached from dead code.
      if (reach.dead_mask[s]) {
        reach.finding_kind[i] = static_cast<std::uint8_t>(FindingKind::ReachableOnlyFromDeadCode);
        break;
      }
    }
  }
}

}  // namespace qov
