// Runs an outside program found on the search path, with an argument vector (never a
// shell), an empty standard input, both output streams captured in full and a trimmed
// environment, and waits for it, within a time limit and for as long as the run is not
// asked to stop.
#pragma once

#include <atomic>
#include <chrono>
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

  // The program was ended (with every process it started) because it outlasted the time
  // limit, or because the run was asked to stop; `exit_code` is then absent.
  bool timed_out = false;
  bool stopped = false;

  bool succeeded() const { return exit_code == 0; }
};

struct ProgramLimits {
  std::chrono::milliseconds time_limit{0};  // 0: none
  const std::atomic<bool>* stop = nullptr;  // once true, the program is ended
};

// Starts `program` (looked up on PATH) with `args` after the program name and the calling
// process's environment minus `removed_env`, in a process group of its own, so that ending
// it also ends what it started. Fails only when the process cannot be started or awaited,
// with the operating system's error text; a program ended at the limits is an output with
// `timed_out` or `stopped` set. Safe to call from several threads.
Result<ProgramOutput> run_program(std::string_view program, std::span<const std::string> args,
                                  std::span<const std::string_view> removed_env, const ProgramLimits& limits = {});

}  // namespace qov
