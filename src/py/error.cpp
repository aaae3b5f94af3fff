#include "py/error.hpp"

#include <string>

#include "py/pyutil.hpp"

namespace qov::py {

namespace {
PyObject* g_qov_error = nullptr;  // written once, under the interpreter lock
}  // namespace

PyObject* qov_error_class() {
  if (g_qov_error != nullptr) return g_qov_error;
  PyObject* made = PyErr_NewExceptionWithDoc("_qov.QovError", "Raised when a qov analysis fails.", PyExc_Exception,
                                             nullptr);
  if (made == nullptr) return nullptr;
  // Class creation can run Python code and let another thread finish first; keep the
  // first class stored so every use sees the same object.
  if (g_qov_error == nullptr) {
    g_qov_error = made;
  } else {
    Py_DECREF(made);
  }
  return g_qov_error;
}

PyObject* analysis_error_to_exception(const Error& error) {
  PyObject* cls = qov_error_class();
  if (cls == nullptr) return nullptr;
  PyObject* message = guarded([&]() -> PyObject* { return text_to_py(error.to_line()); });
  if (message == nullptr) return nullptr;
  PyErr_SetObject(cls, message);
  Py_DECREF(message);
  return nullptr;
}

}  // namespace qov::py
