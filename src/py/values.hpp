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

namespace qov::py {

// What a `Callable` object holds, in attribute order.
struct CallableFields {
  std::uint64_t id = 0;
  std::string qualified_name;
  std::string simple_name;
  std::string_view kind;  // a constant name
  std::string language;
  std::uint64_t file = 0;
  std::uint32_t start_line = 0;
  std::uint32_t end_line = 0;
  std::string signature_hint;
  std::string visibility;
  std::vector<std::string> attributes;
  bool synthetic = false;
  std::optional<std::string_view> unreferenced;  // a constant name
  std::optional<RollupMeta> rollup;
};

// The twelve run counters that `Metrics` shows, in attribute order.
struct MetricsFields {
  std::uint64_t files_discovered = 0;
  std::uint64_t files_analyzed = 0;
  std::uint64_t files_skipped = 0;
  std::uint64_t files_errored = 0;
  std::uint64_t callables = 0;
  std::uint64_t edges = 0;
  std::uint64_t cross_file_edges = 0;
  std::uint64_t unresolved_calls = 0;
  std::uint64_t stdlib_calls = 0;
  std::uint64_t external_calls = 0;
  std::uint64_t bytes_processed = 0;
  double wall_ms = 0.0;
};

// The class objects, created once per process on first use. Borrowed references, or null
// with an error pending.
PyTypeObject* callable_class();
PyTypeObject* edge_class();
PyTypeObject* file_class();
PyTypeObject* metrics_class();
PyTypeObject* rollup_info_class();

// A deep copy of the node's shown fields. Throws only std::bad_alloc.
CallableFields copy_callable_record(const CallableNode& node);

// New objects (new references), or null with the interpreter's error pending.
PyObject* make_callable_object(CallableFields fields);
PyObject* make_edge_object(const CallEdge& edge);
PyObject* make_file_object(const FileRecord& file);
PyObject* make_metrics_object(const MetricsFields& fields);

// True when `obj` is a `Callable` object; its id then goes to `id`.
bool callable_object_id(PyObject* obj, std::uint64_t& id);

}  // namespace qov::py
