/*
 * Defines the Python type `qov.Graph` on top of a boxed `GraphState`: its attributes, its
 * renderers and the tables that bind them. Attribute reads go through `state_of`; callables, edges
 * and files are turned into Python tuples on first read and then kept in the state, while metrics,
 * notices and jobs are rebuilt on each read. The renderers convert their arguments first and then
 * meet in `render_text`, which works on the C++ graph alone and leaves those caches untouched.
 * `make_graph_object` is the way in from C++, since construction from Python is refused. The
 * tables near the end tie these functions, and the lookups declared in the header, to the type.
 */
#include "py/graph_object.hpp"

#include <optional>
#include <string>

#include "format/render.hpp"
#include "py/convert.hpp"
#include "py/error.hpp"
#include "py/pyutil.hpp"

namespace qov::py {

namespace {

// Null until `graph_class` first succeeds in creating the type; afterwards it is the process-wide
// class object that `graph_class` hands out as a borrowed pointer.
PyObject* g_graph = nullptr;

// The cast is unchecked. It holds because the interpreter verifies that `self` is an instance of
// the type before a getter, method or slot runs. The reference is valid only while `self` is
// alive.
GraphState& state_of(PyObject* self) { return unbox<GraphState>(self); }

// The cached tuple for one of `callables`, `edges`, `files`: built on first read in source
// order, then the same object on every read. A failed build leaves the cache empty.
template <class MakeItem>
PyObject* cached_tuple(PyObject*& cache, std::size_t count, MakeItem make_item) {
  // The cache keeps its own reference, so the caller must be given a separate one; otherwise the
  // caller's release would free the tuple still stored in the state.
  if (cache != nullptr) {
    Py_INCREF(cache);
    return cache;
  }
  // The tuple starts with null slots and stays local until it is full. If an item fails, `PyRef`
  // drops the partly filled tuple together with the items already placed in it, and the next read
  // starts again from nothing.
  PyRef tuple(PyTuple_New(static_cast<Py_ssize_t>(count)));
  if (!tuple) return nullptr;
  for (std::size_t i = 0; i < count; ++i) {
    PyObject* item = make_item(i);
    if (item == nullptr) return nullptr;
    PyTuple_SetItem(tuple.get(), static_cast<Py_ssize_t>(i), item);  // steals item
  }
  // Building objects can run Python code that reads the same attribute on another thread;
  // whichever tuple was stored first is the one every read returns.
  if (cache == nullptr) cache = tuple.release();
  // A fresh tuple moves into the cache with its single reference, and this raises the count to
  // two: one for the cache, one for the caller. When another thread stored its tuple first,
  // `cache` is that one and the local tuple is dropped on return.
  Py_INCREF(cache);
  return cache;
}

// Items are deep copies, so a `Callable` does not depend on the graph staying alive. The lookups
// build their own objects, so `callable(name)` returns a different object from the one in this
// tuple, even for the same callable.
PyObject* graph_get_callables(PyObject* self, void*) {
  return guarded([&]() -> PyObject* {
    GraphState& s = state_of(self);
    const Graph& g = *s.graph;
    return cached_tuple(s.callables_cache, g.callables.size(), [&](std::size_t i) {
      return make_callable_object(copy_callable_record(g.callables.at_position(i).second));
    });
  });
}

PyObject* graph_get_edges(PyObject* self, void*) {
  return guarded([&]() -> PyObject* {
    GraphState& s = state_of(self);
    const Graph& g = *s.graph;
    return cached_tuple(s.edges_cache, g.edges.size(), [&](std::size_t i) { return make_edge_object(g.edges[i]); });
  });
}

PyObject* graph_get_files(PyObject* self, void*) {
  return guarded([&]() -> PyObject* {
    GraphState& s = state_of(self);
    const Graph& g = *s.graph;
    return cached_tuple(s.files_cache, g.files.size(),
                        [&](std::size_t i) { return make_file_object(g.files.at_position(i).second); });
  });
}

PyObject* graph_get_metrics(PyObject* self, void*) { return make_metrics_object(state_of(self).counters); }

// Builds a new list per read, so a caller that edits the list changes neither the stored notices
// nor what a later read returns.
PyObject* graph_get_notices(PyObject* self, void*) {
  const auto& notices = state_of(self).notices;
  PyRef list(PyList_New(static_cast<Py_ssize_t>(notices.size())));
  if (!list) return nullptr;
  for (std::size_t i = 0; i < notices.size(); ++i) {
    PyObject* line = text_to_py(notices[i]);
    if (line == nullptr) return nullptr;
    PyList_SetItem(list.get(), static_cast<Py_ssize_t>(i), line);  // steals line
  }
  return list.release();
}

PyObject* graph_get_jobs(PyObject* self, void*) { return PyLong_FromUnsignedLongLong(state_of(self).jobs); }

// Python also uses the length for truth testing, as the type sets no boolean slot: a graph with no
// callables is false in an `if`, even when it holds files.
Py_ssize_t graph_length(PyObject* self) { return static_cast<Py_ssize_t>(state_of(self).graph->callables.size()); }

// The nouns are fixed plurals: 3 callables, 2 edges and 1 file give `<qov.Graph 3 callables, 2
// edges, 1 files>`. Counts come from the C++ graph, so printing fills no cache.
PyObject* graph_repr(PyObject* self) {
  const Graph& g = *state_of(self).graph;
  return PyUnicode_FromFormat("<qov.Graph %zu callables, %zu edges, %zu files>", g.callables.size(), g.edges.size(),
                              g.files.size());
}

// Renders the held graph with the interpreter lock released. The shared holder keeps the
// graph alive for the call whatever happens to the Python object meanwhile. Returns the
// text as a new `str`, or null with QovError pending when the writer refused the graph.
PyObject* render_text(PyObject* self, OutputFormat format, NodeIdScheme scheme, bool locations) {
  return guarded([&]() -> PyObject* {
    const std::shared_ptr<const Graph> graph = state_of(self).graph;
    // Starts empty so that the result can be built inside the unlocked scope below and still be
    // there after it ends.
    std::optional<Result<std::string>> rendered;
    {
      // Nothing in this scope may touch a Python object or a reference count. The closing brace
      // takes the lock back, which must happen before the error or the `str` is created.
      GilRelease unlocked;
      rendered.emplace(render_graph(*graph, format, scheme, locations));
    }
    if (!rendered->ok()) return analysis_error_to_exception(rendered->error());
    const std::string& text = rendered->value();
    // The bytes are decoded as strict UTF-8, so malformed text gives a pending UnicodeDecodeError
    // instead of a string. Passing the size keeps any zero byte inside the text from cutting it
    // short.
    return PyUnicode_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size()));
  });
}

// Parses the optional `locations` argument of a renderer.
bool locations_arg(PyObject* obj, bool& locations) {
  // A null `obj` means the argument was omitted and gives false. An explicit `None` is not the
  // same: it reaches `convert_bool`, which takes True or False only, and is refused.
  locations = false;
  return obj == nullptr || convert_bool(obj, "locations", locations);
}

PyObject* graph_to_mermaid(PyObject* self, PyObject* args, PyObject* kwargs) {
  static const char* kwlist[] = {"node_ids", "locations", nullptr};
  PyObject* node_ids = nullptr;
  PyObject* locations_obj = nullptr;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "|OO:to_mermaid", const_cast<char**>(kwlist), &node_ids,
                                   &locations_obj)) {
    return nullptr;
  }
  // `node_ids` is converted before `locations`, so when both have a wrong type the error names
  // `node_ids`. Omitting it or passing None leaves `scheme_text` empty and keeps the `Short`
  // scheme.
  std::optional<std::string> scheme_text;
  if (!convert_optional_str(node_ids, "node_ids", scheme_text)) return nullptr;
  bool locations = false;
  if (!locations_arg(locations_obj, locations)) return nullptr;
  NodeIdScheme scheme = NodeIdScheme::Short;
  if (scheme_text) {
    auto parsed = parse_node_id_scheme(*scheme_text);
    // The parser returns either a scheme or the text of its refusal, which becomes the ValueError
    // message. If that text cannot be turned into a `str`, the conversion's own error stays
    // pending instead.
    if (auto* refusal = std::get_if<std::string>(&parsed)) {
      PyRef message(text_to_py(*refusal));
      if (message) PyErr_SetObject(PyExc_ValueError, message.get());
      return nullptr;
    }
    scheme = std::get<NodeIdScheme>(parsed);
  }
  return render_text(self, OutputFormat::Mermaid, scheme, locations);
}

PyObject* graph_to_json(PyObject* self, PyObject*) { return render_text(self, OutputFormat::Json, NodeIdScheme::Hash, false); }

// `spec` carries the method name after its colon, so argument errors name `to_dot` or `to_graphml`
// although both share this parser. The part before it, `|O`, makes `locations` optional.
PyObject* render_with_locations(PyObject* self, PyObject* args, PyObject* kwargs, OutputFormat format,
                                const char* spec) {
  static const char* kwlist[] = {"locations", nullptr};
  PyObject* locations_obj = nullptr;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, spec, const_cast<char**>(kwlist), &locations_obj)) return nullptr;
  bool locations = false;
  if (!locations_arg(locations_obj, locations)) return nullptr;
  return render_text(self, format, NodeIdScheme::Hash, locations);
}

PyObject* graph_to_dot(PyObject* self, PyObject* args, PyObject* kwargs) {
  return render_with_locations(self, args, kwargs, OutputFormat::Dot, "|O:to_dot");
}

PyObject* graph_to_graphml(PyObject* self, PyObject* args, PyObject* kwargs) {
  return render_with_locations(self, args, kwargs, OutputFormat::Graphml, "|O:to_graphml");
}

// Renders with the same arguments as `to_json` and parses the result, so a refusal by the writer
// surfaces here as the same QovError. Nothing is cached: each call returns a new structure that
// the caller may modify freely.
PyObject* graph_to_dict(PyObject* self, PyObject*) {
  PyRef text(render_text(self, OutputFormat::Json, NodeIdScheme::Hash, false));
  if (!text) return nullptr;
  PyRef json(PyImport_ImportModule("json"));
  if (!json) return nullptr;
  PyRef loads(PyObject_GetAttrString(json.get(), "loads"));
  if (!loads) return nullptr;
  return PyObject_CallFunctionObjArgs(loads.get(), text.get(), nullptr);
}

// The null in third place is the setter, which makes all six attributes read-only: assigning to
// one raises AttributeError.
PyGetSetDef graph_getset[] = {
    {"callables", graph_get_callables, nullptr, "Every callable, in analysis order.", nullptr},
    {"edges", graph_get_edges, nullptr, "Every edge, in analysis order.", nullptr},
    {"files", graph_get_files, nullptr, "Every analyzed file.", nullptr},
    {"metrics", graph_get_metrics, nullptr, nullptr, nullptr},
    {"notices", graph_get_notices, nullptr,
     "The diagnostics the CLI would have written to stderr, in order,\nwithout their trailing newlines.", nullptr},
    {"jobs", graph_get_jobs, nullptr, "Worker threads the analysis actually ran on.", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// Functions that take keywords have three parameters, while `PyCFunction` has two, hence the cast
// through `void (*)()`. The flags must match the real signature, because the interpreter picks the
// calling form from them. The first line of each text, up to `--`, is read by Python as the
// signature shown by `help()` and `inspect`.
PyMethodDef graph_methods[] = {
    {"to_mermaid", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(graph_to_mermaid)),
     METH_VARARGS | METH_KEYWORDS,
     "to_mermaid($self, node_ids=None, locations=False)\n--\n\n"
     "Mermaid `flowchart`. The default, and what agents read.\n\n"
     "Nodes are numbered `N0`, `N1`, … — the same default the CLI\n"
     "applies, because a mermaid id repeats on every edge that touches\n"
     "its node and this output is usually paying for context-window\n"
     "tokens. Pass `node_ids=\"hash\"` for the content-derived base36 ids\n"
     "that `to_json()` carries, which is what you want if you are\n"
     "correlating the two or diffing diagrams across revisions.\n\n"
     "`locations=True` labels each arrow with the caller's file and\n"
     "every call's line (`src/lib.rs:42,88`). Off by default, so the\n"
     "string matches `qov -t mermaid` with no extra flag. A rolled-up\n"
     "arrow keeps its `Nx` count: it has no single site."},
    {"to_json", graph_to_json, METH_NOARGS,
     "to_json($self)\n--\n\nThe full graph as JSON — byte-identical to `qov -t json`."},
    {"to_dot", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(graph_to_dot)), METH_VARARGS | METH_KEYWORDS,
     "to_dot($self, locations=False)\n--\n\n"
     "Graphviz DOT.\n\n"
     "`locations=True` labels each edge with the caller's file and the\n"
     "line of every call, the same text `--locations` puts on `-t dot`."},
    {"to_graphml", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(graph_to_graphml)),
     METH_VARARGS | METH_KEYWORDS,
     "to_graphml($self, locations=False)\n--\n\n"
     "GraphML, for Gephi / yEd / networkx.\n\n"
     "`locations=True` adds `site_file` and `site_line` on each edge\n"
     "that is one call in a real source file."},
    {"to_dict", graph_to_dict, METH_NOARGS,
     "to_dict($self)\n--\n\n"
     "The graph as a plain `dict` — the escape hatch for anything the\n"
     "typed attributes omit. Goes through JSON rather than a hand-written\n"
     "converter so it cannot disagree with `to_json()`."},
    {"callable", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(graph_callable)),
     METH_VARARGS | METH_KEYWORDS,
     "callable($self, qualified_name)\n--\n\nThe callable with this exact qualified name, or `None`."},
    {"callers_of", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(graph_callers_of)),
     METH_VARARGS | METH_KEYWORDS,
     "callers_of($self, target)\n--\n\n"
     "Callables that call `target`, a qualified name or a `Callable`.\n\n"
     "`[]` for an unknown name — which is also what a real callable with\n"
     "no callers gives, so use `callable()` to tell them apart."},
    {"callees_of", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(graph_callees_of)),
     METH_VARARGS | METH_KEYWORDS,
     "callees_of($self, target)\n--\n\nCallables that `target` calls. Same conventions as `callers_of`."},
    {nullptr, nullptr, 0, nullptr},
};

PyType_Slot graph_slots[] = {
    {Py_tp_doc, const_cast<char*>("The result of an analysis.\n\nAttribute access materializes Python objects on "
                                  "first use and caches\nthem; the renderers materialize nothing.")},
    {Py_tp_new, reinterpret_cast<void*>(refuse_new)},
    {Py_tp_dealloc, reinterpret_cast<void*>(dealloc_boxed<GraphState>)},
    {Py_tp_repr, reinterpret_cast<void*>(graph_repr)},
    {Py_mp_length, reinterpret_cast<void*>(graph_length)},
    {Py_tp_getset, graph_getset},
    {Py_tp_methods, graph_methods},
    {0, nullptr},
};

// The instance size covers the object header and the boxed state together. Without the base-type
// flag Python code cannot subclass `Graph`, and the immutable flag stops it from setting
// attributes on the class.
PyType_Spec graph_spec = {"qov.Graph", static_cast<int>(sizeof(Boxed<GraphState>)), 0,
                          Py_TPFLAGS_DEFAULT | Py_TPFLAGS_IMMUTABLETYPE, graph_slots};

}  // namespace

PyTypeObject* graph_class() { return class_once(g_graph, graph_spec, "Graph"); }

// `state` is taken by value, so if the class cannot be created it is destroyed on return, which
// releases the graph and any cached tuples. The caller must not use what it moved in, whether the
// call succeeds or fails.
PyObject* make_graph_object(GraphState state) {
  PyTypeObject* cls = graph_class();
  if (cls == nullptr) return nullptr;
  return box_new(cls, std::move(state));
}

}  // namespace qov::py
