// The map from (file, position of a callable in its file's extraction list) to the stable
// id the merge gave that callable. The merge fills it before any resolution stage runs;
// the resolution stages only read it, from many threads at once.
#pragma once

#include <cstdint>
#include <functional>
#include <unordered_map>

#include "core/ids.hpp"

namespace qov {

struct CallableIndexKey {
  FileId file;
  std::uint32_t index = 0;
  friend bool operator==(const CallableIndexKey&, const CallableIndexKey&) = default;
};
struct CallableIndexKeyHash {
  std::size_t operator()(const CallableIndexKey& k) const noexcept {
    return std::hash<std::uint64_t>{}(k.file.value * 0x9E3779B97F4A7C15ULL ^ k.index);
  }
};
using CallableIdMap = std::unordered_map<CallableIndexKey, CallableId, CallableIndexKeyHash>;

}  // namespace qov
