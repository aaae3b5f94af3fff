// Closing the run's accounting after the last pass that adds nodes or edges: graph
// totals, cross-file edges, the unresolved-call summary, the per-file audit records into the
// audit log, the walker's skips, phase times, the framework report and the metrics snapshot.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/stopwatch.hpp"
#include "driver/file_job.hpp"
#include "driver/merge.hpp"
#include "driver/options.hpp"
#include "driver/result.hpp"

namespace qov {

// The run's phase clocks, all read from the one stopwatch type.
struct RunTimes {
  Stopwatch run;    // started as the run starts: the wall time
  Stopwatch stage;  // started just before the per-file stage: the extract time
  double walk_ms = 0.0;
  double link_ms = 0.0;
};

// Edges whose two ends lie in different files; an end that is not a callable of the graph
// counts as a file of its own (absent), so absent and absent do not differ.
std::uint64_t count_cross_file_edges(const Graph& graph);

// "kind" or "kind: detail", as a reader would want a skip explained.
std::string skip_reason_text(const SkipReason& reason);

// Names every skipped file, the jobs' and the walker's (the `FileSkipped` events), in the
// graph's `file_audits` with its reason (parse status "skipped", a stable id of its path), so
// that no skip is only counted; and warns, naming the first few, about the files lost to a
// failure (unreadable, over a limit, abandoned parse) rather than left out on purpose.
void record_skipped_files(MergeState& state, std::span<const AuditEvent> events, std::vector<Notice>& notices);

// `framework_report` is the framework pass's report, or null when entry nodes are off (no
// pass ran, so the log gets no report event).
void close_accounting(MergeState& state, std::span<const SkippedFile> walker_skips,
                      const FrameworkCoverageReport* framework_report, const RunTimes& times, RunMetrics& metrics,
                      std::vector<AuditEvent>& events, std::vector<Notice>& notices, std::uint64_t& cross_file_edges);

}  // namespace qov
