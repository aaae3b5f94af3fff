// Resolution through base classes: the methods of a name that a type inherits, found by a
// breadth-first walk up its base lists in the cross-file index.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "core/ids.hpp"
#include "resolve/cross_file_index.hpp"

namespace qov {

// How many levels the walk examines: the start type and seven generations of bases.
inline constexpr int kBaseWalkLevels = 8;

// The ids of `method` on the nearest base of `type` that defines it (all of that base's
// entry, in index order); bases nearer in breadth-first order win, each level in list
// order. The start type itself is not searched: its callers have done so. A type is walked
// once, so cyclic base lists end. None when no base within reach defines the method.
// Reads only the index; safe from many threads.
std::optional<std::vector<CallableId>> xfile_via_bases(std::string_view language, std::string_view type,
                                                       std::string_view method,
                                                       const FlatTextTripleMap<std::vector<CallableId>>& methods_by_owner,
                                                       const FlatTextPairMap<std::vector<std::string_view>>& bases_by_type);

}  // namespace qov
