// A hash for text-keyed containers that answers `std::string_view` lookups without building
// a `std::string` first.
#pragma once

#include <cstddef>
#include <functional>
#include <string_view>

namespace qov {

struct TextHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
};

}  // namespace qov
