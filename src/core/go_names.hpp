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

// The markers of the other Go bindings whose type the receiver propagation works out:
// - kGoAliasMarker, then an expression's text (a name, a field chain or an element: `y`,
//   `s.f`, `xs[i]`) or nothing: the variable has the type the expression had just before the
//   binding (nothing: none known). `x := s.f` binds so, and a type switch's variable in a
//   clause of several types or the default one (it has the operand's type).
// - kGoElementMarker / kGoKeyMarker, then a container's text (`xs`, `s.fields`): a range
//   variable holds the container's element (`for _, v := range xs`), or its first variable
//   a map's key or a channel's element.
// - kGoContainerMarker, then a slice, array, map or channel type's text (`[]*T`): the type of
//   a variable, parameter or struct field that has no method, only elements.
inline constexpr std::string_view kGoAliasMarker = "\x03";
inline constexpr std::string_view kGoElementMarker = "\x04";
inline constexpr std::string_view kGoKeyMarker = "\x05";
inline constexpr std::string_view kGoContainerMarker = "\x06";
// - kGoScopeEndMarker, then a byte offset in decimal: where a name declared in a nested block
//   or statement goes out of scope, it has again the type it had just before that offset.
inline constexpr std::string_view kGoScopeEndMarker = "\x07";

// Whether a Go type's text is a slice, array, map or channel type (`[]T`, `[4]T`, `map[K]V`,
// `chan T`, `<-chan T`).
inline bool is_go_container_type(std::string_view type) {
  return type.starts_with('[') || type.starts_with("map[") || type.starts_with("chan") || type.starts_with("<-chan");
}

inline bool is_go_predeclared_type(std::string_view name) {
  return std::find(kGoPredeclaredTypes.begin(), kGoPredeclaredTypes.end(), name) != kGoPredeclaredTypes.end();
}

}  // namespace qov
