// Steps of the run whose passes are not part of this build yet. Each keeps its place in
// the fixed order so that the pass, when it arrives, only fills in its body; until then it
// leaves the graph as it found it.
//
// A signature says what a step may touch: a step that only finds edges reads
// `const Graph&` and the frozen facts and returns its edges for the driver to append; a
// step that creates nodes takes the graph and the id allocator by name; nothing takes the
// merge state whole.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/error.hpp"
#include "driver/file_job.hpp"
#include "driver/options.hpp"
#include "driver/result.hpp"
#include "driver/run_start.hpp"
#include "driver/stable_ids.hpp"
#include "resolve/pass.hpp"

namespace qov {

// What the framework pass found: the entry handlers with their nodes to make or roots to
// mark, and the coverage report. Filled by the framework pass when it arrives.
struct FrameworkPassResult {};

// Matches C, C++ and Objective-C declarations to definitions across files: the one step
// after extraction that writes the per-file facts, before they are merged.
inline void link_c_family_step(std::vector<FileOutcome>&) {}
// The framework pass over every file's facts with the configuration's rules.
inline FrameworkPassResult framework_step(const Graph&, FileFacts, const DeadcodeConfig&, std::vector<Notice>&) {
  return {};
}
// The <framework-entry> nodes and their edges, for the entries that make one.
inline void entry_nodes_step(Graph&, StableIdAllocator&, const FrameworkPassResult&) {}
// Fan-out and inheritance dispatch: the edges they add.
inline PassEdges dispatch_step(const Graph&, FileFacts, const AnalysisOptions&) { return {}; }
// The report of callables nothing calls; ends the run.
inline void report_unreferenced_step(const Graph&, const FrameworkPassResult&, std::vector<Notice>& notices) {
  notices.push_back(Notice::mark(NoticeKind::UnreferencedReport));
  notices.push_back(Notice::mark(NoticeKind::OutputEnd));
}
// Marks unreferenced callables (their `unreferenced` band); returns how many.
inline Result<std::uint64_t> deadcode_step(Graph&, const RunStart&, FileFacts, std::span<const AuditFileRecord>,
                                           std::span<const std::string> /*view_patterns*/,
                                           const FrameworkPassResult&, std::vector<Notice>&) {
  return std::uint64_t{0};
}

}  // namespace qov
