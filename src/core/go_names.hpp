// Go's predeclared type names, which the Go plugin and the Go resolution rules both read: a
// call indexed by one is an instantiation, and a receiver of one has no method of the program.
#pragma once

#include <algorithm>
#include <array>
#include <string_view>

namespace qov {

inline constexpr std::array<std::string_view, 22> kGoPredeclaredTypes = {
    "any",     "bool", "byte",  "comparable", "complex64", "complex128", "error",  "float32",
    "float64", "int",  "int8",  "int16",      "int32",     "int64",      "rune",   "string",
    "uint",    "uint8", "uint16", "uint32",   "uint64",    "uintptr"};

inline bool is_go_predeclared_type(std::string_view name) {
  return std::find(kGoPredeclaredTypes.begin(), kGoPredeclaredTypes.end(), name) != kGoPredeclaredTypes.end();
}

}  // namespace qov
