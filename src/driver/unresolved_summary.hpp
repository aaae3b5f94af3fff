// The unresolved-call summary: every unresolved or external call is attributed to the module
// its file imported under the call's receiver or name, counted per module, and the largest
// modules are named in one notice line. Standard-library calls are not summarized.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "core/audit.hpp"
#include "driver/result.hpp"
#include "core/extraction.hpp"

namespace qov {

// The attribution module of calls that no import explains.
inline constexpr std::string_view kUnattributedModule = "(unattributed)";

// Rows ordered by count, largest first, equal counts by module in byte order; empty when no
// call is recorded. Reads its arguments only; never fails.
std::vector<UnresolvedModuleSummary> summarize_unresolved_by_module(std::span<const AuditFileRecord> file_audits,
                                                                    std::span<const FileExtraction> extractions);

// "qov: {total} unresolved call(s) across {modules} module(s) — largest: …" naming the
// first three rows, ending in a line feed; the empty text when there are no rows.
std::string unresolved_summary_notice(std::span<const UnresolvedModuleSummary> rows);

}  // namespace qov
