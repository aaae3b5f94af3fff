// The closing notices of a run (summary line, `lang` hints) and the notice order.
#pragma once

#include "driver/options.hpp"
#include "driver/result.hpp"

namespace qov {

// Appends the run summary and the `lang` hints to `result.notices`, reading the audit log
// and the metrics already in `result`. Cannot fail.
void assemble_result(const AnalysisOptions& options, AnalysisResult& result);

}  // namespace qov
