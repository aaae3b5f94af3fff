#include "driver/worker_count.hpp"

#include <thread>

namespace qov {

std::size_t default_worker_count_for(std::size_t processors) {
  const std::size_t p = processors == 0 ? 1 : processors;
  std::size_t t = p / 2;
  if (t == 0) t = 1;
  const std::size_t h = t / 2;
  if (h == 0) return 1;
  const std::size_t cap = t < 32 ? 8 : 32;
  return h < cap ? h : cap;
}

std::size_t default_worker_count() { return default_worker_count_for(std::thread::hardware_concurrency()); }

}  // namespace qov
