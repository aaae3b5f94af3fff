// Conversion of Python arguments into the values of `AnalysisOptions` and of the renderer
// parameters. Each converter takes the argument (null or None meaning "not given" where the
// option allows it), writes the converted value, and returns false with a TypeError,
// OverflowError or the interpreter's own error pending when it refuses. `name` is the
// keyword, used in the refusal text.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qov::py {

// None, or a sequence (not a str, not a mapping) of str items, taken in iteration order.
bool convert_string_list(PyObject* obj, const char* name, std::vector<std::string>& out);

// An int or an object with __index__, in the range of the target type.
bool convert_i32(PyObject* obj, const char* name, std::int32_t& out);
bool convert_u32(PyObject* obj, const char* name, std::uint32_t& out);
bool convert_u64(PyObject* obj, const char* name, std::uint64_t& out);

// True or False only (not 0 or 1).
bool convert_bool(PyObject* obj, const char* name, bool& out);

// None, a str, or an os.PathLike whose __fspath__ gives a str; stored as the file-system
// bytes of the path (undecodable bytes round-trip through their surrogate escapes).
bool convert_path(PyObject* obj, const char* name, std::optional<std::string>& out);

// None or a str.
bool convert_optional_str(PyObject* obj, const char* name, std::optional<std::string>& out);

// A str only.
bool convert_str(PyObject* obj, const char* name, std::string& out);

// The positional `paths`: one path (str or os.PathLike giving str), or a sequence of them.
// Refuses with ValueError "paths must be a str, an os.PathLike, or an iterable of them",
// whatever the cause.
bool convert_paths(PyObject* obj, std::vector<std::string>& out);

// Attaches the note "while processing '{name}'" to the pending exception where the
// interpreter supports notes; the pending exception stays pending either way.
void add_processing_note(const char* name);

// The UTF-8 bytes of a str. False with the encoder's error pending for a str holding lone
// surrogates.
bool utf8_of(PyObject* str, std::string& out);

}  // namespace qov::py
