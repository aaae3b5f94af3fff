// The _qov extension module: multi-phase initialization against the stable ABI.
//
// The execution step attaches every public name, appending each to `__all__` before
// setting it, so `__all__` lists them in the order they were added. The classes and
// `QovError` are process-wide: created on first use and shared by every import.
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "core/version.hpp"
#include "lang/grammars.hpp"
#include "py/analyze.hpp"
#include "py/error.hpp"
#include "py/graph_object.hpp"
#include "py/pyutil.hpp"
#include "py/values.hpp"

namespace {

using qov::py::PyRef;

// The ids of the grammars linked into this build, as a tuple (for diagnostics and the
// sample run; not part of the public surface).
PyObject* linked_grammar_ids() {
  const auto grammars = qov::linked_grammars();
  PyRef tuple(PyTuple_New(static_cast<Py_ssize_t>(grammars.size())));
  if (!tuple) return nullptr;
  for (std::size_t i = 0; i < grammars.size(); ++i) {
    PyObject* s = PyUnicode_FromStringAndSize(grammars[i].id.data(), static_cast<Py_ssize_t>(grammars[i].id.size()));
    if (s == nullptr) return nullptr;
    PyTuple_SetItem(tuple.get(), static_cast<Py_ssize_t>(i), s);  // steals s
  }
  return tuple.release();
}

// Appends `name` to the module's `__all__` (created empty when missing), then sets the
// attribute. `value` is borrowed. Returns -1 with the error pending on failure.
int add_exported(PyObject* module, const char* name, PyObject* value) {
  if (value == nullptr) return -1;
  PyRef all(PyObject_GetAttrString(module, "__all__"));
  if (!all) {
    if (!PyErr_ExceptionMatches(PyExc_AttributeError)) return -1;
    PyErr_Clear();
    all.reset(PyList_New(0));
    if (!all || PyObject_SetAttrString(module, "__all__", all.get()) < 0) return -1;
  }
  PyRef text(PyUnicode_FromString(name));
  if (!text || PyList_Append(all.get(), text.get()) < 0) return -1;
  return PyObject_SetAttrString(module, name, value);
}

int add_exported_owned(PyObject* module, const char* name, PyObject* owned) {
  PyRef value(owned);
  return add_exported(module, name, value.get());
}

// A module function bound to `module`, added under its own name.
int add_function(PyObject* module, PyMethodDef* def) {
  PyRef module_name(PyModule_GetNameObject(module));
  if (!module_name) return -1;
  return add_exported_owned(module, def->ml_name, PyCFunction_NewEx(def, module, module_name.get()));
}

int add_all_names(PyObject* module) {
  using namespace qov::py;
  if (add_exported_owned(module, "__version__", PyUnicode_FromStringAndSize(qov::kQovVersion.data(), static_cast<Py_ssize_t>(qov::kQovVersion.size()))) < 0 ||
      add_exported(module, "QovError", qov_error_class()) < 0 ||
      add_exported(module, "Graph", reinterpret_cast<PyObject*>(graph_class())) < 0 ||
      add_exported(module, "Callable", reinterpret_cast<PyObject*>(callable_class())) < 0 ||
      add_exported(module, "Edge", reinterpret_cast<PyObject*>(edge_class())) < 0 ||
      add_exported(module, "RollupInfo", reinterpret_cast<PyObject*>(rollup_info_class())) < 0 ||
      add_exported(module, "File", reinterpret_cast<PyObject*>(file_class())) < 0 ||
      add_exported(module, "Metrics", reinterpret_cast<PyObject*>(metrics_class())) < 0 ||
      add_function(module, analyze_def()) < 0 || add_function(module, languages_def()) < 0) {
    return -1;
  }
  PyRef ids(linked_grammar_ids());
  if (!ids || PyObject_SetAttrString(module, "_grammar_ids", ids.get()) < 0) return -1;
  return 0;
}

int module_exec(PyObject* module) {
  if (!PyModule_Check(module)) {
    PyErr_SetString(PyExc_TypeError, "expected a module object");
    return -1;
  }
  try {
    return add_all_names(module);
  } catch (...) {
    qov::py::set_error_from_current_exception();
    return -1;
  }
}

PyModuleDef_Slot qov_slots[] = {
    {Py_mod_exec, reinterpret_cast<void*>(module_exec)},
    {0, nullptr},
};

PyModuleDef qov_module = {
    PyModuleDef_HEAD_INIT,
    "_qov",
    "",
    0,
    nullptr,
    qov_slots,
    nullptr,
    nullptr,
    nullptr,
};

}  // namespace

PyMODINIT_FUNC PyInit__qov(void) { return PyModuleDef_Init(&qov_module); }
