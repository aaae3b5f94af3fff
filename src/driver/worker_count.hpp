// How many workers a run gets when the caller does not say.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qov {

// Worker threads for a machine with `processors` logical processors (0 read as 1).
std::size_t default_worker_count_for(std::size_t processors);
// `workers`, lowered so that under a limit of `address_space_bytes` on the address space
// the workers' stacks and the memory their parses may hold fill at most half of it; at
// least 1.
std::size_t cap_workers_for_address_space(std::size_t workers, std::uint64_t address_space_bytes);
// The same for this machine, capped when the process has a limit on its address space.
std::size_t default_worker_count();

}  // namespace qov
