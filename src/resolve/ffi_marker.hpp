// The attributes that mark a callable as crossing a language boundary: #[no_mangle],
// #[pyfunction], JNIEXPORT, [DllImport(...)], the Rust plugin's "extern:C" tag and the like.
// The foreign-function-interface linker links the export side; the dead-code analysis
// treats an exported callable as called from outside.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace qov {

struct FfiMarker {
  std::string_view family;  // a static text: "c-abi", "jni", "pinvoke", "uniffi", "wasm-bindgen", "pyo3", "napi"
  bool is_import = false;   // the callable is a foreign function this language calls
  friend bool operator==(const FfiMarker&, const FfiMarker&) = default;
};

// The marker of the first attribute text, in list order, that is one; none when no text
// is. Pure, allocation-free, thread-safe.
std::optional<FfiMarker> ffi_export_marker(std::span<const std::string> attributes);

}  // namespace qov
