// An indexed parallel loop that starts its costliest items first. A file stage handed its
// files in walk order may meet its largest file last, while the other workers have run
// dry; started first, the large items overlap and the small ones fill the gaps at the end.
//
// The workers take the next item of one ordering from a shared counter (one atomic step
// per item); each result is written into the slot of its input position, so the output
// order never depends on the costs or the scheduling. The slots are the output itself: no
// pass on one thread moves the results out of them after the workers are done. An
// exception (a broken invariant) thrown in any item stops the others taking new items and
// is carried to the thread that started the loop.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <numeric>
#include <span>
#include <vector>

#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/partitioner.h>
#include <oneapi/tbb/task_arena.h>

namespace qov {

// The positions of `costs` in the order they are started: the highest cost first, equal
// costs in input order.
inline std::vector<std::size_t> largest_first_order(std::span<const std::uint64_t> costs) {
  std::vector<std::size_t> order(costs.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return costs[a] > costs[b]; });
  return order;
}

// Calls fn(i) for every i in [0, costs.size()) in parallel on the current pool, the items
// started in `largest_first_order`, and returns the results in index order. `T` is default
// constructed in every slot first, then assigned its item's result.
template <class T, class F>
std::vector<T> parallel_map_largest_first(std::span<const std::uint64_t> costs, F&& fn) {
  const std::size_t n = costs.size();
  const std::vector<std::size_t> order = largest_first_order(costs);
  // The counter hands every item out exactly once and an item either fills its slot or
  // throws, which ends the loop: no slot is left unfilled in a result that is returned.
  std::vector<T> slots(n);
  std::atomic<std::size_t> next{0};
  std::atomic<bool> failed{false};
  const auto workers =
      std::min<std::size_t>(n, static_cast<std::size_t>(std::max(1, oneapi::tbb::this_task_arena::max_concurrency())));
  // One task per worker; a task that starts late (its thread was busy) finds the counter
  // drained and ends at once.
  const auto take_items = [&](const oneapi::tbb::blocked_range<std::size_t>&) {
    while (!failed.load(std::memory_order_relaxed)) {
      const std::size_t k = next.fetch_add(1, std::memory_order_relaxed);
      if (k >= n) return;
      const std::size_t i = order[k];
      try {
        slots[i] = fn(i);
      } catch (...) {
        failed.store(true, std::memory_order_relaxed);
        throw;
      }
    }
  };
  oneapi::tbb::parallel_for(oneapi::tbb::blocked_range<std::size_t>(0, workers, 1), take_items,
                            oneapi::tbb::simple_partitioner());
  return slots;
}

}  // namespace qov
