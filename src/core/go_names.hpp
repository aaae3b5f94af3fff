// What the Go plugin and the Go resolution rules both read: the predeclared type names (a
// call indexed by one is an instantiation, a receiver of one has no method of the program)
// and the marker of a binding to a call's result.
#pragma once

#include <algorithm>
#include <array>
#include <string_view>

namespace qov {

inline constexpr std::array<std::string_view, 22> kGoPredeclaredTypes = {
    "any",     "bool", "byte",  "comparable", "complex64", "complex128", "error",  "float32",
    "float64", "int",  "int8",  "int16",      "int32",     "int64",      "rune",   "string",
    "uint",    "uint8", "uint16", "uint32",   "uint64",    "uintptr"};

// The marker that opens a Go type binding's text when the variable holds what a call
// returned: the marker, then the called name (`x := open()` binds x to it and "open"); the
// receiver propagation reads the name's result type.
inline constexpr std::string_view kGoResultMarker = "\x02";

inline bool is_go_predeclared_type(std::string_view name) {
  return std::find(kGoPredeclaredTypes.begin(), kGoPredeclaredTypes.end(), name) != kGoPredeclaredTypes.end();
}

}  // namespace qov
