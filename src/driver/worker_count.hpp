// How many workers a run gets when the caller does not say.
#pragma once

#include <cstddef>

namespace qov {

// Worker threads for a machine with `processors` logical processors (0 read as 1).
std::size_t default_worker_count_for(std::size_t processors);
// The same for this machine.
std::size_t default_worker_count();

}  // namespace qov
