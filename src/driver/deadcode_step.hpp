// Phase post::deadcode: hands the run over to the dead-code analysis, drops the findings
// that the user's patterns leave out or accept, marks the remaining callables whose band
// reaches the requested confidence, and appends the step's notices.
#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/audit.hpp"
#include "core/error.hpp"
#include "core/graph.hpp"
#include "driver/options.hpp"
#include "driver/result.hpp"
#include "core/extraction.hpp"
#include "resolve/deadcode/config.hpp"
#include "resolve/deadcode/inputs.hpp"

namespace qov {

// Runs the analysis and marks `graph`: only the `unreferenced` band of callables is written.
// `options` is the run's dead-code copy (it reads ignore_names, ignore_attributes,
// include_tests, reference_edges, dynamic_dispatch and dead_code_confidence);
// `view_patterns` are the filter patterns followed by the diff seeds; `framework_roots` the
// handlers the framework pass marked as roots. Appends, in order: the note that
// --ignore-attributes matched nothing (when due), the dead-code report marker, the summary.
// Fails with a pattern's compile message ("invalid regex pattern '{}': {}" or
// "invalid glob pattern '{}': {}") before it writes a band or a notice. `facts_read`,
// when given, is called once the analysis is done with `extractions`.
Result<DeadCodeOutcome> run_deadcode_step(const AnalysisOptions& options, Graph& graph,
                                          std::span<const AuditFileRecord> file_audits,
                                          std::span<const FileExtraction> extractions,
                                          std::span<const std::string> view_patterns, const DeadcodeConfig& config,
                                          const std::optional<std::string>& config_path,
                                          std::span<const FrameworkRuleMatch> framework_roots,
                                          std::vector<Notice>& notices, std::function<void()> facts_read = {});

}  // namespace qov
