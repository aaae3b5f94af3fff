// The `Graph` class: the Python object that owns one finished analysis, materializes its
// callables, edges and files on first access, renders it with the interpreter lock
// released, and answers lookups by name and by caller or callee.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/graph.hpp"
#include "py/graph_index.hpp"
#include "py/values.hpp"

namespace qov::py {

// Everything a `Graph` object holds. Only the caches and indexes change after creation,
// each filled at most once under the interpreter lock.
struct GraphState {
  std::vector<std::string> notices;  // trailing line feeds already removed
  // Shared so that a renderer can keep the graph alive and read it with the lock released.
  std::shared_ptr<const Graph> graph;
  MetricsFields counters;
  std::uint64_t jobs = 0;

  PyObject* callables_cache = nullptr;  // owned tuple, or null until first read
  PyObject* edges_cache = nullptr;
  PyObject* files_cache = nullptr;
  std::unique_ptr<NameIndex> names;
  std::unique_ptr<AdjacencyIndex> adjacency;

  GraphState() = default;
  GraphState(GraphState&& o) noexcept
      : notices(std::move(o.notices)),
        graph(std::move(o.graph)),
        counters(o.counters),
        jobs(o.jobs),
        callables_cache(std::exchange(o.callables_cache, nullptr)),
        edges_cache(std::exchange(o.edges_cache, nullptr)),
        files_cache(std::exchange(o.files_cache, nullptr)),
        names(std::move(o.names)),
        adjacency(std::move(o.adjacency)) {}
  GraphState& operator=(GraphState&&) = delete;
  ~GraphState() {
    Py_XDECREF(callables_cache);
    Py_XDECREF(edges_cache);
    Py_XDECREF(files_cache);
  }
};

// The class object, created once per process on first use (borrowed, or null with an
// error pending).
PyTypeObject* graph_class();

// A new `Graph` taking over `state`, or null with the allocation error pending (the state
// is then dropped).
PyObject* make_graph_object(GraphState state);

// The lookups, methods of `Graph` (graph_lookups.cpp).
PyObject* graph_callable(PyObject* self, PyObject* args, PyObject* kwargs);
PyObject* graph_callers_of(PyObject* self, PyObject* args, PyObject* kwargs);
PyObject* graph_callees_of(PyObject* self, PyObject* args, PyObject* kwargs);

}  // namespace qov::py
