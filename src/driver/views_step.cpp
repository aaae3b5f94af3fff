/*
 * Narrows a graph in two stages that hand it on by move: the filter stage replaces it with its
 * view, and the exclusion stage then works on that result. Either stage can end the step with an
 * error message, and a path search that stopped early is recorded in the notices and events on the
 * way.
 */
#include "driver/views_step.hpp"

#include "driver/filter_view.hpp"
#include "driver/query_view.hpp"

namespace qov {

void report_max_paths_stop(std::uint32_t max_paths, std::uint32_t paths_kept, std::vector<Notice>& notices,
                           std::vector<AuditEvent>& events) {
  events.emplace_back(MaxPathsStopEvent{max_paths, paths_kept});
  notices.push_back(Notice::info("qov: -n 0 stopped at --max-paths " + std::to_string(max_paths) + " (" +
                                 std::to_string(paths_kept) +
                                 " path(s) kept) \xE2\x80\x94 the graph omits paths that exist; raise --max-paths or "
                                 "narrow --filter\n"));
}

Result<Graph> views_step(Graph graph, std::span<const std::string> view_patterns, const AnalysisOptions& options,
                         std::vector<Notice>& notices, std::vector<AuditEvent>& events) {
  // Without patterns either view would return a complete copy; keeping the graph itself
  // gives the same result without copying it.
  if (!view_patterns.empty()) {
    auto filtered = apply_filter_view(graph, view_patterns, options.hops, options.max_paths);
    if (auto* message = std::get_if<std::string>(&filtered)) return Error(std::move(*message));
    FilterViewResult& view = std::get<FilterViewResult>(filtered);
    // Reported before the exclusions run, so the notice and the event stay in the lists even if a
    // bad exclusion pattern then fails the step.
    if (view.stopped) report_max_paths_stop(options.max_paths, view.paths_kept, notices, events);
    graph = std::move(view.graph);
  }
  // One non-empty list is enough to run this view. Callables dropped here were still present while
  // the filter view was built.
  if (!options.exclude_partial.empty() || !options.exclude_glob.empty() || !options.exclude_regex.empty()) {
    auto narrowed = apply_query_view(graph, options.exclude_partial, options.exclude_glob, options.exclude_regex);
    if (auto* message = std::get_if<std::string>(&narrowed)) return Error(std::move(*message));
    graph = std::move(std::get<Graph>(narrowed));
  }
  return graph;
}

}  // namespace qov
