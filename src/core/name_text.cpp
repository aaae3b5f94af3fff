/*
 * Scans type and name texts in a single pass without copying, and reports a missing match as an
 * empty optional instead of npos.
 */
#include "core/name_text.hpp"

#include "core/unicode.hpp"

namespace qov {

std::optional<std::string_view> split_generic_args(std::string_view type) {
  const std::size_t open = type.find('<');
  if (open == std::string_view::npos) return std::nullopt;
  int depth = 0;
  for (std::size_t i = open; i < type.size(); ++i) {
    const char c = type[i];
    bool end = false;
    if (c == '<') {
      ++depth;
    } else if (c == '>') {
      --depth;
      end = depth == 0;
    } else if (c == ',') {
      // Only a comma at depth 1 ends the argument: in "Map<Vec<A, B>, V>" the first comma is at
      // depth 2 and is passed over, giving "Vec<A, B>".
      end = depth == 1;
    }
    if (end) {
      const std::string_view arg = trim_white_space(type.substr(open + 1, i - open - 1));
      if (arg.empty()) return std::nullopt;
      return arg;
    }
  }
  return std::nullopt;
}

std::optional<std::size_t> find_double_colon(std::string_view text) {
  const std::size_t at = text.find("::");
  if (at == std::string_view::npos) return std::nullopt;
  return at;
}

// For "a::b::c" this gives 4, where find_double_colon gives 1.
std::optional<std::size_t> rfind_double_colon(std::string_view text) {
  const std::size_t at = text.rfind("::");
  if (at == std::string_view::npos) return std::nullopt;
  return at;
}

}  // namespace qov
