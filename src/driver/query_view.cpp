/*
 * Turns the three exclusion lists into one keep-or-drop flag per callable and has the subgraph
 * extraction build the result from those flags.
 */
#include "driver/query_view.hpp"

#include <vector>

#include "driver/graph_copy.hpp"
#include "driver/name_patterns.hpp"

namespace qov {

std::variant<Graph, std::string> apply_query_view(const Graph& graph, std::span<const std::string> exclude_partial,
                                                  std::span<const std::string> exclude_glob,
                                                  std::span<const std::string> exclude_regex) {
  // Extraction would lose the unresolved calls and file audits even with nothing to drop, so this
  // case bypasses it.
  if (exclude_partial.empty() && exclude_glob.empty() && exclude_regex.empty()) return copy_graph(graph);
  auto globs = compile_exclude_globs(exclude_glob);
  if (auto* message = std::get_if<std::string>(&globs)) return std::move(*message);
  auto regexes = compile_exclude_regexes(exclude_regex);
  if (auto* message = std::get_if<std::string>(&regexes)) return std::move(*message);
  // Both references point into the local variants above, which must outlive the lambda that
  // captures them.
  const auto& glob_list = std::get<std::vector<NamePattern>>(globs);
  const auto& regex_list = std::get<std::vector<NamePattern>>(regexes);

  auto dropped = [&](std::string_view name) {
    for (const std::string& part : exclude_partial) {
      if (name.find(part) != std::string_view::npos) return true;
    }
    return matches_any(glob_list, name) || matches_any(regex_list, name);
  };
  // Flags go by position in the callables' iteration order: if only the second of three is
  // dropped, this ends as true, false, true.
  std::vector<bool> kept(graph.callables.size(), false);
  std::size_t i = 0;
  for (const auto& [id, node] : graph.callables) kept[i++] = !dropped(node.qualified_name);
  return extract_subgraph_at(graph, kept);
}

}  // namespace qov
