// The indexed parallel loops of the per-file stages, run on the pool of the calling job
// (the run's arena, driver/pool.hpp) or, outside any pool, on the default one.
//
// Results are written into the slot of their input position, so a loop's output order
// never depends on scheduling. An exception (a broken invariant) thrown in any item is
// carried to the thread that started the loop.
#pragma once

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <utility>
#include <vector>

#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/parallel_invoke.h>
#include <oneapi/tbb/parallel_sort.h>

namespace qov {

// Calls fn(i) for every i in [0, n) in parallel on the current pool and returns the
// results in index order. `T` is default constructed in every slot first, then assigned
// its item's result: the slots are the output itself, so no pass on one thread moves the
// results out after the workers are done. The loop covers every index exactly once, and an
// item that throws ends it, so a returned result has no slot left unfilled.
template <class T, class F>
std::vector<T> parallel_map_indexed(std::size_t n, F&& fn) {
  std::vector<T> slots(n);
  oneapi::tbb::parallel_for(oneapi::tbb::blocked_range<std::size_t>(0, n, 1),
                            [&](const oneapi::tbb::blocked_range<std::size_t>& r) {
                              for (std::size_t i = r.begin(); i != r.end(); ++i) slots[i] = fn(i);
                            });
  return slots;
}

// Calls fn(i) for every i in [0, n) in parallel, for loops that update items in place.
template <class F>
void parallel_for_indexed(std::size_t n, F&& fn) {
  oneapi::tbb::parallel_for(oneapi::tbb::blocked_range<std::size_t>(0, n, 1),
                            [&](const oneapi::tbb::blocked_range<std::size_t>& r) {
                              for (std::size_t i = r.begin(); i != r.end(); ++i) fn(i);
                            });
}

// Splits [0, n) into stretches of `stretch` indexes and calls fn(from, to, out) for each on
// the current pool, where `out` is the stretch's own list; returns the lists joined in
// stretch order, so that the result is the one a single pass over [0, n) would give.
template <class T, class F>
std::vector<T> parallel_collect(std::size_t n, std::size_t stretch, F&& fn) {
  std::vector<std::vector<T>> lists =
      parallel_map_indexed<std::vector<T>>((n + stretch - 1) / stretch, [&](std::size_t k) {
        std::vector<T> out;
        fn(k * stretch, std::min(n, (k + 1) * stretch), out);
        return out;
      });
  std::size_t total = 0;
  for (const std::vector<T>& list : lists) total += list.size();
  std::vector<T> joined;
  joined.reserve(total);
  for (std::vector<T>& list : lists) {
    joined.insert(joined.end(), std::make_move_iterator(list.begin()), std::make_move_iterator(list.end()));
  }
  return joined;
}

// Runs independent tasks (two or more) side by side on the current pool; returns when all
// are done.
template <class... F>
void run_side_by_side(F&&... tasks) {
  oneapi::tbb::parallel_invoke(std::forward<F>(tasks)...);
}

// Sorts [first, last) on the current pool. Not stable: for keys that are all different.
template <class It>
void parallel_sort_unique(It first, It last) {
  oneapi::tbb::parallel_sort(first, last);
}

}  // namespace qov
