// One analysis run, from the effective options to the result: every step in its fixed
// order. The steps are functions of their own; this file only sequences them.
#pragma once

#include <atomic>
#include <cstddef>

#include "core/error.hpp"
#include "driver/options.hpp"
#include "driver/result.hpp"

namespace qov {

// The text of the error of a run stopped on request.
inline constexpr const char* kAnalysisInterrupted = "analysis interrupted";

// Runs on a worker of the run's pool (`jobs` threads); every parallel loop it starts uses
// that pool. Errors carry their step's context; a broken invariant throws. When `stop` is
// given and becomes true, the run stops soon after (files not yet begun are not parsed, a
// parse under way is abandoned, and no further step starts) and fails with
// "analysis interrupted".
Result<AnalysisResult> run_analysis(const AnalysisOptions& options, std::size_t jobs,
                                    const std::atomic<bool>* stop = nullptr);

}  // namespace qov
