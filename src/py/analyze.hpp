// The module's functions: `analyze` (one whole run from Python) and `languages`.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

namespace qov::py {

// Function definitions, bound to the module by its execution step.
PyMethodDef* analyze_def();
PyMethodDef* languages_def();

}  // namespace qov::py
