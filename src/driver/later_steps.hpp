// Steps of the run whose passes are not part of this build yet. Each keeps its place in
// the fixed order so that the pass, when it arrives, only fills in its body; until then it
// leaves the graph as it found it.
#pragma once

#include <cstdint>
#include <vector>

#include "core/error.hpp"
#include "driver/file_job.hpp"
#include "driver/merge.hpp"
#include "driver/options.hpp"
#include "driver/result.hpp"
#include "driver/run_start.hpp"

namespace qov {

// Matches C, C++ and Objective-C declarations to definitions across files.
inline void link_c_family_step(std::vector<FileOutcome>&) {}
// Drops unresolved records whose call site gained an edge later.
inline void reconcile_step(MergeState&, RunMetrics&) {}
// The <external> and <stdlib> exit nodes.
inline void exit_nodes_step(MergeState&, const AnalysisOptions&) {}
// Fan-out and inheritance dispatch.
inline void dispatch_step(MergeState&, const AnalysisOptions&) {}
// Keeps one edge per call site and target.
inline void dedup_edges_step(Graph&) {}
// Seeds the views from a git diff.
inline Status since_step(MergeState&, const AnalysisOptions&, std::vector<Notice>&, std::vector<AuditEvent>&) {
  return ok_status();
}
// The report of callables nothing calls; ends the run.
inline void report_unreferenced_step(const Graph&, std::vector<Notice>& notices) {
  notices.push_back(Notice::mark(NoticeKind::UnreferencedReport));
  notices.push_back(Notice::mark(NoticeKind::OutputEnd));
}
// Marks unreferenced callables; returns how many.
inline Result<std::uint64_t> deadcode_step(MergeState&, const RunStart&, std::vector<Notice>&) {
  return std::uint64_t{0};
}
}  // namespace qov
