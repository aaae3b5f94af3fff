#include "core/memory_return.hpp"

#include <atomic>
#include <chrono>
#include <thread>

#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/partitioner.h>
#include <oneapi/tbb/task_arena.h>

#if QOV_RUNTIME_MIMALLOC
#include <mimalloc.h>
#endif

namespace qov {
namespace {

#if QOV_RUNTIME_MIMALLOC
// The round each thread last collected in: a thread that runs two of a round's jobs
// collects once.
std::atomic<unsigned> g_round{0};
thread_local unsigned t_collected_round = 0;

// Collects the calling thread's heap, with no delay on giving back what is idle.
void collect_this_thread(unsigned round) {
  if (t_collected_round == round) return;
  t_collected_round = round;
  mi_collect(true);
}
#endif

}  // namespace

void return_free_memory() {
#if QOV_RUNTIME_MIMALLOC
  const unsigned round = g_round.fetch_add(1, std::memory_order_relaxed) + 1;
  // Idle pages are given back at once for this call only; the setting is the process's, and
  // a run on another thread at the same moment at worst gives its pages back sooner too.
  const long delay = mi_option_get(mi_option_decommit_delay);
  mi_option_set(mi_option_decommit_delay, 0);
  // One job per worker. Each waits a moment for the others to start, so that the jobs
  // spread over the workers rather than one worker taking them in turn; a worker the pool
  // cannot give within the moment is left as it is.
  const int workers = oneapi::tbb::this_task_arena::max_concurrency();
  std::atomic<int> started{0};
  oneapi::tbb::parallel_for(
      0, workers, 1,
      [&](int) {
        collect_this_thread(round);
        started.fetch_add(1, std::memory_order_acq_rel);
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(20);
        while (started.load(std::memory_order_acquire) < workers && std::chrono::steady_clock::now() < until) {
          std::this_thread::yield();
        }
      },
      oneapi::tbb::simple_partitioner());
  collect_this_thread(round);
  mi_option_set(mi_option_decommit_delay, delay);
#endif
}

}  // namespace qov
