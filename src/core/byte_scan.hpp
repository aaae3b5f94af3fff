// Searches of a text for the first or last of a few marks (a name's separators, brackets,
// quotes), byte by byte. The library's find_first_of and find_last_of look each byte up in
// the marks with a search call of its own, which costs more than the short names searched
// here take to read.
#pragma once

#include <cstddef>
#include <string_view>

namespace qov {

// The position of the first byte of `text` that is one of `marks`; npos when none is.
constexpr std::size_t first_byte_of(std::string_view text, std::string_view marks) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    for (const char m : marks) {
      if (text[i] == m) return i;
    }
  }
  return std::string_view::npos;
}

// The position of the last byte of `text` that is one of `marks`; npos when none is.
constexpr std::size_t last_byte_of(std::string_view text, std::string_view marks) {
  for (std::size_t i = text.size(); i-- > 0;) {
    for (const char m : marks) {
      if (text[i] == m) return i;
    }
  }
  return std::string_view::npos;
}

// The part of `text` after its last byte that is one of `marks`: the whole text when none
// is, empty when it ends with one. A view into `text`.
constexpr std::string_view after_last_byte_of(std::string_view text, std::string_view marks) {
  const std::size_t at = last_byte_of(text, marks);
  return at == std::string_view::npos ? text : text.substr(at + 1);
}

}  // namespace qov
