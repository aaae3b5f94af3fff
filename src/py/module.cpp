// The _qov extension module: multi-phase initialization against the stable ABI.
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "lang/grammars.hpp"

namespace {

// The ids of the grammars linked into this build, as a tuple (for diagnostics and the
// sample run; not part of the public surface).
PyObject* linked_grammar_ids() {
  const auto grammars = qov::linked_grammars();
  PyObject* tuple = PyTuple_New(static_cast<Py_ssize_t>(grammars.size()));
  if (tuple == nullptr) return nullptr;
  for (std::size_t i = 0; i < grammars.size(); ++i) {
    PyObject* s = PyUnicode_FromStringAndSize(grammars[i].id.data(), static_cast<Py_ssize_t>(grammars[i].id.size()));
    if (s == nullptr) {
      Py_DECREF(tuple);
      return nullptr;
    }
    PyTuple_SetItem(tuple, static_cast<Py_ssize_t>(i), s);  // steals s
  }
  return tuple;
}

int qov_exec(PyObject* module) {
  if (PyModule_AddStringConstant(module, "__version__", QOV_VERSION) < 0) return -1;
  PyObject* ids = linked_grammar_ids();
  if (ids == nullptr) return -1;
  if (PyModule_AddObject(module, "_grammar_ids", ids) < 0) {
    Py_DECREF(ids);
    return -1;
  }
  return 0;
}

PyModuleDef_Slot qov_slots[] = {
    {Py_mod_exec, reinterpret_cast<void*>(qov_exec)},
    {0, nullptr},
};

PyModuleDef qov_module = {
    PyModuleDef_HEAD_INIT,
    "_qov",
    "Static call-graph builder and dead-code finder.",
    0,
    nullptr,
    qov_slots,
    nullptr,
    nullptr,
    nullptr,
};

}  // namespace

PyMODINIT_FUNC PyInit__qov(void) { return PyModuleDef_Init(&qov_module); }
