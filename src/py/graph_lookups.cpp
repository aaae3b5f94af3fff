// The lookups of `Graph`: `callable`, `callers_of` and `callees_of`, and the two indexes
// they build once per object on first need. They hold the interpreter lock throughout and
// copy out only the callables they answer with.
#include <optional>

#include "py/convert.hpp"
#include "py/graph_object.hpp"
#include "py/pyutil.hpp"

namespace qov::py {

namespace {

const NameIndex& name_index(GraphState& state) {
  if (!state.names) state.names = std::make_unique<NameIndex>(build_name_index(*state.graph));
  return *state.names;
}

const AdjacencyIndex& adjacency_index(GraphState& state) {
  if (!state.adjacency) state.adjacency = std::make_unique<AdjacencyIndex>(build_adjacency_index(*state.graph));
  return *state.adjacency;
}

// The id a str names in this graph, or nothing. A str that cannot be UTF-8 (lone
// surrogates) names nothing: every stored name is valid text.
std::optional<CallableId> id_of_name(GraphState& state, PyObject* name) {
  std::string text;
  if (!utf8_of(name, text)) {
    PyErr_Clear();
    return std::nullopt;
  }
  const NameIndex& index = name_index(state);
  auto it = index.find(text);
  if (it == index.end()) return std::nullopt;
  return it->second;
}

// What `target` stands for: the id of a `Callable` (of this graph or another one of the
// same sources), the id a qualified name maps to, or nothing for an unknown name. False
// with ValueError pending for any other object.
bool resolve_target(GraphState& state, PyObject* target, std::optional<CallableId>& id) {
  std::uint64_t raw = 0;
  if (callable_object_id(target, raw)) {
    id = CallableId{raw};
    return true;
  }
  if (PyUnicode_Check(target)) {
    id = id_of_name(state, target);
    return true;
  }
  PyErr_SetString(PyExc_ValueError, "expected a Callable or a qualified name");
  return false;
}

// The neighbours once each, in the order their callables stand in the graph.
std::vector<CallableFields> neighbours_in_analysis_order(const Graph& graph, const std::vector<CallableId>& ids) {
  std::vector<CallableFields> out;
  for (std::size_t pos : neighbour_positions(graph, ids)) {
    out.push_back(copy_callable_record(graph.callables.at_position(pos).second));
  }
  return out;
}

PyObject* make_callable_list(std::vector<CallableFields> records) {
  PyRef list(PyList_New(static_cast<Py_ssize_t>(records.size())));
  if (!list) return nullptr;
  for (std::size_t i = 0; i < records.size(); ++i) {
    PyObject* obj = make_callable_object(std::move(records[i]));
    if (obj == nullptr) return nullptr;
    PyList_SetItem(list.get(), static_cast<Py_ssize_t>(i), obj);  // steals obj
  }
  return list.release();
}

enum class Direction { Callers, Callees };

PyObject* neighbours(PyObject* self, PyObject* args, PyObject* kwargs, Direction direction, const char* spec) {
  static const char* kwlist[] = {"target", nullptr};
  PyObject* target = nullptr;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, spec, const_cast<char**>(kwlist), &target)) return nullptr;
  return guarded([&]() -> PyObject* {
    GraphState& state = unbox<GraphState>(self);
    std::optional<CallableId> id;
    if (!resolve_target(state, target, id)) return nullptr;
    const AdjacencyIndex& adjacency = adjacency_index(state);
    if (!id) return PyList_New(0);
    const auto& map = direction == Direction::Callers ? adjacency.callers : adjacency.callees;
    auto it = map.find(*id);
    if (it == map.end()) return PyList_New(0);
    return make_callable_list(neighbours_in_analysis_order(*state.graph, it->second));
  });
}

}  // namespace

PyObject* graph_callable(PyObject* self, PyObject* args, PyObject* kwargs) {
  static const char* kwlist[] = {"qualified_name", nullptr};
  PyObject* name = nullptr;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "O:callable", const_cast<char**>(kwlist), &name)) return nullptr;
  if (!PyUnicode_Check(name)) {
    const std::string got = type_name_of(name);
    PyErr_Format(PyExc_TypeError, "qualified_name must be a str, not %s", got.c_str());
    return nullptr;
  }
  return guarded([&]() -> PyObject* {
    GraphState& state = unbox<GraphState>(self);
    const std::optional<CallableId> id = id_of_name(state, name);
    const Graph& g = *state.graph;
    const std::optional<std::size_t> pos = id ? g.callables.position(*id) : std::nullopt;
    if (!pos) Py_RETURN_NONE;
    return make_callable_object(copy_callable_record(g.callables.at_position(*pos).second));
  });
}

PyObject* graph_callers_of(PyObject* self, PyObject* args, PyObject* kwargs) {
  return neighbours(self, args, kwargs, Direction::Callers, "O:callers_of");
}

PyObject* graph_callees_of(PyObject* self, PyObject* args, PyObject* kwargs) {
  return neighbours(self, args, kwargs, Direction::Callees, "O:callees_of");
}

}  // namespace qov::py
