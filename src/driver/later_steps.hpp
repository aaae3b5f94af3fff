// The step between extraction and the merge: the one place after the per-file jobs where
// the per-file facts are still written, before the merge gives them ids.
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

}  // namespace qov
