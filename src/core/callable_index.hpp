// From a callable's place in the per-file facts to its id in the graph: the merge gives
// every extracted callable its stable id and records it here under (file, position in the
// record's `callables`), so that the resolution passes can name graph nodes from facts.
// Built once by the merge, then read-only.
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
using CallableIndex = std::unordered_map<CallableIndexKey, CallableId, CallableIndexKeyHash>;

}  // namespace qov
