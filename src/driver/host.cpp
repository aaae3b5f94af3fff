/*
 * Runs one analysis on a separate thread while the calling thread waits for it. Both share a
 * single HostCall on the caller's stack: the host thread writes the outcome or the panic flag, and
 * the caller writes the stop flag. The caller reads the outcome only after the wait has ended,
 * then turns an interruption or a panic into an error.
 */
#include "driver/host.hpp"

#include <pthread.h>
#include <time.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <optional>

#include "core/os_error.hpp"
#include "driver/pipeline.hpp"
#include "driver/pool.hpp"
#include "driver/replay.hpp"
#include "driver/worker_count.hpp"

namespace qov {
namespace {

struct HostCall {
  const AnalysisOptions* options;
  std::optional<Result<AnalysisResult>> outcome;
  bool panicked = false;
  // Atomic because the waiting thread sets it while the run may be reading it.
  std::atomic<bool> stop{false};
};

void report_fault(const char* what) {
  std::fprintf(stderr, "qov: analysis thread panicked: %s\n", what);
  std::fflush(stderr);
}

Result<AnalysisResult> run_in_worker_pool(const AnalysisOptions& options, const std::atomic<bool>& stop) {
  // A replay runs right here on the host thread: it parses one document and needs no pool.
  if (options.from_graph) return replay_saved_graph(options);
  // A job count of 0 selects the default; the run is then given the thread count that the built
  // pool reports.
  const std::size_t threads = options.jobs != 0 ? options.jobs : default_worker_count();
  auto pool = WorkerPool::build(threads);
  if (!pool) return std::move(pool).error();
  const std::size_t jobs = pool.value()->threads();
  return pool.value()->run([&]() -> Result<AnalysisResult> { return run_analysis(options, jobs, &stop); });
}

// An exception leaving a thread's start function would terminate the process, so everything thrown
// is caught here and recorded as a panic.
void* analysis_host_main(void* arg) {
  auto* call = static_cast<HostCall*>(arg);
  try {
    call->outcome.emplace(run_in_worker_pool(*call->options, call->stop));
  } catch (const std::exception& e) {
    report_fault(e.what());
    call->panicked = true;
  } catch (...) {
    report_fault("unknown fault");
    call->panicked = true;
  }
  return nullptr;
}

// Waits for the host thread to end. With `should_stop`, wakes at every interval to ask it,
// and once it says so tells the run to stop and waits on without asking again.
void await_host(pthread_t thread, HostCall& call, const std::function<bool()>& should_stop) {
  if (!should_stop) {
    pthread_join(thread, nullptr);
    return;
  }
  for (;;) {
    timespec deadline{};
    // pthread_timedjoin_np takes an absolute CLOCK_REALTIME time, not a duration, so the deadline
    // is computed afresh for every wait.
    clock_gettime(CLOCK_REALTIME, &deadline);
    const auto step = std::chrono::duration_cast<std::chrono::nanoseconds>(kStopPollInterval).count();
    deadline.tv_nsec += static_cast<long>(step);
    // Carries whole seconds over, as tv_nsec must stay below one billion: 980,000,000 + 50,000,000
    // gives one more second and 30,000,000 ns.
    deadline.tv_sec += deadline.tv_nsec / 1'000'000'000L;
    deadline.tv_nsec %= 1'000'000'000L;
    if (pthread_timedjoin_np(thread, nullptr, &deadline) != ETIMEDOUT) return;
    if (!call.stop.load(std::memory_order_relaxed) && should_stop()) call.stop.store(true, std::memory_order_relaxed);
  }
}

}  // namespace

Result<AnalysisResult> spawn_analysis_host(const AnalysisOptions& options, const std::function<bool()>& should_stop) {
  HostCall call{&options, std::nullopt, false};
  pthread_attr_t attr;
  if (int rc = pthread_attr_init(&attr); rc != 0) {
    return Error(os_error_text(rc)).wrap("spawning the analysis host thread");
  }
  pthread_attr_setstacksize(&attr, kAnalysisStackBytes);
  pthread_t thread;
  const int rc = pthread_create(&thread, &attr, analysis_host_main, &call);
  pthread_attr_destroy(&attr);
  if (rc != 0) return Error(os_error_text(rc)).wrap("spawning the analysis host thread");
  pthread_setname_np(thread, "qov-analyze");
  await_host(thread, call, should_stop);
  // Tested before the outcome, so a run that was told to stop reports the interruption even if it
  // still finished with a result.
  if (call.stop.load(std::memory_order_relaxed)) return Error(kAnalysisInterrupted);
  if (call.panicked || !call.outcome) return Error(kAnalysisPanicked);
  return std::move(*call.outcome);
}

}  // namespace qov
