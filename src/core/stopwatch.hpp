// The one clock of the run's phase times: a monotonic start instant and the milliseconds
// since it. Every step that reports a time (walk, parse, extract, link, the run's wall
// time) reads it from here, so they all measure alike.
#pragma once

#include <chrono>

namespace qov {

class Stopwatch {
 public:
  using Clock = std::chrono::steady_clock;

  Stopwatch() : start_(Clock::now()) {}

  // Milliseconds since construction; never negative.
  double elapsed_ms() const {
    const auto now = Clock::now();
    if (now < start_) return 0.0;
    return std::chrono::duration<double, std::milli>(now - start_).count();
  }

 private:
  Clock::time_point start_;
};

}  // namespace qov
