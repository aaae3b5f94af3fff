#include "resolve/via_bases.hpp"

#include <algorithm>
#include <unordered_set>

namespace qov {
namespace {
constexpr std::size_t kListedTypes = 32;
}  // namespace

std::optional<std::vector<CallableId>> xfile_via_bases(std::string_view language, std::string_view type,
                                                       std::string_view method,
                                                       const FlatTextTripleMap<std::vector<CallableId>>& methods_by_owner,
                                                       const FlatTextPairMap<std::vector<std::string_view>>& bases_by_type) {
  // Most types asked about list no bases: they end the walk before anything is allocated.
  const auto* first = map_get_by_name_pair(bases_by_type, language, type);
  if (first == nullptr || first->empty() || kBaseWalkLevels == 1) return std::nullopt;
  // The walk meets a handful of types as a rule: a list is the cheapest set of them, and a
  // hashed set takes over once it grows long.
  std::vector<std::string_view> visited{type};
  std::unordered_set<std::string_view> many;
  const auto first_visit = [&](std::string_view t) {
    if (!many.empty()) return many.insert(t).second;
    if (std::find(visited.begin(), visited.end(), t) != visited.end()) return false;
    visited.push_back(t);
    if (visited.size() > kListedTypes) many.insert(visited.begin(), visited.end());
    return true;
  };
  std::vector<std::string_view> level(first->begin(), first->end());
  for (int depth = 2;; ++depth) {
    std::vector<std::string_view> next;
    for (std::string_view t : level) {
      if (!first_visit(t)) continue;
      if (t != type) {
        const auto* ids = map_get_by_name_triple(methods_by_owner, language, t, method);
        if (ids != nullptr && !ids->empty()) return *ids;
      }
      if (const auto* bases = map_get_by_name_pair(bases_by_type, language, t)) {
        next.insert(next.end(), bases->begin(), bases->end());
      }
    }
    if (next.empty() || depth == kBaseWalkLevels) return std::nullopt;
    level = std::move(next);
  }
}

}  // namespace qov
