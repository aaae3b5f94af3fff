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
#include "resolve/frameworks/framework_pass.hpp"
#include "resolve/pass.hpp"

namespace qov {

// Matches C, C++ and Objective-C declarations to definitions across files: the one step
// after extraction that writes the per-file facts, before they are merged.
inline void link_c_family_step(std::vector<FileOutcome>&) {}
}  // namespace qov
