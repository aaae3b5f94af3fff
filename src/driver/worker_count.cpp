/*
 * Picks a default number of workers from the processor count, then lowers it where needed to fit a
 * finite address-space limit of the process.
 */
#include "driver/worker_count.hpp"

#include <sys/resource.h>

#include <algorithm>
#include <thread>

#include "driver/pool.hpp"
#include "lang/parser.hpp"

namespace qov {

std::size_t default_worker_count_for(std::size_t processors) {
  const std::size_t p = processors == 0 ? 1 : processors;
  std::size_t t = p / 2;
  if (t == 0) t = 1;
  const std::size_t h = t / 2;
  if (h == 0) return 1;
  // 62 processors give t = 31, h = 15 and so 8 workers; 64 give t = 32 and h = 16, which is under
  // the cap of 32.
  const std::size_t cap = t < 32 ? 8 : 32;
  return h < cap ? h : cap;
}

std::size_t cap_workers_for_address_space(std::size_t workers, std::uint64_t address_space_bytes) {
  const std::uint64_t per_worker = kAnalysisStackBytes + kParseMemoryLimit;
  const std::uint64_t fit = address_space_bytes / 2 / per_worker;
  // A limit too small for one worker makes `fit` 0, and the result is still 1.
  return std::max<std::size_t>(1, std::min<std::uint64_t>(workers, fit));
}

std::size_t default_worker_count() {
  const std::size_t workers = default_worker_count_for(std::thread::hardware_concurrency());
  rlimit limit{};
  if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return workers;
  return cap_workers_for_address_space(workers, limit.rlim_cur);
}

}  // namespace qov
