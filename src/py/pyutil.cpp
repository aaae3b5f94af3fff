/*
 * Carries text, errors and classes across the C++/Python boundary. Failures leave through the
 * interpreter's pending error: a C++ exception is sorted into a Python one, and a refused class
 * creation is wrapped in an outer error that keeps the first as its cause. Class objects live in
 * slots owned by the caller, and a slot is written once, on the first success.
 */
#include "py/pyutil.hpp"

#include "format/render.hpp"

namespace qov::py {

PyObject* text_to_py(std::string_view text) {
  return PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), "replace");
}

std::string type_name_of(PyObject* obj) {
  PyRef name(PyObject_GetAttrString(reinterpret_cast<PyObject*>(Py_TYPE(obj)), "__name__"));
  if (name && PyUnicode_Check(name.get())) {
    Py_ssize_t size = 0;
    const char* utf8 = PyUnicode_AsUTF8AndSize(name.get(), &size);
    if (utf8 != nullptr) return std::string(utf8, static_cast<std::size_t>(size));
  }
  // Reached also when the name has no UTF-8 form. The clear drops whatever error is pending, so
  // ask for the type name before raising, not after.
  PyErr_Clear();
  return "object";
}

void set_error_from_current_exception() {
  try {
    // Rethrows the exception being handled, so this must run inside a catch block; elsewhere
    // `throw;` ends the process.
    throw;
  } catch (const std::bad_alloc&) {
    PyErr_NoMemory();
  } catch (const std::exception& e) {
    PyErr_SetString(PyExc_RuntimeError, e.what());
  } catch (...) {
    PyErr_SetString(PyExc_RuntimeError, "unexpected internal failure in qov");
  }
}

PyObject* refuse_new(PyTypeObject* type, PyObject*, PyObject*) {
  auto* t = reinterpret_cast<PyObject*>(type);
  PyRef module(PyObject_GetAttrString(t, "__module__"));
  if (!module) return nullptr;
  PyRef qualname(PyObject_GetAttrString(t, "__qualname__"));
  if (!qualname) return nullptr;
  PyErr_Format(PyExc_TypeError, "cannot create '%S.%S' instances", module.get(), qualname.get());
  return nullptr;
}

PyTypeObject* class_once(PyObject*& slot, PyType_Spec& spec, const char* name) {
  if (slot != nullptr) return reinterpret_cast<PyTypeObject*>(slot);
  PyObject* made = PyType_FromSpec(&spec);
  if (made == nullptr) {
    PyObject *type = nullptr, *value = nullptr, *tb = nullptr;
    PyErr_Fetch(&type, &value, &tb);
    PyErr_NormalizeException(&type, &value, &tb);
    PyErr_Format(PyExc_RuntimeError, "failed to create type object for `%s`", name);
    if (value != nullptr) {
      PyObject *t2 = nullptr, *v2 = nullptr, *tb2 = nullptr;
      PyErr_Fetch(&t2, &v2, &tb2);
      // The fresh error may hold just its message; normalizing makes an exception instance, which
      // `PyException_SetCause` needs.
      PyErr_NormalizeException(&t2, &v2, &tb2);
      PyException_SetCause(v2, value);  // steals value
      PyErr_Restore(t2, v2, tb2);
    }
    Py_XDECREF(type);
    Py_XDECREF(tb);
    return nullptr;
  }
  // Creating a class can run Python code (and so let another thread in); the first class
  // stored wins and every user sees that one.
  if (slot == nullptr) {
    slot = made;
  } else {
    Py_DECREF(made);
  }
  return reinterpret_cast<PyTypeObject*>(slot);
}

PyObject* debug_quoted_py(std::string_view text) {
  return guarded([&]() -> PyObject* {
    const std::string quoted = debug_quoted(text);
    return text_to_py(quoted);
  });
}

}  // namespace qov::py
