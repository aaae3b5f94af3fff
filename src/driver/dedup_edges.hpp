// Edge de-duplication: at most one edge per (caller, callee, call-site byte). Passes append
// their edges independently, so one call site can gain the same edge twice.
#pragma once

#include <vector>

#include "core/graph.hpp"

namespace qov {

// Keeps, for each (src, dst, site_byte), the earliest edge with the group's best
// confidence, at its own position; every other edge of the group goes. Survivors are not
// altered (weight, via, resolver and site line stay their own). Only `edges` changes.
// Linear; the look-ups run on the pool of the calling job; never fails.
void dedup_edges(std::vector<CallEdge>& edges);

}  // namespace qov
