// The exclusion view: drops callables by name from a finished graph. The driver applies it
// right after the filter view, to the filter view's result; the saved-graph replay does the
// same on a loaded graph.
#pragma once

#include <span>
#include <string>
#include <variant>

#include "core/graph.hpp"

namespace qov {

// All three lists empty: a complete copy of `graph`. Otherwise the globs are compiled, then
// the regular expressions (the first failure is the error: "--exclude-glob: …" or
// "--exclude-regex: …"; after a glob failure the expressions are not compiled), and a
// callable is dropped when its qualified name contains one of `exclude_partial` as bytes
// (case-sensitive; "" drops everything), or matches one of the globs as a whole ("glob:" is
// part of the glob here), or one of the regular expressions anywhere. The result is
// `extract_subgraph` of the rest: their files and edges, the source's metrics, and no
// unresolved calls or file audits, even when nothing was dropped. The graph is only read.
std::variant<Graph, std::string> apply_query_view(const Graph& graph, std::span<const std::string> exclude_partial,
                                                  std::span<const std::string> exclude_glob,
                                                  std::span<const std::string> exclude_regex);

}  // namespace qov
