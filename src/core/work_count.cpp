/*
 * Each thread adds to its own plain counter; flushing moves that into one relaxed atomic total,
 * which readers see without any unflushed steps.
 */
#include "core/work_count.hpp"

#include <atomic>

namespace qov {
namespace {

thread_local std::uint64_t pending = 0;
std::atomic<std::uint64_t> total{0};

}  // namespace

void count_steps(std::uint64_t n) noexcept { pending += n; }

void flush_steps() noexcept {
  if (pending == 0) return;
  total.fetch_add(pending, std::memory_order_relaxed);
  pending = 0;
}

std::uint64_t counted_steps() noexcept { return total.load(std::memory_order_relaxed); }

}  // namespace qov
