// The worker pool of one run: a oneTBB arena of the run's thread count, with 128 MiB
// stacks for every worker, and the indexed parallel loop that the per-file stages use.
//
// Results are written into the slot of their input position, so a loop's output order
// never depends on scheduling. An exception (a broken invariant) thrown in any item is
// carried to the thread that started the loop.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/global_control.h>
#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/task_arena.h>

#include "core/error.hpp"

namespace qov {

inline constexpr std::size_t kAnalysisStackBytes = 134'217'728;  // 128 MiB
inline constexpr std::size_t kMaxPoolThreads = 65'535;

class WorkerPool {
 public:
  // A pool that runs on exactly `threads` threads (0 counts as 1), more than the
  // processors included. Fails with "building the worker thread pool" when more than
  // 65,535 are asked for, when the threading runtime cannot provide the arena, or when not
  // all of the threads start.
  static Result<std::unique_ptr<WorkerPool>> build(std::size_t threads);

  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;
  ~WorkerPool();

  std::size_t threads() const { return threads_; }

  // Runs `fn` as one job inside the pool; every parallel loop it starts uses this pool.
  template <class F>
  auto run(F&& fn) {
    return arena_.execute(std::forward<F>(fn));
  }

 private:
  explicit WorkerPool(std::size_t threads);
  Status await_threads();

  std::size_t threads_;
  // Every thread the runtime starts while this pool lives gets a 128 MiB stack.
  oneapi::tbb::global_control stack_;
  oneapi::tbb::task_arena arena_;
};

// Calls fn(i) for every i in [0, n) in parallel on the current pool and returns the
// results in index order. Every slot must be filled exactly once.
template <class T, class F>
std::vector<T> parallel_map_indexed(std::size_t n, F&& fn) {
  std::vector<std::optional<T>> slots(n);
  oneapi::tbb::parallel_for(oneapi::tbb::blocked_range<std::size_t>(0, n, 1),
                            [&](const oneapi::tbb::blocked_range<std::size_t>& r) {
                              for (std::size_t i = r.begin(); i != r.end(); ++i) slots[i].emplace(fn(i));
                            });
  std::vector<T> out;
  out.reserve(n);
  for (auto& s : slots) {
    if (!s) invariant_failed("a parallel loop left a result slot empty");
    out.push_back(std::move(*s));
  }
  return out;
}

// Calls fn(i) for every i in [0, n) in parallel, for loops that update items in place.
template <class F>
void parallel_for_indexed(std::size_t n, F&& fn) {
  oneapi::tbb::parallel_for(oneapi::tbb::blocked_range<std::size_t>(0, n, 1),
                            [&](const oneapi::tbb::blocked_range<std::size_t>& r) {
                              for (std::size_t i = r.begin(); i != r.end(); ++i) fn(i);
                            });
}

}  // namespace qov
