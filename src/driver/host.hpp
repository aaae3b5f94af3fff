// The driver's face towards the binding: one whole run on a host thread of its own.
#pragma once

#include <chrono>
#include <functional>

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
//
// With `should_stop`, the calling thread wakes every `kStopPollInterval` while it waits
// and asks it; once it answers true, the run is told to stop, the call waits for the host
// thread to end and fails with "analysis interrupted". `should_stop` runs on the calling
// thread only.
Result<AnalysisResult> spawn_analysis_host(const AnalysisOptions& options,
                                           const std::function<bool()>& should_stop = {});

inline constexpr std::chrono::milliseconds kStopPollInterval{50};

}  // namespace qov
