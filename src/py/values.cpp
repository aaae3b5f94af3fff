/*
 * Exposes C++ records to Python as five read-only classes. A `make_*` function fetches its class,
 * which the first call creates from a static spec, and boxes the record in a new instance; an
 * attribute read unboxes the record and converts one field with the `to_py` overload for its type.
 * Roll-up data and file paths have getters of their own, because they become objects of another
 * class. The class slots and the cached `pathlib.Path` are process-wide state, filled on first use
 * and not released. A null object result means that a Python error is pending.
 */
#include "py/values.hpp"

#include "core/decimal_text.hpp"
#include "core/enums.hpp"
#include "format/render.hpp"
#include "py/pyutil.hpp"

namespace qov::py {

namespace {

using RollupFields = RollupMeta;

// --- Python values of the stored fields: a new object on every read ---

PyObject* to_py(std::uint64_t v) { return PyLong_FromUnsignedLongLong(v); }
PyObject* to_py(std::uint32_t v) { return PyLong_FromUnsignedLong(v); }
// The exact overload makes flags read as `True` or `False`; without it a bool would convert
// equally well to the integer and floating-point overloads and the call would not compile.
PyObject* to_py(bool v) { return PyBool_FromLong(v ? 1 : 0); }
PyObject* to_py(double v) { return PyFloat_FromDouble(v); }
PyObject* to_py(const std::string& v) { return text_to_py(v); }
PyObject* to_py(std::string_view v) { return text_to_py(v); }
// Absent and empty stay distinct: no value reads as `None`, a present empty text as `""`.
PyObject* to_py(const std::optional<std::string_view>& v) {
  if (!v) Py_RETURN_NONE;
  return text_to_py(*v);
}
PyObject* to_py(const std::vector<std::string>& v) {
  // The list starts with null items, so it must not reach Python code until the loop has filled
  // it. An early return lets `PyRef` free the partly filled list with the items stored so far. An
  // empty vector gives `[]`.
  PyRef list(PyList_New(static_cast<Py_ssize_t>(v.size())));
  if (!list) return nullptr;
  for (std::size_t i = 0; i < v.size(); ++i) {
    PyObject* item = text_to_py(v[i]);
    if (item == nullptr) return nullptr;
    // The index is below the size the list was made with and nobody else holds the list yet, so
    // the result needs no check.
    PyList_SetItem(list.get(), static_cast<Py_ssize_t>(i), item);  // steals item
  }
  return list.release();
}

// One getter is instantiated per field: `get<EdgeFields, &EdgeFields::src>` unboxes an
// `EdgeFields` and picks `to_py` by the type of `src`. `Rec` must be the type the class really
// boxes, because `unbox` casts without a check. New `to_py` overloads for built-in or standard
// types must stand above this template, or its lookup does not find them.
template <class Rec, auto Member>
PyObject* get(PyObject* self, void*) {
  return guarded([&]() -> PyObject* { return to_py(unbox<Rec>(self).*Member); });
}

// --- class descriptions ---

PyObject* g_callable = nullptr;
PyObject* g_edge = nullptr;
PyObject* g_file = nullptr;
PyObject* g_metrics = nullptr;
PyObject* g_rollup_info = nullptr;
PyObject* g_path_class = nullptr;  // pathlib.Path, kept once imported

// Python code can neither change attributes on these classes nor, as `Py_TPFLAGS_BASETYPE` is
// absent, subclass them. Without `Py_TPFLAGS_HAVE_GC` the cycle collector does not track
// instances, so a boxed record must not hold Python references that could form a cycle.
constexpr unsigned kValueClassFlags = Py_TPFLAGS_DEFAULT | Py_TPFLAGS_IMMUTABLETYPE;

PyObject* repr_text(const std::string& text) { return text_to_py(text); }

// RollupInfo

PyObject* rollup_info_repr(PyObject* self) {
  return guarded([&]() -> PyObject* {
    const auto& r = unbox<RollupFields>(self);
    return repr_text("RollupInfo(level=" + debug_quoted(r.level) + ", members=" + std::to_string(r.members) +
                     ", files=" + std::to_string(r.files) + ")");
  });
}

// The null setter in each row makes the attribute read-only, and the all-null row ends the table.
// The class keeps pointers into this array, so it needs static storage.
PyGetSetDef rollup_info_getset[] = {
    {"level", get<RollupFields, &RollupFields::level>, nullptr, "`\"file\"`, `\"module\"`, `\"dir:2\"`, ...",
     nullptr},
    {"members", get<RollupFields, &RollupFields::members>, nullptr, "Callables folded into this node.", nullptr},
    {"files", get<RollupFields, &RollupFields::files>, nullptr, "Distinct source files they came from.", nullptr},
    {"languages", get<RollupFields, &RollupFields::languages>, nullptr, nullptr, nullptr},
    {"internal_calls", get<RollupFields, &RollupFields::internal_calls>, nullptr,
     "Calls between two members, dropped rather than drawn as a\nself-loop.", nullptr},
    {"unreferenced_members", get<RollupFields, &RollupFields::unreferenced_members>, nullptr, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// `refuse_new` also protects the destructor: an instance made through the inherited `object`
// constructor would hold a record that was never constructed, and `dealloc_boxed` would still
// destroy it. The type given to `dealloc_boxed` must match the one in the spec's size and in the
// getters.
PyType_Slot rollup_info_slots[] = {
    {Py_tp_doc, const_cast<char*>("What a rolled-up group node stands for. See `Callable.rollup`.")},
    {Py_tp_new, reinterpret_cast<void*>(refuse_new)},
    {Py_tp_dealloc, reinterpret_cast<void*>(dealloc_boxed<RollupFields>)},
    {Py_tp_repr, reinterpret_cast<void*>(rollup_info_repr)},
    {Py_tp_getset, rollup_info_getset},
    {0, nullptr},
};

// The name splits at its last dot into `__module__` "qov" and `__name__` "RollupInfo", which
// `refuse_new` reads back for its message. The size covers the object header plus the C++ record,
// so the allocation has room for the value that `box_new` constructs in place.
PyType_Spec rollup_info_spec = {"qov.RollupInfo", static_cast<int>(sizeof(Boxed<RollupFields>)), 0,
                                kValueClassFlags, rollup_info_slots};

// Callable

PyObject* callable_rollup(PyObject* self, void*) {
  return guarded([&]() -> PyObject* {
    const auto& c = unbox<CallableFields>(self);
    // A node without roll-up data gives `None` and does not cause the `RollupInfo` class to be
    // created.
    if (!c.rollup) Py_RETURN_NONE;
    PyTypeObject* cls = rollup_info_class();
    if (cls == nullptr) return nullptr;
    // The copy lets the result outlive this callable. Each read builds another object, so
    // `c.rollup is c.rollup` is false for a rolled-up node. Copying may throw before `box_new` is
    // entered, which the surrounding `guarded` handles.
    return box_new(cls, RollupFields(*c.rollup));
  });
}

// The two line numbers are joined into one range: a start of 10 and an end of 14 print as
// `lines=10-14`, and a one-line callable at 10 as `lines=10-10`.
PyObject* callable_repr(PyObject* self) {
  return guarded([&]() -> PyObject* {
    const auto& c = unbox<CallableFields>(self);
    return repr_text("Callable(id=" + std::to_string(c.id) + ", qualified_name=" + debug_quoted(c.qualified_name) +
                     ", language=" + debug_quoted(c.language) + ", lines=" + std::to_string(c.start_line) + "-" +
                     std::to_string(c.end_line) + ")");
  });
}

// Rows that use `get` need only a matching `to_py` overload; `rollup` has its own getter since its
// record must be boxed in a second class.
PyGetSetDef callable_getset[] = {
    {"id", get<CallableFields, &CallableFields::id>, nullptr, nullptr, nullptr},
    {"qualified_name", get<CallableFields, &CallableFields::qualified_name>, nullptr, nullptr, nullptr},
    {"simple_name", get<CallableFields, &CallableFields::simple_name>, nullptr, nullptr, nullptr},
    {"kind", get<CallableFields, &CallableFields::kind>, nullptr, nullptr, nullptr},
    {"language", get<CallableFields, &CallableFields::language>, nullptr, nullptr, nullptr},
    {"file", get<CallableFields, &CallableFields::file>, nullptr, nullptr, nullptr},
    {"start_line", get<CallableFields, &CallableFields::start_line>, nullptr, nullptr, nullptr},
    {"end_line", get<CallableFields, &CallableFields::end_line>, nullptr, nullptr, nullptr},
    {"signature_hint", get<CallableFields, &CallableFields::signature_hint>, nullptr, nullptr, nullptr},
    {"visibility", get<CallableFields, &CallableFields::visibility>, nullptr, nullptr, nullptr},
    {"attributes", get<CallableFields, &CallableFields::attributes>, nullptr, nullptr, nullptr},
    {"synthetic", get<CallableFields, &CallableFields::synthetic>, nullptr,
     "True for nodes qov minted rather than found in source: framework\nentries, external/stdlib exit nodes, "
     "derives.",
     nullptr},
    {"unreferenced", get<CallableFields, &CallableFields::unreferenced>, nullptr,
     "Confidence band if qov found no caller, else `None`.\n\nBEST EFFORT: a hypothesis, not a proof. It means qov "
     "could not find\na caller, which is not the same as there being none.",
     nullptr},
    {"rollup", callable_rollup, nullptr,
     "What this node stands for when the graph was rolled up (a `RollupInfo`),\nelse `None`.", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

PyType_Slot callable_slots[] = {
    {Py_tp_doc, const_cast<char*>("A callable — function, method, closure, or a synthesized entry/exit\nnode.")},
    {Py_tp_new, reinterpret_cast<void*>(refuse_new)},
    {Py_tp_dealloc, reinterpret_cast<void*>(dealloc_boxed<CallableFields>)},
    {Py_tp_repr, reinterpret_cast<void*>(callable_repr)},
    {Py_tp_getset, callable_getset},
    {0, nullptr},
};

PyType_Spec callable_spec = {"qov.Callable", static_cast<int>(sizeof(Boxed<CallableFields>)), 0, kValueClassFlags,
                             callable_slots};

// Edge

PyObject* edge_repr(PyObject* self) {
  // The text leaves out `site_byte` and `weight`, so edges that differ only there print alike; do
  // not use it to tell edges apart.
  return guarded([&]() -> PyObject* {
    const auto& e = unbox<EdgeFields>(self);
    return repr_text("Edge(src=" + std::to_string(e.src) + ", dst=" + std::to_string(e.dst) +
                     ", via=" + debug_quoted(e.via) + ", confidence=" + debug_quoted(e.confidence) +
                     ", line=" + std::to_string(e.site_line) + ")");
  });
}

PyGetSetDef edge_getset[] = {
    {"src", get<EdgeFields, &EdgeFields::src>, nullptr, nullptr, nullptr},
    {"dst", get<EdgeFields, &EdgeFields::dst>, nullptr, nullptr, nullptr},
    {"site_line", get<EdgeFields, &EdgeFields::site_line>, nullptr, nullptr, nullptr},
    {"site_byte", get<EdgeFields, &EdgeFields::site_byte>, nullptr, nullptr, nullptr},
    {"confidence", get<EdgeFields, &EdgeFields::confidence>, nullptr, "`\"high\"`, `\"medium\"` or `\"low\"`.",
     nullptr},
    {"via", get<EdgeFields, &EdgeFields::via>, nullptr,
     "How the edge was established — `\"direct\"`, `\"dynamic\"`,\n`\"reference\"`, `\"external\"`, `\"stdlib\"`, "
     "`\"ffi\"`, `\"descriptor\"`,\n`\"framework_entry\"`. Filter on this to keep only edges you trust.",
     nullptr},
    {"weight", get<EdgeFields, &EdgeFields::weight>, nullptr,
     "How many call sites this edge stands for. Always `1` unless the\ngraph was rolled up, where one "
     "group-to-group edge folds many.",
     nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

PyType_Slot edge_slots[] = {
    {Py_tp_doc, const_cast<char*>("A call edge between two callables.")},
    {Py_tp_new, reinterpret_cast<void*>(refuse_new)},
    {Py_tp_dealloc, reinterpret_cast<void*>(dealloc_boxed<EdgeFields>)},
    {Py_tp_repr, reinterpret_cast<void*>(edge_repr)},
    {Py_tp_getset, edge_getset},
    {0, nullptr},
};

PyType_Spec edge_spec = {"qov.Edge", static_cast<int>(sizeof(Boxed<EdgeFields>)), 0, kValueClassFlags, edge_slots};

// File

PyObject* file_path(PyObject* self, void*) {
  return guarded([&]() -> PyObject* {
    // `pathlib` is imported at the first read of a path rather than at class creation. If the
    // import or the lookup fails, the cache stays null and the next read tries again.
    if (g_path_class == nullptr) {
      PyRef pathlib(PyImport_ImportModule("pathlib"));
      if (!pathlib) return nullptr;
      PyObject* path_class = PyObject_GetAttrString(pathlib.get(), "Path");
      if (path_class == nullptr) return nullptr;
      // The import can run Python code and let another thread fill the cache meanwhile, so it is
      // tested again. The loser drops its own reference; overwriting the cache would leak the one
      // already stored.
      if (g_path_class == nullptr) {
        g_path_class = path_class;  // kept for the life of the process
      } else {
        Py_DECREF(path_class);
      }
    }
    const std::string& bytes = unbox<FileFields>(self).path;
    // Undecodable bytes become surrogate escapes, as the interpreter does for os names.
    PyRef text(PyUnicode_DecodeFSDefaultAndSize(bytes.data(), static_cast<Py_ssize_t>(bytes.size())));
    if (!text) return nullptr;
    // Calls `Path(text)`, with the null marking the end of the arguments. A failure inside the
    // call returns null with its error already pending.
    return PyObject_CallFunctionObjArgs(g_path_class, text.get(), nullptr);
  });
}

PyObject* file_repr(PyObject* self) {
  return guarded([&]() -> PyObject* {
    // Shows the path as quoted text instead of a `Path`, so printing a file needs no `pathlib`
    // import.
    const auto& f = unbox<FileFields>(self);
    return repr_text("File(id=" + std::to_string(f.id) + ", path=" + debug_quoted(f.path) +
                     ", language=" + debug_quoted(f.language) + ", lines=" + std::to_string(f.lines) + ")");
  });
}

// `path` bypasses `get` because the string overload of `to_py` replaces undecodable bytes with
// U+FFFD, and the result could then no longer open the file.
PyGetSetDef file_getset[] = {
    {"id", get<FileFields, &FileFields::id>, nullptr, nullptr, nullptr},
    {"path", file_path, nullptr, nullptr, nullptr},
    {"language", get<FileFields, &FileFields::language>, nullptr, nullptr, nullptr},
    {"detected_via", get<FileFields, &FileFields::detected_via>, nullptr,
     "How the language was decided: extension, shebang, or header.", nullptr},
    {"blake3", get<FileFields, &FileFields::blake3>, nullptr, nullptr, nullptr},
    {"size_bytes", get<FileFields, &FileFields::size_bytes>, nullptr, nullptr, nullptr},
    {"lines", get<FileFields, &FileFields::lines>, nullptr, nullptr, nullptr},
    {"parse_status", get<FileFields, &FileFields::parse_status>, nullptr,
     "`\"ok\"` or `\"error\"`. `\"error\"` means tree-sitter recovered from a\nsyntax error; the file still "
     "contributes what could be parsed.",
     nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

PyType_Slot file_slots[] = {
    {Py_tp_doc, const_cast<char*>("An analyzed source file.")},
    {Py_tp_new, reinterpret_cast<void*>(refuse_new)},
    {Py_tp_dealloc, reinterpret_cast<void*>(dealloc_boxed<FileFields>)},
    {Py_tp_repr, reinterpret_cast<void*>(file_repr)},
    {Py_tp_getset, file_getset},
    {0, nullptr},
};

PyType_Spec file_spec = {"qov.File", static_cast<int>(sizeof(Boxed<FileFields>)), 0, kValueClassFlags, file_slots};

// Metrics

PyObject* metrics_repr(PyObject* self) {
  // Prints four of the twelve fields. Only this text passes `wall_ms` through `one_decimal_text`;
  // the attribute returns the stored number.
  return guarded([&]() -> PyObject* {
    const auto& m = unbox<MetricsFields>(self);
    return repr_text("Metrics(files_analyzed=" + std::to_string(m.files_analyzed) +
                     ", callables=" + std::to_string(m.callables) + ", edges=" + std::to_string(m.edges) +
                     ", wall_ms=" + one_decimal_text(m.wall_ms) + ")");
  });
}

PyGetSetDef metrics_getset[] = {
    {"files_discovered", get<MetricsFields, &MetricsFields::files_discovered>, nullptr, nullptr, nullptr},
    {"files_analyzed", get<MetricsFields, &MetricsFields::files_analyzed>, nullptr, nullptr, nullptr},
    {"files_skipped", get<MetricsFields, &MetricsFields::files_skipped>, nullptr, nullptr, nullptr},
    {"files_errored", get<MetricsFields, &MetricsFields::files_errored>, nullptr, nullptr, nullptr},
    {"callables", get<MetricsFields, &MetricsFields::callables>, nullptr, nullptr, nullptr},
    {"edges", get<MetricsFields, &MetricsFields::edges>, nullptr, nullptr, nullptr},
    {"cross_file_edges", get<MetricsFields, &MetricsFields::cross_file_edges>, nullptr, nullptr, nullptr},
    {"unresolved_calls", get<MetricsFields, &MetricsFields::unresolved_calls>, nullptr, nullptr, nullptr},
    {"stdlib_calls", get<MetricsFields, &MetricsFields::stdlib_calls>, nullptr, nullptr, nullptr},
    {"external_calls", get<MetricsFields, &MetricsFields::external_calls>, nullptr, nullptr, nullptr},
    {"bytes_processed", get<MetricsFields, &MetricsFields::bytes_processed>, nullptr, nullptr, nullptr},
    {"wall_ms", get<MetricsFields, &MetricsFields::wall_ms>, nullptr, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

PyType_Slot metrics_slots[] = {
    {Py_tp_doc, const_cast<char*>("Run-level counters.\n\nThese describe the **whole analysis**, not the graph you got "
                                  "back, so\non a filtered run `callables` legitimately exceeds\n"
                                  "`len(graph.callables)`.")},
    {Py_tp_new, reinterpret_cast<void*>(refuse_new)},
    {Py_tp_dealloc, reinterpret_cast<void*>(dealloc_boxed<MetricsFields>)},
    {Py_tp_repr, reinterpret_cast<void*>(metrics_repr)},
    {Py_tp_getset, metrics_getset},
    {0, nullptr},
};

PyType_Spec metrics_spec = {"qov.Metrics", static_cast<int>(sizeof(Boxed<MetricsFields>)), 0, kValueClassFlags,
                            metrics_slots};

}  // namespace

// Slot, spec and name belong together in these calls. Pairing a slot with another class's spec
// would hand out instances whose size and destructor do not fit the record boxed in them.
PyTypeObject* callable_class() { return class_once(g_callable, callable_spec, "Callable"); }
PyTypeObject* edge_class() { return class_once(g_edge, edge_spec, "Edge"); }
PyTypeObject* file_class() { return class_once(g_file, file_spec, "File"); }
PyTypeObject* metrics_class() { return class_once(g_metrics, metrics_spec, "Metrics"); }
PyTypeObject* rollup_info_class() { return class_once(g_rollup_info, rollup_info_spec, "RollupInfo"); }

// Takes the record by value so that a caller can move it in; it is then moved on into the box.
// When the class cannot be created, the record is simply destroyed with the parameter.
PyObject* make_callable_object(CallableFields fields) {
  PyTypeObject* cls = callable_class();
  if (cls == nullptr) return nullptr;
  return box_new(cls, std::move(fields));
}

PyObject* make_edge_object(const CallEdge& edge) {
  PyTypeObject* cls = edge_class();
  if (cls == nullptr) return nullptr;
  return box_new(cls, copy_edge_record(edge));
}

PyObject* make_file_object(const FileRecord& file) {
  PyTypeObject* cls = file_class();
  if (cls == nullptr) return nullptr;
  // The record is copied while the arguments are evaluated, before the try block inside `box_new`
  // begins, so `guarded` is what turns a failed copy into a Python error.
  return guarded([&]() -> PyObject* { return box_new(cls, copy_file_record(file)); });
}

PyObject* make_metrics_object(const MetricsFields& fields) {
  PyTypeObject* cls = metrics_class();
  if (cls == nullptr) return nullptr;
  return box_new(cls, MetricsFields(fields));
}

bool callable_object_id(PyObject* obj, std::uint64_t& id) {
  // While the slot is null no `Callable` can exist, so the answer is false without creating the
  // class. The type test must precede `unbox`, which would read any object's memory as a callable
  // record. On false, `id` is left untouched and no error is set, so raising one is up to the
  // caller.
  if (g_callable == nullptr || !PyObject_TypeCheck(obj, reinterpret_cast<PyTypeObject*>(g_callable))) return false;
  id = unbox<CallableFields>(obj).id;
  return true;
}

}  // namespace qov::py
