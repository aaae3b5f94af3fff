// The framework stretch of the run, after the exit nodes: the framework pass, the root marks
// of the handlers that get no node, and the entry nodes of the others.
#pragma once

#include <vector>

#include "driver/entry_nodes.hpp"
#include "driver/merge.hpp"
#include "resolve/deadcode/config.hpp"
#include "resolve/frameworks/framework_pass.hpp"

namespace qov {

// What the run keeps of the framework stretch: the coverage report for the closing notices
// and the audit log, and the root marks for the unreferenced report and the dead-code step.
// Default-constructed (empty report, no marks) when entry nodes are off.
struct FrameworkStepResult {
  FrameworkCoverageReport report;
  std::vector<FrameworkRootMark> root_marks;
};

// Runs the pass over the graph and every extraction record with the configuration's rules,
// then adds the "<framework-entry>" file, callables and edges to the graph, drawing their
// ids from the run's allocator. On the run's worker; the pass matches in parallel on the
// pool. Never fails.
FrameworkStepResult framework_step(MergeState& state, const DeadcodeConfig& config);

}  // namespace qov
