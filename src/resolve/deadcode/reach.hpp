// Reachability and finding kinds: two walks (from the non-test roots, and from all roots),
// the first classification of every candidate callable, the dead set handed to the
// component pass, and the refinement of the unreachable callables into dead cycles, code
// reached only from dead code and plain unreachable code. Also the per-language counts that
// the coverage test and the report read.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "core/graph.hpp"
#include "resolve/deadcode/adj.hpp"
#include "resolve/deadcode/roots.hpp"
#include "resolve/deadcode/scc.hpp"

namespace qov {

enum class FindingKind : std::uint8_t {
  NeverReferenced = 0,            // D001: no retained edge enters it
  ReachableOnlyFromDeadCode = 1,  // D002: unreachable, in no dead cycle, a caller is dead
  DeadCycle = 2,                  // D003: unreachable, in a dead component of two or more
  OnlyUsedByTests = 3,            // D004: reachable from the test roots only
  UnreachableFromRoots = 4,       // D005: entered, unreachable, no caller is dead
};

// The `finding_kind` value of a node that is no finding (live, a root, synthetic, a destructor).
inline constexpr std::uint8_t kNotAFinding = 255;

std::string_view finding_kind_code(FindingKind kind);  // "D001" ...
std::string_view finding_kind_name(FindingKind kind);  // "never-referenced" ...

// Counts per language, ascending by language bytes.
using LanguageCounts = std::map<std::string, std::uint32_t, std::less<>>;

struct Reachability {
  std::vector<std::uint8_t> reach_live;    // from the non-test roots
  std::vector<std::uint8_t> reach_any;     // from all roots
  std::vector<std::uint8_t> is_root;
  std::vector<std::uint8_t> finding_kind;  // a FindingKind value or kNotAFinding
  std::vector<std::uint8_t> dead_mask;     // first kind never-referenced or unreachable; fixed before refinement
  LanguageCounts callables_by_language;    // neither synthetic nor destructors, roots included
  LanguageCounts reachable_by_language;    // the same, reachable from some root
  LanguageCounts roots_by_language;        // root records per language
};

// The walks, the root flags, the per-language counts, the first classification and the
// dead mask. Reads only. A root number outside the graph is a broken invariant.
Reachability classify_reachability(const Graph& graph, const Adjacency& adjacency, const RootSet& roots);

// Turns each provisional unreachable node into a dead cycle (its component has two or more
// members), else code reached only from dead code (a caller in the dead mask; a self-edge
// counts), else leaves it unreachable-from-roots.
void refine_unreachable(const Adjacency& adjacency, const Components& components, Reachability& reach);

}  // namespace qov
