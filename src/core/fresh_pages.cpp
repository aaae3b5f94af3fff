#include "core/fresh_pages.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

#include "core/parallel.hpp"

namespace qov {

void take_pages_on_pool(void* data, std::size_t bytes) {
#ifdef MADV_POPULATE_WRITE
  // Small ranges are not worth a job: their pages are few.
  constexpr std::size_t kPart = std::size_t{1} << 20;
  if (data == nullptr || bytes < 2 * kPart) return;
  const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  const auto start = (reinterpret_cast<std::uintptr_t>(data) + page - 1) & ~(page - 1);
  const auto end = (reinterpret_cast<std::uintptr_t>(data) + bytes) & ~(page - 1);
  if (end <= start) return;
  const std::size_t parts = (end - start + kPart - 1) / kPart;
  parallel_for_indexed(parts, [&](std::size_t i) {
    const std::uintptr_t from = start + i * kPart;
    const std::uintptr_t to = from + kPart < end ? from + kPart : end;
    // A refusal (an older system) leaves the pages to be taken on first write, as without.
    madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE);
  });
#else
  (void)data;
  (void)bytes;
#endif
}

}  // namespace qov
