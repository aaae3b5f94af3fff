// One analysis run, from the effective options to the result: every step in its fixed
// order. The steps are functions of their own; this file only sequences them.
#pragma once

#include <cstddef>

#include "core/error.hpp"
#include "driver/options.hpp"
#include "driver/result.hpp"

namespace qov {

// Runs on a worker of the run's pool (`jobs` threads); every parallel loop it starts uses
// that pool. Errors carry their step's context; a broken invariant throws.
Result<AnalysisResult> run_analysis(const AnalysisOptions& options, std::size_t jobs);

}  // namespace qov
