// The first step of a run: input checks, the effective options, the dead-code
// configuration and the registrar names it contributes to every extraction.
#pragma once

#include <optional>
#include <string>
#include <unordered_set>

#include "core/error.hpp"
#include "driver/options.hpp"
#include "resolve/deadcode/config.hpp"

namespace qov {

struct RunStart {
  AnalysisOptions effective;  // the caller's options with the dead-code overrides applied
  bool dead_code_mode = false;
  DeadcodeConfig config;
  std::optional<std::string> config_path;
  std::unordered_set<std::string> user_registrar_names;  // ASCII-lower-cased, whole
};

// Tests the input paths, settles the effective options, finds and reads the configuration.
// Errors: "no input paths given"; "input path does not exist: {}"; "reading {}" around the
// system's reason; "in {}" around "parsing dead-code configuration" around the reader's
// report. Reads the file system only.
Result<RunStart> start_run(const AnalysisOptions& options);

// The first "qov-deadcode.toml" that is a regular file (links followed), in `start` or
// one of its ancestors; entries of that name of any other type are passed over.
std::optional<std::string> find_deadcode_config(const std::string& start);

}  // namespace qov
