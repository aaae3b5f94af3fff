// Replay of a saved graph: a JSON graph document written by an earlier run is read back and
// goes through the same views and rollup that end an analysis, without any source.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/error.hpp"
#include "core/graph.hpp"
#include "driver/options.hpp"
#include "driver/result.hpp"

namespace qov {

inline constexpr std::string_view kSchemaV2 = "qov.graph.v2";
inline constexpr std::string_view kSchemaV1 = "qov.graph.v1";

// Runs one replay on the calling thread (the analysis host thread), with no worker pool.
// `options.from_graph` must be set (a broken invariant otherwise). Refuses paths and the
// options that need analysis facts before the file is opened; reads the document whole and
// parses it twice (a checking pass that also reads the header, then the typed records);
// returns the narrowed, rolled-up graph with its warnings, markers and summary, or the first
// error with its cause chain (notices gathered before it are dropped). The document is
// untrusted: any byte sequence gives a result or an error, and the file paths it stores are
// text only, never opened.
Result<AnalysisResult> replay_saved_graph(const AnalysisOptions& options);

// The directory that the non-pseudo files of `graph` share, for the rollup's input root:
// the common leading components of their parents, in file-index order. None when no file
// counts, when two files share nothing, or when a file is a bare name. Pure.
std::optional<std::string> saved_graph_base_dir(const Graph& graph);

}  // namespace qov
