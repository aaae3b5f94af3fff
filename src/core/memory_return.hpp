// Hands the memory that the run's frees left idle back to the system, on every worker of
// the current pool and on the calling thread. The allocator keeps freed pages for a short
// while before it lets them go, in case they are asked for again; after the run frees a
// large part of what it holds, it asks for the pages back at once instead, so that the
// next step's new lists do not come on top of them.
#pragma once

namespace qov {

void return_free_memory();

}  // namespace qov
