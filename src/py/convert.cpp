#include "py/convert.hpp"

#include <algorithm>
#include <cstring>
#include <limits>
#include <string_view>

#include "py/pyutil.hpp"

namespace qov::py {

namespace {

constexpr const char* kPathsRefused = "paths must be a str, an os.PathLike, or an iterable of them";

bool set_type_error(const char* name, const char* wanted, PyObject* obj) {
  const std::string got = type_name_of(obj);
  PyErr_Format(PyExc_TypeError, "%s must be %s, not %s", name, wanted, got.c_str());
  return false;
}

// The most items a `paths` sequence's length may reserve ahead: the length is only a hint,
// and a huge one must not fail the call or take memory the items never use.
constexpr std::size_t kPathsCapacityHintCap = 4096;

enum class FsBytes { Ok, Failed, EmbeddedNull };  // the last two leave an exception set

// The file-system bytes of a path text. A path with a NUL byte is refused with the
// interpreter's own ValueError ("embedded null byte"): the system calls would silently
// cut it at the NUL and analyse another path.
FsBytes fs_bytes_of(PyObject* str, std::string& out) {
  PyRef bytes(PyUnicode_EncodeFSDefault(str));
  if (!bytes) return FsBytes::Failed;
  char* data = nullptr;
  Py_ssize_t size = 0;
  if (PyBytes_AsStringAndSize(bytes.get(), &data, &size) < 0) return FsBytes::Failed;
  if (std::memchr(data, '\0', static_cast<std::size_t>(size)) != nullptr) {
    PyErr_SetString(PyExc_ValueError, "embedded null byte");
    return FsBytes::EmbeddedNull;
  }
  out.assign(data, static_cast<std::size_t>(size));
  return FsBytes::Ok;
}

// The integer value of `obj` through __index__, as a long long with overflow flag.
// Returns false with TypeError pending when `obj` is not an integer.
bool index_of(PyObject* obj, const char* name, PyRef& index) {
  index.reset(PyNumber_Index(obj));
  if (!index) {
    if (PyErr_ExceptionMatches(PyExc_TypeError)) {
      PyErr_Clear();
      return set_type_error(name, "an integer", obj);
    }
    return false;
  }
  return true;
}

bool set_range_error(const char* name, PyObject* index, const char* low, const char* high) {
  PyRef text(PyObject_Str(index));
  if (!text) return false;
  PyErr_Format(PyExc_OverflowError, "%s must be between %s and %s, got %S", name, low, high, text.get());
  return false;
}

// Reads an unsigned value up to `max`; refuses negatives and larger values.
bool convert_unsigned(PyObject* obj, const char* name, std::uint64_t max, const char* max_text, std::uint64_t& out) {
  PyRef index;
  if (!index_of(obj, name, index)) return false;
  int overflow = 0;
  const long long small = PyLong_AsLongLongAndOverflow(index.get(), &overflow);
  if (small == -1 && PyErr_Occurred()) return false;
  std::uint64_t value = 0;
  if (overflow < 0 || (overflow == 0 && small < 0)) return set_range_error(name, index.get(), "0", max_text);
  if (overflow > 0) {
    value = PyLong_AsUnsignedLongLong(index.get());
    if (PyErr_Occurred()) {
      if (!PyErr_ExceptionMatches(PyExc_OverflowError)) return false;
      PyErr_Clear();
      return set_range_error(name, index.get(), "0", max_text);
    }
  } else {
    value = static_cast<std::uint64_t>(small);
  }
  if (value > max) return set_range_error(name, index.get(), "0", max_text);
  out = value;
  return true;
}

}  // namespace

bool utf8_of(PyObject* str, std::string& out) {
  Py_ssize_t size = 0;
  const char* data = PyUnicode_AsUTF8AndSize(str, &size);
  if (data == nullptr) return false;
  out.assign(data, static_cast<std::size_t>(size));
  return true;
}

void add_processing_note(const char* name) {
  PyObject *type = nullptr, *value = nullptr, *tb = nullptr;
  PyErr_Fetch(&type, &value, &tb);
  PyErr_NormalizeException(&type, &value, &tb);
  if (value != nullptr && PyObject_HasAttrString(value, "add_note")) {
    PyRef note(PyUnicode_FromFormat("while processing '%s'", name));
    if (note) {
      PyRef done(PyObject_CallMethod(value, "add_note", "O", note.get()));
    }
    PyErr_Clear();  // a note that cannot be attached must not replace the real error
  }
  PyErr_Restore(type, value, tb);
}

bool convert_string_list(PyObject* obj, const char* name, std::vector<std::string>& out) {
  out.clear();
  if (obj == nullptr || obj == Py_None) return true;
  if (PyUnicode_Check(obj)) return set_type_error(name, "a sequence of str", obj);
  if (!PySequence_Check(obj)) return set_type_error(name, "a sequence of str", obj);
  PyRef iter(PyObject_GetIter(obj));
  if (!iter) return false;
  while (PyRef item{PyIter_Next(iter.get())}) {
    if (!PyUnicode_Check(item.get())) {
      const std::string got = type_name_of(item.get());
      PyErr_Format(PyExc_TypeError, "%s items must be str, not %s", name, got.c_str());
      return false;
    }
    std::string text;
    if (!utf8_of(item.get(), text)) return false;
    out.push_back(std::move(text));
  }
  return !PyErr_Occurred();
}

bool convert_i32(PyObject* obj, const char* name, std::int32_t& out) {
  PyRef index;
  if (!index_of(obj, name, index)) return false;
  int overflow = 0;
  const long long value = PyLong_AsLongLongAndOverflow(index.get(), &overflow);
  if (value == -1 && PyErr_Occurred()) return false;
  if (overflow != 0 || value < std::numeric_limits<std::int32_t>::min() ||
      value > std::numeric_limits<std::int32_t>::max()) {
    return set_range_error(name, index.get(), "-2147483648", "2147483647");
  }
  out = static_cast<std::int32_t>(value);
  return true;
}

bool convert_u32(PyObject* obj, const char* name, std::uint32_t& out) {
  std::uint64_t value = 0;
  if (!convert_unsigned(obj, name, std::numeric_limits<std::uint32_t>::max(), "4294967295", value)) return false;
  out = static_cast<std::uint32_t>(value);
  return true;
}

bool convert_u64(PyObject* obj, const char* name, std::uint64_t& out) {
  return convert_unsigned(obj, name, std::numeric_limits<std::uint64_t>::max(), "18446744073709551615", out);
}

bool convert_bool(PyObject* obj, const char* name, bool& out) {
  if (obj == Py_True) {
    out = true;
    return true;
  }
  if (obj == Py_False) {
    out = false;
    return true;
  }
  return set_type_error(name, "True or False", obj);
}

bool convert_path(PyObject* obj, const char* name, std::optional<std::string>& out) {
  out.reset();
  if (obj == nullptr || obj == Py_None) return true;
  PyRef path(PyOS_FSPath(obj));
  if (!path) {
    // A __fspath__ that itself fails keeps its own error; an object without one is refused.
    if (!PyErr_ExceptionMatches(PyExc_TypeError)) return false;
    PyErr_Clear();
  }
  if (!path || !PyUnicode_Check(path.get())) return set_type_error(name, "a str or an os.PathLike giving a str", obj);
  std::string bytes;
  if (fs_bytes_of(path.get(), bytes) != FsBytes::Ok) return false;
  out = std::move(bytes);
  return true;
}

bool convert_optional_str(PyObject* obj, const char* name, std::optional<std::string>& out) {
  out.reset();
  if (obj == nullptr || obj == Py_None) return true;
  if (!PyUnicode_Check(obj)) return set_type_error(name, "a str or None", obj);
  std::string text;
  if (!utf8_of(obj, text)) return false;
  out = std::move(text);
  return true;
}

bool convert_str(PyObject* obj, const char* name, std::string& out) {
  if (!PyUnicode_Check(obj)) return set_type_error(name, "a str", obj);
  return utf8_of(obj, out);
}

bool convert_paths(PyObject* obj, std::vector<std::string>& out) {
  out.clear();
  // Try 1: the whole object is one path.
  {
    PyRef one(PyOS_FSPath(obj));
    if (one && PyUnicode_Check(one.get())) {
      std::string bytes;
      switch (fs_bytes_of(one.get(), bytes)) {
        case FsBytes::Ok: out.push_back(std::move(bytes)); return true;
        case FsBytes::EmbeddedNull: return false;
        case FsBytes::Failed: break;
      }
    }
    PyErr_Clear();
  }
  // Try 2: a sequence of paths. Any failure gives the one ValueError; its cause is dropped.
  const auto refuse = [&] {
    PyErr_Clear();
    out.clear();
    PyErr_SetString(PyExc_ValueError, kPathsRefused);
    return false;
  };
  if (PyUnicode_Check(obj) || !PySequence_Check(obj)) return refuse();
  const Py_ssize_t hint = PyObject_Size(obj);
  if (hint < 0) {
    PyErr_Clear();
  } else {
    out.reserve(std::min(static_cast<std::size_t>(hint), kPathsCapacityHintCap));
  }
  PyRef iter(PyObject_GetIter(obj));
  if (!iter) return refuse();
  while (PyRef item{PyIter_Next(iter.get())}) {
    PyRef path(PyOS_FSPath(item.get()));
    if (!path || !PyUnicode_Check(path.get())) return refuse();
    std::string bytes;
    switch (fs_bytes_of(path.get(), bytes)) {
      case FsBytes::Ok: out.push_back(std::move(bytes)); break;
      case FsBytes::EmbeddedNull: out.clear(); return false;
      case FsBytes::Failed: return refuse();
    }
  }
  if (PyErr_Occurred()) return refuse();
  return true;
}

}  // namespace qov::py
