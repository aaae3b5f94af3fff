/*
 * Reduces each attribute to its bare name by peeling off wrappers and arguments, then looks that
 * name up in a fixed table; the first attribute that matches decides the result.
 */
#include "resolve/ffi_marker.hpp"

#include <array>
#include <utility>

#include "core/unicode.hpp"

namespace qov {
namespace {

// Keys must be lower case and hold no '(' or '=', because the lookup folds only the attribute's
// side and cuts it at those characters.
constexpr std::array<std::pair<std::string_view, FfiMarker>, 16> kMarkers = {{
    {"napi", {"napi", false}},
    {"module_exports", {"napi", false}},
    {"link", {"c-abi", true}},
    {"extern:c", {"c-abi", false}},
    {"no_mangle", {"c-abi", false}},
    {"export_name", {"c-abi", false}},
    {"dllexport", {"c-abi", false}},
    {"unmanagedcallersonly", {"c-abi", false}},
    {"native", {"jni", true}},
    {"jniexport", {"jni", false}},
    {"dllimport", {"pinvoke", true}},
    {"pyfunction", {"pyo3", false}},
    {"pymethods", {"pyo3", false}},
    {"pyclass", {"pyo3", false}},
    {"wasm_bindgen", {"wasm-bindgen", false}},
    {"uniffi::export", {"uniffi", false}},
}};

// Folds only `a`, so `b` must already be lower case: "DllImport" equals "dllimport", but not with
// the arguments swapped.
bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x + 32);
    if (x != b[i]) return false;
  }
  return true;
}

std::optional<FfiMarker> marker_of(std::string_view text) {
  text = trim_white_space(text);
  while (text.starts_with("#[")) text.remove_prefix(2);
  while (text.starts_with('[')) text.remove_prefix(1);
  while (text.starts_with('@')) text.remove_prefix(1);
  while (text.ends_with(']')) text.remove_suffix(1);
  // Must precede the cut at '(', which would leave just "unsafe", a name the table lacks.
  if (equals_ignoring_ascii_case(text, "unsafe(no_mangle)")) return FfiMarker{"c-abi", false};
  text = text.substr(0, text.find('('));
  text = text.substr(0, text.find('='));
  // Cutting `export_name = "f"` at '=' leaves a trailing space that would defeat the exact-length
  // comparison.
  text = trim_white_space(text);
  for (const auto& [key, marker] : kMarkers) {
    if (equals_ignoring_ascii_case(text, key)) return marker;
  }
  return std::nullopt;
}

}  // namespace

std::optional<FfiMarker> ffi_export_marker(std::span<const std::string> attributes) {
  for (const std::string& text : attributes) {
    if (auto marker = marker_of(text)) return marker;
  }
  return std::nullopt;
}

}  // namespace qov
