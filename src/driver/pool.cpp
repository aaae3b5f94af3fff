#include "driver/pool.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <exception>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include <pthread.h>
#include <sys/resource.h>

#include <condition_variable>
#include <fstream>
#include <vector>

#include <oneapi/tbb/info.h>

#include "core/os_error.hpp"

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

// The most threads the system lets this process have at once, when it says: the kernel's
// limits on threads and process ids and the limit on the user's processes. A pool asked for
// more is refused before any thread is started.
std::optional<std::uint64_t> system_thread_limit() {
  std::optional<std::uint64_t> limit;
  const auto lower = [&](std::uint64_t value) {
    if (value != 0 && (!limit || value < *limit)) limit = value;
  };
  for (const char* path : {"/proc/sys/kernel/threads-max", "/proc/sys/kernel/pid_max"}) {
    std::ifstream in(path);
    std::uint64_t value = 0;
    if (in >> value) lower(value);
  }
  rlimit processes{};
  if (getrlimit(RLIMIT_NPROC, &processes) == 0 && processes.rlim_cur != RLIM_INFINITY) lower(processes.rlim_cur);
  return limit;
}

// A gate that holds the probe threads of `probe_thread_starts` until all have started.
struct ProbeGate {
  std::mutex mu;
  std::condition_variable cv;
  bool open = false;
};

void* wait_for_gate(void* arg) {
  auto* gate = static_cast<ProbeGate*>(arg);
  std::unique_lock lock(gate->mu);
  gate->cv.wait(lock, [&] { return gate->open; });
  return nullptr;
}

// What a worker takes of the address space when it starts, besides its stack: its first
// allocations give it an area of each allocator, a 32 MiB segment of mimalloc and a 64 MiB
// arena of the C heap. Under a limit on the address space, a probe that proved room for
// the stacks alone let the runtime fail to start threads the probe had started.
constexpr std::size_t kWorkerHeapBytes = std::size_t{96} << 20;

// Starts `count` threads, all alive at once, then lets them end; each holds as much address
// space as a worker does once it runs (its stack and its allocator's area: a probe thread's
// stack is that large). The threading runtime starts its workers from inside other workers,
// where a thread that cannot be started (no address space left, a limit on processes) ends
// the whole process; a pool whose threads could not all be started here is refused before
// the runtime tries.
Status probe_thread_starts(std::size_t count) {
  ProbeGate gate;
  pthread_attr_t attr;
  if (int rc = pthread_attr_init(&attr); rc != 0) return Error(os_error_text(rc));
  int failure = pthread_attr_setstacksize(&attr, kAnalysisStackBytes + kWorkerHeapBytes);
  std::vector<pthread_t> started;
  started.reserve(count);
  while (failure == 0 && started.size() < count) {
    pthread_t thread;
    failure = pthread_create(&thread, &attr, wait_for_gate, &gate);
    if (failure == 0) started.push_back(thread);
  }
  pthread_attr_destroy(&attr);
  {
    std::lock_guard lock(gate.mu);
    gate.open = true;
  }
  gate.cv.notify_all();
  for (pthread_t thread : started) pthread_join(thread, nullptr);
  if (failure != 0) {
    return Error("thread " + std::to_string(started.size() + 1) + " of the " + std::to_string(count) +
                 " workers could not be started: " + os_error_text(failure));
  }
  return ok_status();
}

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
  if (const auto limit = system_thread_limit(); limit && threads > *limit) {
    return wrap(std::to_string(threads) + " threads asked for, the system allows at most " + std::to_string(*limit));
  }
  // The pool's own thread runs jobs too: the runtime starts the other threads - 1.
  if (Status s = probe_thread_starts(threads - 1); !s.ok()) {
    return std::move(s.error()).wrap("building the worker thread pool");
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
