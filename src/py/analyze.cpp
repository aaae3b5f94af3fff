/*
 * Turns one Python call into one analysis run and its result into a graph object. Arguments are
 * first bound as raw Python objects, then converted to C++ values, then checked as enumerated or
 * parsed text, and each stage stops at its first failure with a Python exception pending. Only
 * then does the run start with the interpreter lock released, so everything it needs must already
 * be in C++ form. After the lock is back, a pending signal exception, an analysis error or the
 * finished graph decides what the caller gets. A second entry point lists the plugin ids, the same
 * set that `lang` entries are checked against.
 */
#include "py/analyze.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "driver/host.hpp"
#include "driver/options.hpp"
#include "format/render.hpp"
#include "format/rollup_level.hpp"
#include "lang/plugins.hpp"
#include "py/convert.hpp"
#include "py/error.hpp"
#include "py/graph_object.hpp"
#include "py/notices.hpp"
#include "py/pyutil.hpp"

namespace qov::py {

namespace {

// The options as bound, before conversion: null for an option not given.
struct RawOptions {
  // The one required argument. It is converted by `convert_paths`, apart from the options that
  // `convert_options` handles. Like the other fields here it is a borrowed reference, so it must
  // not be released.
  PyObject* paths = nullptr;
  PyObject* filter = nullptr;
  PyObject* hops = nullptr;
  PyObject* max_paths = nullptr;
  PyObject* fanout_cap = nullptr;
  PyObject* report_unreferenced = nullptr;
  PyObject* exclude_partial = nullptr;
  PyObject* exclude_glob = nullptr;
  PyObject* exclude_regex = nullptr;
  PyObject* lang = nullptr;
  PyObject* jobs = nullptr;
  PyObject* ignore_file = nullptr;
  PyObject* skip_minified = nullptr;
  PyObject* include_external = nullptr;
  PyObject* include_stdlib = nullptr;
  PyObject* dynamic_dispatch = nullptr;
  PyObject* reference_edges = nullptr;
  PyObject* entry_nodes = nullptr;
  PyObject* include_tests = nullptr;
  PyObject* dead_code = nullptr;
  PyObject* dead_code_confidence = nullptr;
  PyObject* ignore_names = nullptr;
  PyObject* ignore_attributes = nullptr;
  PyObject* roots = nullptr;
  PyObject* since = nullptr;
  PyObject* rollup = nullptr;
  PyObject* rollup_by = nullptr;
  PyObject* rollup_format = nullptr;
  PyObject* node_ids = nullptr;
  PyObject* locations = nullptr;
  PyObject* from_graph = nullptr;
};

// The options converted to C++ values; the enumerated and parsed ones still as text.
struct ConvertedOptions {
  AnalysisOptions options;
  // Kept in the positive sense Python callers use; `check_options` stores its inverse in the run's
  // options.
  bool entry_nodes = true;
  // This default passes through the same check in `check_options` as a given value, so it must
  // stay one of the accepted words.
  std::string dead_code_confidence = "high";
  // Without a value, `check_options` leaves the matching field of `options` at its own default.
  std::optional<std::string> rollup;
  std::optional<std::string> rollup_by;
  std::string rollup_format = "mermaid";
  std::optional<std::string> node_ids;
};

// Passes `ok` through, so it can wrap a conversion inside a condition. On false an exception must
// already be pending, because the note is attached to that exception.
bool note_on_failure(bool ok, const char* name) {
  if (!ok) add_processing_note(name);
  return ok;
}

// An option given (non-null) goes through `convert`; one not given keeps its default.
template <class Convert>
bool option(PyObject* obj, const char* name, Convert convert) {
  // Null means not given, which differs from an explicit None: None still reaches `convert`.
  // Lists, paths and optional texts take it as empty, while integers, flags and plain texts refuse
  // it, so `jobs=None` is a TypeError although leaving out `jobs` is fine.
  if (obj == nullptr) return true;
  return note_on_failure(convert(obj, name), name);
}

// Writes straight into `out`, so after a false return `out` may be partly filled and must not be
// used.
bool convert_options(const RawOptions& raw, ConvertedOptions& out) {
  AnalysisOptions& o = out.options;
  // Each helper binds one target field and returns a converter with the signature `option`
  // expects. Capturing the reference parameter by reference refers to the field itself, so the
  // converter stays valid after the helper returns, as long as `out` lives.
  const auto list = [](std::vector<std::string>& field) {
    return [&field](PyObject* obj, const char* name) { return convert_string_list(obj, name, field); };
  };
  // Only the True and False objects pass; truthy values such as 1 are refused.
  const auto flag = [](bool& field) {
    return [&field](PyObject* obj, const char* name) { return convert_bool(obj, name, field); };
  };
  // Paths are stored as file-system bytes, whereas the text converters below store UTF-8, so the
  // two are not interchangeable for names outside ASCII.
  const auto path = [](std::optional<std::string>& field) {
    return [&field](PyObject* obj, const char* name) { return convert_path(obj, name, field); };
  };
  const auto optional_text = [](std::optional<std::string>& field) {
    return [&field](PyObject* obj, const char* name) { return convert_optional_str(obj, name, field); };
  };
  const auto text = [](std::string& field) {
    return [&field](PyObject* obj, const char* name) { return convert_str(obj, name, field); };
  };
  // The chain short-circuits, so its order decides which of several bad options is reported, and a
  // second exception is never raised over a pending one. The integer widths differ: `hops` is
  // signed and accepts -1, while `max_paths=-1` or `max_paths=4294967296` gives an OverflowError.
  return option(raw.filter, "filter", list(o.filter)) &&
         option(raw.hops, "hops", [&](PyObject* obj, const char* n) { return convert_i32(obj, n, o.hops); }) &&
         option(raw.max_paths, "max_paths",
                [&](PyObject* obj, const char* n) { return convert_u32(obj, n, o.max_paths); }) &&
         option(raw.fanout_cap, "fanout_cap",
                [&](PyObject* obj, const char* n) { return convert_u32(obj, n, o.fanout_cap); }) &&
         option(raw.report_unreferenced, "report_unreferenced", flag(o.report_unreferenced)) &&
         option(raw.exclude_partial, "exclude_partial", list(o.exclude_partial)) &&
         option(raw.exclude_glob, "exclude_glob", list(o.exclude_glob)) &&
         option(raw.exclude_regex, "exclude_regex", list(o.exclude_regex)) &&
         option(raw.lang, "lang", list(o.lang)) &&
         option(raw.jobs, "jobs", [&](PyObject* obj, const char* n) { return convert_u64(obj, n, o.jobs); }) &&
         option(raw.ignore_file, "ignore_file", path(o.ignore_file)) &&
         option(raw.skip_minified, "skip_minified", flag(o.skip_minified)) &&
         option(raw.include_external, "include_external", flag(o.include_external)) &&
         option(raw.include_stdlib, "include_stdlib", flag(o.include_stdlib)) &&
         option(raw.dynamic_dispatch, "dynamic_dispatch", flag(o.dynamic_dispatch)) &&
         option(raw.reference_edges, "reference_edges", flag(o.reference_edges)) &&
         option(raw.entry_nodes, "entry_nodes", flag(out.entry_nodes)) &&
         option(raw.include_tests, "include_tests", flag(o.include_tests)) &&
         option(raw.dead_code, "dead_code", flag(o.dead_code)) &&
         option(raw.dead_code_confidence, "dead_code_confidence", text(out.dead_code_confidence)) &&
         option(raw.ignore_names, "ignore_names", list(o.ignore_names)) &&
         option(raw.ignore_attributes, "ignore_attributes", list(o.ignore_attributes)) &&
         option(raw.roots, "roots", path(o.roots)) && option(raw.since, "since", optional_text(o.since)) &&
         option(raw.rollup, "rollup", optional_text(out.rollup)) &&
         option(raw.rollup_by, "rollup_by", optional_text(out.rollup_by)) &&
         option(raw.rollup_format, "rollup_format", text(out.rollup_format)) &&
         option(raw.node_ids, "node_ids", optional_text(out.node_ids)) &&
         option(raw.locations, "locations", flag(o.locations)) &&
         option(raw.from_graph, "from_graph", path(o.from_graph));
}

// Always returns false, so a check can raise and fail in one return statement.
bool raise_value_error(const std::string& message) {
  PyRef text(text_to_py(message));
  if (text) PyErr_SetObject(PyExc_ValueError, text.get());
  return false;
}

// Every `lang` entry must be a language id as `languages()` lists it: an unknown or
// misspelt one (`"nope"`, `"PYTHON"`) would filter out every file of every language it
// does not name and leave an empty graph, reported as a success.
bool check_languages(const std::vector<std::string>& lang) {
  // Both `lang=None` and an empty list arrive here empty, and there is nothing to check.
  if (lang.empty()) return true;
  const std::vector<std::string_view> ids = list_plugin_ids();
  for (const std::string& wanted : lang) {
    // The match is exact, including case; the first entry that fails it ends the check below.
    if (std::find(ids.begin(), ids.end(), wanted) != ids.end()) continue;
    std::string message = "lang must hold language ids that languages() lists, such as 'python' or 'rust', got " +
                          debug_quoted(wanted);
    for (const std::string_view id : ids) {
      // The sizes are compared first because this form of `std::equal` takes no end for the second
      // range and would read past a shorter `wanted`. Only ASCII capitals of the wanted text are
      // lowered, independent of locale: "PYTHON" matches "python" and earns the hint, while
      // "pyton" has another length and gets none.
      if (id.size() == wanted.size() && std::equal(id.begin(), id.end(), wanted.begin(), [](char a, char b) {
            return a == (b >= 'A' && b <= 'Z' ? static_cast<char>(b - 'A' + 'a') : b);
          })) {
        message += " (did you mean '" + std::string(id) + "'?)";
      }
    }
    return raise_value_error(message);
  }
  return true;
}

// Checks and parses the enumerated options in their fixed order; the first refusal raises
// ValueError and the later ones are not looked at.
bool check_options(ConvertedOptions& c) {
  AnalysisOptions& o = c.options;
  const std::string& confidence = c.dead_code_confidence;
  // The comparison is case-sensitive, so "High" falls through to the refusal.
  if (confidence == "high") {
    o.dead_code_confidence = Confidence::High;
  } else if (confidence == "medium") {
    o.dead_code_confidence = Confidence::Medium;
  } else if (confidence == "low") {
    o.dead_code_confidence = Confidence::Low;
  } else {
    return raise_value_error("dead_code_confidence must be 'high', 'medium' or 'low', got " + debug_quoted(confidence));
  }
  if (c.rollup) {
    // The parsers return a variant whose string alternative is the refusal message, used unchanged
    // as the ValueError text. It has to be tested first, since `std::get` on the other alternative
    // would throw.
    auto parsed = parse_rollup_budget(*c.rollup);
    if (auto* refusal = std::get_if<std::string>(&parsed)) return raise_value_error(*refusal);
    o.rollup = std::get<std::uint64_t>(parsed);
  }
  if (c.rollup_by) {
    auto parsed = parse_rollup_level(*c.rollup_by);
    if (auto* refusal = std::get_if<std::string>(&parsed)) return raise_value_error(*refusal);
    o.rollup_by = std::get<RollupLevel>(parsed);
  }
  // Runs even when no rollup was asked for, so a misspelt format is refused on its own.
  if (auto format = output_format_from_text(c.rollup_format)) {
    o.rollup_format = *format;
  } else {
    return raise_value_error("rollup_format must be 'mermaid', 'json', 'dot' or 'graphml', got " +
                             debug_quoted(c.rollup_format));
  }
  if (c.node_ids) {
    auto parsed = parse_node_id_scheme(*c.node_ids);
    if (auto* refusal = std::get_if<std::string>(&parsed)) return raise_value_error(*refusal);
    o.node_ids = std::get<NodeIdScheme>(parsed);
  }
  if (!check_languages(o.lang)) return false;
  // Reached only when every check has passed: `entry_nodes=False` becomes `no_entry_nodes = true`.
  o.no_entry_nodes = !c.entry_nodes;
  return true;
}

// Consumes the result. Only its graph is moved out, so the metrics and counts read afterwards are
// still intact. The graph becomes shared and const, so holders of the state can share it without
// copying but cannot change it through this pointer.
GraphState graph_state_from(AnalysisResult&& result) {
  GraphState state;
  state.notices = notice_lines(result.notices);
  state.graph = std::make_shared<const Graph>(std::move(result.graph));
  state.counters = copy_metrics_record(result.metrics, result.cross_file_edges);
  state.jobs = result.jobs;
  return state;
}

PyObject* analyze(PyObject*, PyObject* args, PyObject* kwargs) {
  // The names, the format string, the address list below and the fields of `RawOptions` must agree
  // in number and order. A swapped pair would bind one option's value to another without an error;
  // the final null ends the list.
  static const char* kwlist[] = {
      "paths", "filter", "hops", "max_paths", "fanout_cap", "report_unreferenced", "exclude_partial",
      "exclude_glob", "exclude_regex", "lang", "jobs", "ignore_file", "skip_minified", "include_external",
      "include_stdlib", "dynamic_dispatch", "reference_edges", "entry_nodes", "include_tests", "dead_code",
      "dead_code_confidence", "ignore_names", "ignore_attributes", "roots", "since", "rollup", "rollup_by",
      "rollup_format", "node_ids", "locations", "from_graph", nullptr};
  RawOptions raw;
  // "O" stores a borrowed reference without checking its type, which leaves type errors to the
  // converters. What follows "|" is optional and what follows "$" is keyword-only; fields of
  // options not given are left untouched, hence null.
  if (!PyArg_ParseTupleAndKeywords(
          args, kwargs, "O|$OOOOOOOOOOOOOOOOOOOOOOOOOOOOOO:analyze", const_cast<char**>(kwlist), &raw.paths,
          &raw.filter, &raw.hops, &raw.max_paths, &raw.fanout_cap, &raw.report_unreferenced, &raw.exclude_partial,
          &raw.exclude_glob, &raw.exclude_regex, &raw.lang, &raw.jobs, &raw.ignore_file, &raw.skip_minified,
          &raw.include_external, &raw.include_stdlib, &raw.dynamic_dispatch, &raw.reference_edges, &raw.entry_nodes,
          &raw.include_tests, &raw.dead_code, &raw.dead_code_confidence, &raw.ignore_names, &raw.ignore_attributes,
          &raw.roots, &raw.since, &raw.rollup, &raw.rollup_by, &raw.rollup_format, &raw.node_ids, &raw.locations,
          &raw.from_graph)) {
    return nullptr;
  }
  return guarded([&]() -> PyObject* {
    ConvertedOptions converted;
    // The order fixes which error wins: option types first, then paths, then option values.
    // `analyze(5, jobs="x")` therefore complains about `jobs`, not about the paths.
    if (!convert_options(raw, converted)) return nullptr;
    if (!convert_paths(raw.paths, converted.options.paths)) return nullptr;
    if (!check_options(converted)) return nullptr;

    // Declared outside the unlocked block and filled inside it, so the outcome is read only once
    // the lock is held again.
    std::optional<Result<AnalysisResult>> outcome;
    bool signalled = false;
    {
      // The whole run happens without the lock: nothing in it touches Python objects, and
      // other Python threads (other analyses included) keep running. While it waits, this
      // thread takes the lock back now and then to let the interpreter run its signal
      // handlers: one that raises (Ctrl-C's KeyboardInterrupt) stops the run.
      GilRelease unlocked;
      const auto should_stop = [&] {
        // The lock must be held for the signal check, because handlers are Python code; it is
        // given up again when this scope ends. The interpreter runs handlers only on its main
        // thread, so on other threads the check finds nothing and the run continues.
        const GilRelease::Held held(unlocked);
        signalled = PyErr_CheckSignals() != 0;
        return signalled;
      };
      outcome.emplace(spawn_analysis_host(converted.options, should_stop));
    }
    // Tested before the outcome, because an error made from the stopped run would otherwise
    // replace the exception the handler raised.
    if (signalled) return nullptr;  // the handler's exception is set
    if (!outcome->ok()) return analysis_error_to_exception(outcome->error());
    return make_graph_object(graph_state_from(std::move(*outcome).value()));
  });
}

// Returns a new list on each call, so a caller may change it without affecting later calls.
PyObject* languages(PyObject*, PyObject*) {
  return guarded([]() -> PyObject* {
    std::vector<std::string_view> ids = list_plugin_ids();
    std::sort(ids.begin(), ids.end());  // byte order: char_traits<char> compares as unsigned
    PyRef list(PyList_New(static_cast<Py_ssize_t>(ids.size())));
    if (!list) return nullptr;
    for (std::size_t i = 0; i < ids.size(); ++i) {
      PyObject* id = text_to_py(ids[i]);
      // The half-filled list is freed by its holder; slots not yet set are null, which list
      // deallocation accepts.
      if (id == nullptr) return nullptr;
      PyList_SetItem(list.get(), static_cast<Py_ssize_t>(i), id);  // steals id
    }
    // Hands the only reference to the caller; returning `list.get()` would leave it pointing to a
    // freed list.
    return list.release();
  });
}

// The function takes three arguments where PyCFunction has two, and METH_KEYWORDS makes the
// interpreter call it with three; the cast through a plain function pointer keeps compilers from
// warning about the mismatch. The text before "--" is the signature that introspection shows. Its
// defaults are only text, so a changed default in the option structs must be repeated here.
PyMethodDef g_analyze_def = {
    "analyze", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(analyze)), METH_VARARGS | METH_KEYWORDS,
    "analyze(paths, *, filter=None, hops=..., max_paths=1000, fanout_cap=..., report_unreferenced=False, "
    "exclude_partial=None, exclude_glob=None, exclude_regex=None, lang=None, jobs=0, ignore_file=None, "
    "skip_minified=False, include_external=False, include_stdlib=False, dynamic_dispatch=False, "
    "reference_edges=False, entry_nodes=True, include_tests=False, dead_code=False, dead_code_confidence=\"high\", "
    "ignore_names=None, ignore_attributes=None, roots=None, since=None, rollup=None, rollup_by=None, "
    "rollup_format=\"mermaid\", node_ids=None, locations=False, from_graph=None)\n"
    "--\n"
    "\n"
    "Analyze one or more source trees and return the call graph.\n"
    "\n"
    "Mirrors the CLI flag-for-flag, with one rename: `entry_nodes=True`\n"
    "rather than `--no-entry-nodes`. Same default, no double negative.\n"
    "\n"
    "`rollup` and `rollup_by` take the same strings the CLI does\n"
    "(`rollup=\"100k\"`, `rollup_by=\"file\"`), and `rollup_format` names the\n"
    "renderer the budget is measured against — a graph is far larger as\n"
    "JSON than as mermaid, so a budget without a format is meaningless.\n"
    "\n"
    "`from_graph` replays a document written by an earlier `-t json` run\n"
    "instead of analyzing source. It takes no paths, so pass an empty list:\n"
    "`analyze([], from_graph=\"graph.json\", rollup_by=\"module\")`."};

// METH_NOARGS matches the plain two-argument form, so no cast is needed, and the interpreter
// itself refuses any arguments.
PyMethodDef g_languages_def = {
    "languages", languages, METH_NOARGS,
    "languages()\n--\n\nThe language ids qov can analyze, sorted. Read off the registry."};

}  // namespace

// Function objects keep a pointer to their definition instead of copying it, so the definitions
// have static storage and outlive them.
PyMethodDef* analyze_def() { return &g_analyze_def; }
PyMethodDef* languages_def() { return &g_languages_def; }

}  // namespace qov::py
