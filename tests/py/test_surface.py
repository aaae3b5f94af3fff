"""The import surface of _qov: names, classes, documentation and what callers may not do."""
import inspect

import pytest

import _qov

CLASSES = ["Graph", "Callable", "Edge", "RollupInfo", "File", "Metrics"]


def test_module_names_in_order():
    assert _qov.__version__ == "0.10.1"
    assert _qov.__doc__ == ""
    assert _qov.__all__ == [
        "__version__", "QovError", "Graph", "Callable", "Edge", "RollupInfo", "File", "Metrics",
        "analyze", "languages",
    ]
    for name in _qov.__all__:
        assert hasattr(_qov, name)


def test_qov_error_class():
    err = _qov.QovError
    assert issubclass(err, Exception)
    assert err.__module__ == "_qov" and err.__name__ == "QovError"
    assert err.__doc__ == "Raised when a qov analysis fails."


@pytest.mark.parametrize("name", CLASSES)
def test_classes_cannot_be_instantiated(name):
    cls = getattr(_qov, name)
    assert cls.__module__ == "qov"
    assert cls.__qualname__ == name
    with pytest.raises(TypeError) as info:
        cls()
    assert str(info.value) == f"cannot create 'qov.{name}' instances"
    with pytest.raises(TypeError):
        cls.__new__(cls)
    with pytest.raises(TypeError):
        type("Sub", (cls,), {})  # not a base class either


CLASS_DOCS = {
    "Graph": "The result of an analysis.\n\nAttribute access materializes Python objects on first use and caches\n"
             "them; the renderers materialize nothing.",
    "Callable": "A callable — function, method, closure, or a synthesized entry/exit\nnode.",
    "Edge": "A call edge between two callables.",
    "File": "An analyzed source file.",
    "Metrics": "Run-level counters.\n\nThese describe the **whole analysis**, not the graph you got back, so\n"
               "on a filtered run `callables` legitimately exceeds\n`len(graph.callables)`.",
    "RollupInfo": "What a rolled-up group node stands for. See `Callable.rollup`.",
}

ATTRIBUTE_DOCS = [
    ("Callable", "synthetic", "True for nodes qov minted rather than found in source: framework\n"
                              "entries, external/stdlib exit nodes, derives."),
    ("Callable", "unreferenced", "Confidence band if qov found no caller, else `None`.\n\nBEST EFFORT: a hypothesis, "
                                 "not a proof. It means qov could not find\na caller, which is not the same as there "
                                 "being none."),
    ("Edge", "confidence", '`"high"`, `"medium"` or `"low"`.'),
    ("Edge", "via", 'How the edge was established — `"direct"`, `"dynamic"`,\n`"reference"`, `"external"`, '
                    '`"stdlib"`, `"ffi"`, `"descriptor"`,\n`"framework_entry"`. Filter on this to keep only edges '
                    'you trust.'),
    ("Edge", "weight", "How many call sites this edge stands for. Always `1` unless the\ngraph was rolled up, where "
                       "one group-to-group edge folds many."),
    ("File", "detected_via", "How the language was decided: extension, shebang, or header."),
    ("File", "parse_status", '`"ok"` or `"error"`. `"error"` means tree-sitter recovered from a\nsyntax error; the '
                             'file still contributes what could be parsed.'),
    ("RollupInfo", "level", '`"file"`, `"module"`, `"dir:2"`, ...'),
    ("RollupInfo", "members", "Callables folded into this node."),
    ("RollupInfo", "files", "Distinct source files they came from."),
    ("RollupInfo", "internal_calls", "Calls between two members, dropped rather than drawn as a\nself-loop."),
    ("Graph", "callables", "Every callable, in analysis order."),
    ("Graph", "edges", "Every edge, in analysis order."),
    ("Graph", "files", "Every analyzed file."),
    ("Graph", "notices", "The diagnostics the CLI would have written to stderr, in order,\n"
                         "without their trailing newlines."),
    ("Graph", "jobs", "Worker threads the analysis actually ran on."),
]


def test_class_docs():
    for name, doc in CLASS_DOCS.items():
        assert getattr(_qov, name).__doc__ == doc, name


@pytest.mark.parametrize("cls,attr,doc", ATTRIBUTE_DOCS)
def test_attribute_docs(cls, attr, doc):
    assert getattr(getattr(_qov, cls), attr).__doc__ == doc


ATTRIBUTES = {
    "Callable": ["id", "qualified_name", "simple_name", "kind", "language", "file", "start_line", "end_line",
                 "signature_hint", "visibility", "attributes", "synthetic", "unreferenced", "rollup"],
    "Edge": ["src", "dst", "site_line", "site_byte", "confidence", "via", "weight"],
    "File": ["id", "path", "language", "detected_via", "blake3", "size_bytes", "lines", "parse_status"],
    "Metrics": ["files_discovered", "files_analyzed", "files_skipped", "files_errored", "callables", "edges",
                "cross_file_edges", "unresolved_calls", "stdlib_calls", "external_calls", "bytes_processed",
                "wall_ms"],
    "RollupInfo": ["level", "members", "files", "languages", "internal_calls", "unreferenced_members"],
    "Graph": ["callables", "edges", "files", "metrics", "notices", "jobs"],
}


def test_attributes_are_getset_descriptors_in_order():
    for cls_name, names in ATTRIBUTES.items():
        cls = getattr(_qov, cls_name)
        declared = [k for k, v in vars(cls).items() if inspect.isgetsetdescriptor(v)]
        assert declared == names, cls_name


def test_function_signatures_and_docs():
    doc = _qov.analyze.__doc__
    assert doc.splitlines() == [
        "Analyze one or more source trees and return the call graph.",
        "",
        "Mirrors the CLI flag-for-flag, with one rename: `entry_nodes=True`",
        "rather than `--no-entry-nodes`. Same default, no double negative.",
        "",
        "`rollup` and `rollup_by` take the same strings the CLI does",
        '(`rollup="100k"`, `rollup_by="file"`), and `rollup_format` names the',
        "renderer the budget is measured against — a graph is far larger as",
        "JSON than as mermaid, so a budget without a format is meaningless.",
        "",
        "`from_graph` replays a document written by an earlier `-t json` run",
        "instead of analyzing source. It takes no paths, so pass an empty list:",
        '`analyze([], from_graph="graph.json", rollup_by="module")`.',
    ]
    assert _qov.analyze.__text_signature__ == (
        '(paths, *, filter=None, hops=..., max_paths=1000, fanout_cap=..., report_unreferenced=False, '
        'exclude_partial=None, exclude_glob=None, exclude_regex=None, lang=None, jobs=0, ignore_file=None, '
        'skip_minified=False, include_external=False, include_stdlib=False, dynamic_dispatch=False, '
        'reference_edges=False, entry_nodes=True, include_tests=False, dead_code=False, '
        'dead_code_confidence="high", ignore_names=None, ignore_attributes=None, roots=None, since=None, '
        'rollup=None, rollup_by=None, rollup_format="mermaid", node_ids=None, locations=False, from_graph=None)')
    params = inspect.signature(_qov.analyze).parameters
    assert len(params) == 31
    assert [p.kind for p in params.values()][1:] == [inspect.Parameter.KEYWORD_ONLY] * 30
    assert _qov.languages.__doc__ == "The language ids qov can analyze, sorted. Read off the registry."
    assert _qov.languages.__text_signature__ == "()"
    assert _qov.analyze.__module__ == "_qov"


METHOD_SIGNATURES = {
    "to_mermaid": "($self, node_ids=None, locations=False)",
    "to_json": "($self)",
    "to_dot": "($self, locations=False)",
    "to_graphml": "($self, locations=False)",
    "to_dict": "($self)",
    "callable": "($self, qualified_name)",
    "callers_of": "($self, target)",
    "callees_of": "($self, target)",
}


def test_graph_method_signatures_and_docs():
    for name, sig in METHOD_SIGNATURES.items():
        assert getattr(_qov.Graph, name).__text_signature__ == sig, name
    assert _qov.Graph.to_json.__doc__ == "The full graph as JSON — byte-identical to `qov -t json`."
    assert _qov.Graph.callable.__doc__ == "The callable with this exact qualified name, or `None`."
    assert _qov.Graph.callers_of.__doc__ == (
        "Callables that call `target`, a qualified name or a `Callable`.\n\n`[]` for an unknown name — which is "
        "also what a real callable with\nno callers gives, so use `callable()` to tell them apart.")
    assert _qov.Graph.callees_of.__doc__ == "Callables that `target` calls. Same conventions as `callers_of`."
    assert _qov.Graph.to_mermaid.__doc__.startswith("Mermaid `flowchart`. The default, and what agents read.\n\n")
    assert _qov.Graph.to_mermaid.__doc__.endswith("arrow keeps its `Nx` count: it has no single site.")
    assert _qov.Graph.to_dot.__doc__ == (
        "Graphviz DOT.\n\n`locations=True` labels each edge with the caller's file and the\nline of every call, "
        "the same text `--locations` puts on `-t dot`.")
    assert _qov.Graph.to_graphml.__doc__ == (
        "GraphML, for Gephi / yEd / networkx.\n\n`locations=True` adds `site_file` and `site_line` on each edge\n"
        "that is one call in a real source file.")
    assert _qov.Graph.to_dict.__doc__ == (
        "The graph as a plain `dict` — the escape hatch for anything the\ntyped attributes omit. Goes through JSON "
        "rather than a hand-written\nconverter so it cannot disagree with `to_json()`.")


def test_languages_sorted_registry_ids():
    ids = _qov.languages()
    assert len(ids) == 46
    assert ids == sorted(ids, key=lambda s: s.encode())
    assert ids[:8] == ["asm", "asyncapi", "bash", "c", "clojure", "cmake", "cpp", "csharp"]
    assert ids[-3:] == ["verilog", "vhdl", "zig"]
    assert ids.index("java") < ids.index("javascript") and ids.index("r") < ids.index("ruby")
    assert _qov.languages() == ids and _qov.languages() is not ids


def test_classes_cannot_be_patched():
    with pytest.raises(TypeError):
        _qov.Edge.weight = 1
    with pytest.raises(TypeError):
        _qov.Graph.extra = 1
