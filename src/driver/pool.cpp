#include "driver/pool.hpp"

#include <algorithm>
#include <exception>

namespace qov {

WorkerPool::WorkerPool(std::size_t threads)
    : threads_(threads),
      stack_(oneapi::tbb::global_control::thread_stack_size, kAnalysisStackBytes),
      arena_(static_cast<int>(threads)) {}

Result<std::unique_ptr<WorkerPool>> WorkerPool::build(std::size_t threads) {
  threads = std::clamp<std::size_t>(threads, 1, kMaxPoolThreads);
  try {
    std::unique_ptr<WorkerPool> pool(new WorkerPool(threads));
    pool->arena_.initialize();
    return pool;
  } catch (const std::exception& e) {
    return Error(e.what()).wrap("building the worker thread pool");
  }
}

}  // namespace qov
