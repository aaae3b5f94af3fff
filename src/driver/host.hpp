// The driver's face towards the binding: one whole run on a host thread of its own.
#pragma once

#include "core/error.hpp"
#include "driver/options.hpp"
#include "driver/result.hpp"

namespace qov {

inline constexpr const char* kAnalysisPanicked = "analysis thread panicked";

// Runs one analysis (or a replay) on a new "qov-analyze" thread with a 128 MiB stack and
// blocks until it ends. The options are borrowed for the call. A broken invariant anywhere
// in the run gives the single error "analysis thread panicked" (its message goes to the
// standard error stream); a thread that cannot be started gives "spawning the analysis host
// thread" with the system's reason. Safe to call from several threads at once: runs share
// nothing mutable.
Result<AnalysisResult> spawn_analysis_host(const AnalysisOptions& options);

}  // namespace qov
