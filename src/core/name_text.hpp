// Small searches over name texts: "::" positions and the first generic argument of a type.
// Pure and thread-safe; results are views into the argument or positions in it.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace qov {

// The first generic argument of a type text ("HashMap<String, V>" gives "String"), trimmed;
// none without a '<', without an end, or when empty. A view into `type`.
std::optional<std::string_view> split_generic_args(std::string_view type);

std::optional<std::size_t> find_double_colon(std::string_view text);
std::optional<std::size_t> rfind_double_colon(std::string_view text);

}  // namespace qov
