// Steps of the run whose passes are not part of this build yet. Each keeps its place in
// the fixed order so that the pass, when it arrives, only fills in its body; until then it
// leaves the graph as it found it.
//
// A signature says what a step may touch: a step that only finds edges reads
// `const Graph&` and the frozen facts and returns its edges for the driver to append; a
// step that creates nodes takes the graph and the id allocator by name; nothing takes the
// merge state whole.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "core/error.hpp"
#include "driver/file_job.hpp"
#include "driver/options.hpp"
#include "driver/result.hpp"
#include "driver/run_start.hpp"
#include "driver/stable_ids.hpp"
#include "lang/plugins/c_family_linker.hpp"
#include "resolve/frameworks/framework_pass.hpp"
#include "resolve/pass.hpp"

namespace qov {

// Matches C, C++ and Objective-C declarations to definitions across files: the one step
// after extraction that writes the per-file facts, before they are merged.
inline void link_c_family_step(std::vector<FileOutcome>& outcomes) {
  std::vector<FileExtraction*> records;
  for (FileOutcome& outcome : outcomes) {
    AnalyzedFile* file = std::get_if<AnalyzedFile>(&outcome);
    if (file == nullptr || !file->extraction) continue;
    const std::string& language = file->extraction->language;
    if (language == "c" || language == "cpp" || language == "objc") records.push_back(&*file->extraction);
  }
  link_c_family_declarations(records);
}
// Fan-out and inheritance dispatch: the edges they add.
inline PassEdges dispatch_step(const Graph&, FileFacts, const AnalysisOptions&) { return {}; }
}  // namespace qov
