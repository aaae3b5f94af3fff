// Runs an outside program found on the search path, with an argument vector (never a
// shell), an empty standard input, both output streams captured in full and a trimmed
// environment, and waits for it without a time limit.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/error.hpp"

namespace qov {

struct ProgramOutput {
  std::optional<int> exit_code;  // absent when a signal ended the process
  int signal = 0;                // the ending signal when `exit_code` is absent
  std::string out;
  std::string err;

  bool succeeded() const { return exit_code == 0; }
};

// Starts `program` (looked up on PATH) with `args` after the program name and the calling
// process's environment minus `removed_env`. Fails only when the process cannot be started
// or awaited, with the operating system's error text. Safe to call from several threads.
Result<ProgramOutput> run_program(std::string_view program, std::span<const std::string> args,
                                  std::span<const std::string_view> removed_env);

}  // namespace qov
