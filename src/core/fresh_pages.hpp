// The pages of a large fresh allocation, taken ahead on the pool. The first write to each
// page of fresh memory traps into the system; on one thread, say while a long list is made,
// those traps add up to most of the time spent. Asked for from many jobs at once they
// overlap. Only a request: where the system has no such request it does nothing, and the
// memory's contents stay as they are either way.
#pragma once

#include <cstddef>
#include <vector>

namespace qov {

// Takes the pages of [data, data + bytes) on the current pool.
void take_pages_on_pool(void* data, std::size_t bytes);

// Room for `n` elements in `list`, its pages taken on the pool: for a list about to be
// filled on one thread.
template <class T>
void reserve_taking_pages(std::vector<T>& list, std::size_t n) {
  list.reserve(n);
  take_pages_on_pool(list.data(), n * sizeof(T));
}

}  // namespace qov
