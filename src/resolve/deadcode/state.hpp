// What the stages of one dead-code analysis build, in order, and the later stages read:
// the adjacency, the language profiles and evidence indexes, the roots, the reachability
// and finding kinds, the components and the regions. Lives for one analysis.
#pragma once

#include <cstdint>
#include <vector>

#include "resolve/deadcode/adj.hpp"
#include "resolve/deadcode/profiles.hpp"
#include "resolve/deadcode/reach.hpp"
#include "resolve/deadcode/roots.hpp"
#include "resolve/deadcode/scc.hpp"

namespace qov {

struct DeadCodeState {
  Adjacency adjacency;
  LanguageProfiles profiles;
  EvidenceIndexes indexes;
  RootSet roots;
  Reachability reach;
  Components components;
  std::vector<std::uint32_t> region_of;  // per node; kNoComponent outside the dead mask
};

}  // namespace qov
