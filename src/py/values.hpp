// The read-only value classes a `Graph` shows its contents through: Callable, Edge, File,
// Metrics and RollupInfo (all with `__module__` "qov"). Each object is a snapshot that owns
// copies of its values and keeps no reference to the graph.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/graph.hpp"
#include "py/fields.hpp"

namespace qov::py {

// The class objects, created once per process on first use. Borrowed references, or null
// with an error pending.
PyTypeObject* callable_class();
PyTypeObject* edge_class();
PyTypeObject* file_class();
PyTypeObject* metrics_class();
PyTypeObject* rollup_info_class();

// New objects (new references), or null with the interpreter's error pending.
PyObject* make_callable_object(CallableFields fields);
PyObject* make_edge_object(const CallEdge& edge);
PyObject* make_file_object(const FileRecord& file);
PyObject* make_metrics_object(const MetricsFields& fields);

// True when `obj` is a `Callable` object; its id then goes to `id`.
bool callable_object_id(PyObject* obj, std::uint64_t& id);

}  // namespace qov::py
