#include "resolve/via_bases.hpp"

#include <unordered_set>

namespace qov {

std::optional<std::vector<CallableId>> xfile_via_bases(std::string_view language, std::string_view type,
                                                       std::string_view method,
                                                       const FlatTextTripleMap<std::vector<CallableId>>& methods_by_owner,
                                                       const FlatTextPairMap<std::vector<std::string_view>>& bases_by_type) {
  std::vector<std::string_view> level{type};
  std::unordered_set<std::string_view> visited;
  for (int depth = 1;; ++depth) {
    std::vector<std::string_view> next;
    for (std::string_view t : level) {
      if (!visited.insert(t).second) continue;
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
