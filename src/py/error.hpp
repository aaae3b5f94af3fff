// QovError: the one exception class through which a failed analysis reaches Python.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "core/error.hpp"

namespace qov::py {

// The class "_qov.QovError" (base Exception), created once per process on first use and
// kept until the process ends. Borrowed reference, or null with the interpreter's refusal
// pending.
PyObject* qov_error_class();

// Raises `QovError` whose single argument is the chain on one line (`Error::to_line`). Always returns null, so callers can
// `return analysis_error_to_exception(...)`.
PyObject* analysis_error_to_exception(const Error& error);

}  // namespace qov::py
