#include "driver/pool.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <exception>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include <oneapi/tbb/info.h>

namespace qov {
namespace {

// The threading runtime shares one set of worker threads among all pools of the process,
// at most `max_allowed_parallelism` - 1 of them (by default the processor count less
// one), and warns on stderr when a pool asks for more. Each pool takes its own thread (the
// host thread) plus n - 1 workers, so while pools live the limit is raised to cover all of
// them: 1 + the sum of their workers, when that is above the default. The runtime obeys
// the smallest of all live limit objects, so one object is kept here and replaced as pools
// come and go.
class ParallelismLimit {
 public:
  void add(std::size_t threads) {
    std::lock_guard lock(mu_);
    workers_ += threads - 1;
    apply();
  }
  void remove(std::size_t threads) {
    std::lock_guard lock(mu_);
    workers_ -= threads - 1;
    apply();
  }

 private:
  void apply() {
    const std::size_t fallback = static_cast<std::size_t>(std::max(1, oneapi::tbb::info::default_concurrency()));
    const std::size_t want = workers_ + 1 > fallback ? workers_ + 1 : 0;
    if (want == current_) return;
    control_.reset();  // two live objects would mean the smaller one
    if (want != 0) control_.emplace(oneapi::tbb::global_control::max_allowed_parallelism, want);
    current_ = want;
  }

  std::mutex mu_;
  std::size_t workers_ = 0;
  std::optional<oneapi::tbb::global_control> control_;
  std::size_t current_ = 0;  // the limit object's value, 0 for none
};

ParallelismLimit& parallelism_limit() {
  static ParallelismLimit limit;
  return limit;
}

// How long a new pool's threads may take to show up before the pool is refused.
constexpr auto kThreadsDeadline = std::chrono::seconds(20);

}  // namespace

WorkerPool::WorkerPool(std::size_t threads)
    : threads_(threads),
      stack_(oneapi::tbb::global_control::thread_stack_size, kAnalysisStackBytes),
      arena_(static_cast<int>(threads)) {
  parallelism_limit().add(threads_);
}

WorkerPool::~WorkerPool() {
  arena_.terminate();
  parallelism_limit().remove(threads_);
}

Result<std::unique_ptr<WorkerPool>> WorkerPool::build(std::size_t threads) {
  const auto wrap = [](std::string reason) { return Error(std::move(reason)).wrap("building the worker thread pool"); };
  if (threads == 0) threads = 1;
  if (threads > kMaxPoolThreads) {
    return wrap(std::to_string(threads) + " threads asked for, the most a pool holds is " +
                std::to_string(kMaxPoolThreads));
  }
  try {
    std::unique_ptr<WorkerPool> pool(new WorkerPool(threads));
    pool->arena_.initialize();
    if (Status s = pool->await_threads(); !s.ok()) return std::move(s.error()).wrap("building the worker thread pool");
    return pool;
  } catch (const std::exception& e) {
    return wrap(e.what());
  }
}

// Proves that the pool runs on all of its threads: one task per thread, each waiting until
// as many distinct threads have picked one up. A runtime that gives fewer threads (a
// system limit) is caught here, so a run never reports more threads than it had.
Status WorkerPool::await_threads() {
  if (threads_ == 1) return ok_status();
  static std::atomic<std::uint64_t> next_token{1};
  const std::uint64_t token = next_token.fetch_add(1);
  thread_local std::uint64_t seen_token = 0;
  std::atomic<std::size_t> arrived{0};
  const auto deadline = std::chrono::steady_clock::now() + kThreadsDeadline;
  run([&] {
    oneapi::tbb::parallel_for(
        oneapi::tbb::blocked_range<std::size_t>(0, threads_, 1),
        [&](const oneapi::tbb::blocked_range<std::size_t>&) {
          if (seen_token != token) {
            seen_token = token;
            arrived.fetch_add(1);
          }
          while (arrived.load() < threads_ && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::microseconds(200));
          }
        },
        oneapi::tbb::simple_partitioner());
  });
  const std::size_t got = arrived.load();
  if (got < threads_) {
    return Error("only " + std::to_string(got) + " of the " + std::to_string(threads_) +
                 " threads asked for could be started");
  }
  return ok_status();
}

}  // namespace qov
