// The worker pool of one run: a oneTBB arena of the run's thread count, with 128 MiB
// stacks for every worker. The indexed parallel loops that the per-file stages run inside
// it are in core/parallel.hpp.
#pragma once

#include <cstddef>
#include <memory>

#include <oneapi/tbb/global_control.h>
#include <oneapi/tbb/task_arena.h>

#include "core/error.hpp"
#include "core/parallel.hpp"

namespace qov {

inline constexpr std::size_t kAnalysisStackBytes = 134'217'728;  // 128 MiB
inline constexpr std::size_t kMaxPoolThreads = 65'535;

class WorkerPool {
 public:
  // A pool that runs on exactly `threads` threads (0 counts as 1), more than the
  // processors included. Fails with "building the worker thread pool" when more than
  // 65,535 are asked for, when the threads cannot all be started (tried before the
  // threading runtime starts them: it cannot report that failure but ends the process),
  // when the threading runtime cannot provide the arena, or when not all of the threads
  // show up.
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

}  // namespace qov
