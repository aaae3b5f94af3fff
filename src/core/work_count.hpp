// The steps the resolution passes take over candidates, bindings and spans, counted so that
// a test can compare the work of two sizes of one input (a count, unlike a time, does not
// depend on the machine or its load). Each thread adds to a count of its own; a per-file
// job hands it to the process's total when it ends, one atomic addition per job.
#pragma once

#include <cstdint>

namespace qov {

// Adds `n` steps to the calling thread's count. Cheap enough for every loop of a site.
void count_steps(std::uint64_t n) noexcept;

// Adds the calling thread's count to the process's total and zeroes it. Called where a
// per-file job or a pass's single-threaded step ends; safe from any thread.
void flush_steps() noexcept;

// The process's total so far (what the finished jobs handed over). For tests.
std::uint64_t counted_steps() noexcept;

}  // namespace qov
