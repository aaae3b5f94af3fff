// Root collection: the callables that something outside the analysed code calls (entry
// points, tests, framework handlers, exported and foreign-callable functions, runtime
// hooks, code run at module top level, the user's configured roots). Everything a root
// reaches is live. Every rule is a heuristic; a root says that something outside calls
// the callable, not that this is proven.
//
// Also the attribute helpers that the framework rules share: `attribute_head`,
// `attribute_first_string_arg` and `find_attribute_by_head`.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/graph.hpp"
#include "core/extraction.hpp"
#include "resolve/deadcode/attributes.hpp"
#include "resolve/deadcode/inputs.hpp"

namespace qov {

struct RootRecord {
  std::string qualified_name;
  std::string language;
  std::string kind;    // one of the 14 root kinds, such as "builtin:main" or "user:roots"
  std::string reason;  // why, in the words of the kind's reason form
  CallableId callable;
  friend bool operator==(const RootRecord&, const RootRecord&) = default;
};

struct RootSet {
  std::vector<RootRecord> roots;           // at most one per callable, by node number
  std::vector<std::uint32_t> live_roots;   // node numbers of the non-test roots, ascending
  std::vector<std::uint32_t> test_roots;   // node numbers of the test roots, ascending
  // Per language with a root: the distinct kinds of its roots, ascending by bytes.
  std::unordered_map<std::string, std::vector<std::string>> kinds_by_language;
};

// The roots of `graph`, collected in the fixed order of the stages (entry nodes, framework
// matches, top-level invocations, the built-in per-callable rules, exported names, Rust
// re-exports, user roots); the first stage that names a callable decides its kind and
// reason. Matches whose callable is not in the graph are skipped. Never fails; reads only.
RootSet collect_roots(const Graph& graph, std::span<const FileExtraction> extractions,
                      std::span<const UserRootMatch> user_roots, std::span<const FrameworkRuleMatch> framework_roots);

// The trimmed text of the first attribute, in list order, whose head equals one of `names`
// exactly; none when no attribute does.
std::optional<std::string> find_attribute_by_head(std::span<const std::string> attributes,
                                                  std::span<const std::string_view> names);

}  // namespace qov
