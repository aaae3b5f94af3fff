"""A Graph from a real run: its attributes, caches, value objects, renderers and lookups.

The assertions hold for any analysis result, so they stay true as the plugins and passes
fill the graph with more callables and edges. Analyses have no edges until the resolution
passes are built, and no group nodes until the rollup is: the tests that need them are
expected failures that raise their own exception while the graph lacks them, and turn into
unexpected passes (reported as failures) once it has them. Any other failure of theirs is a
plain failure.
"""
import json
import os
import pathlib
import time

import pytest

import _qov
from trees import write_tree


def test_files_and_metrics(sample_graph):
    root, graph = sample_graph
    files = graph.files
    assert sorted(str(f.path.relative_to(root)) for f in files) == [
        "app.py", "greet.py", os.path.join("lib", "util.rs"), os.path.join("web", "index.js")]
    by_name = {f.path.name: f for f in files}
    assert by_name["util.rs"].language == "rust"
    assert by_name["index.js"].language == "javascript"
    assert by_name["app.py"].language == "python"
    assert by_name["greet.py"].lines == 6
    assert by_name["greet.py"].size_bytes == len((root / "greet.py").read_bytes())
    for f in files:
        assert isinstance(f.id, int) and f.id > 0
        assert f.parse_status == "ok"
        assert len(f.blake3) == 64 and int(f.blake3, 16) >= 0
        assert f.detected_via
    m = graph.metrics
    assert (m.files_discovered, m.files_analyzed, m.files_skipped, m.files_errored) == (4, 4, 0, 0)
    assert m.bytes_processed == sum(f.size_bytes for f in files)
    assert m.callables >= len(graph.callables) and m.edges >= len(graph.edges)
    assert isinstance(m.wall_ms, float) and m.wall_ms > 0
    assert repr(m) == (f"Metrics(files_analyzed=4, callables={m.callables}, edges={m.edges}, "
                       f"wall_ms={m.wall_ms:.1f})")
    assert graph.jobs >= 1


def test_wall_time_ends_with_resolution_in_every_mode(tmp_path):
    # Three thousand dead functions judged against three thousand ignore patterns: the
    # dead-code step is nearly all of what the caller waits for (some forty times the rest).
    # The run's wall time, in the metrics and in the document, ends with resolution in every
    # mode, so it stays a small part of the wait: the two sizes differ far beyond any noise.
    tree = write_tree(tmp_path, {"m.py": "".join(f"def f{i}():\n    pass\n" for i in range(3000))})
    ignore = [f"zz{i}_*x" for i in range(3000)]
    start = time.perf_counter()
    graph = _qov.analyze(tree, dead_code=True, dead_code_confidence="low", ignore_names=ignore, jobs=1)
    waited_ms = (time.perf_counter() - start) * 1e3
    assert sum(1 for c in graph.callables if c.unreferenced) == 3000
    assert graph.metrics.wall_ms < 0.5 * waited_ms
    assert json.loads(graph.to_json())["metrics"]["wall_ms"] == graph.metrics.wall_ms


def test_attribute_caching(sample_graph):
    _, graph = sample_graph
    assert graph.callables is graph.callables
    assert graph.edges is graph.edges
    assert graph.files is graph.files
    assert isinstance(graph.files, tuple)
    assert graph.metrics is not graph.metrics
    notices = graph.notices
    assert notices == graph.notices and notices is not graph.notices
    notices.append("changed")
    assert "changed" not in graph.notices
    assert len(graph) == len(graph.callables)
    assert bool(graph) == (len(graph.callables) > 0)
    assert repr(graph) == (f"<qov.Graph {len(graph.callables)} callables, {len(graph.edges)} edges, "
                           f"{len(graph.files)} files>")


def test_notices_have_no_trailing_newlines(sample_graph):
    _, graph = sample_graph
    assert graph.notices, "a run reports its summary"
    for line in graph.notices:
        assert isinstance(line, str) and not line.endswith("\n")


def test_value_objects_are_read_only_snapshots(sample_graph):
    _, graph = sample_graph
    f = graph.files[0]
    for attr in ("id", "path", "language", "lines"):
        with pytest.raises(AttributeError):
            setattr(f, attr, 1)
    with pytest.raises(AttributeError):
        f.extra = 1
    with pytest.raises(AttributeError):
        graph.callables = ()
    with pytest.raises(AttributeError):
        graph.metrics.edges = 3
    # A new Path on every read, equal to the stored path.
    assert isinstance(f.path, pathlib.Path)
    assert f.path == f.path and f.path is not f.path
    assert repr(f) == f'File(id={f.id}, path="{f.path}", language="{f.language}", lines={f.lines})'
    assert str(f) == repr(f)
    assert f == f and f != graph.files[1]
    with pytest.raises(TypeError):
        f < graph.files[1]  # noqa: B015 - no ordering of its own
    # Snapshots outlive the Graph.
    kept = graph.files
    del f
    assert [x.language for x in kept] == [x.language for x in graph.files]


def test_callables_and_edges_are_consistent(sample_graph):
    _, graph = sample_graph
    ids = {c.id for c in graph.callables}
    file_ids = {f.id for f in graph.files}
    assert len(ids) == len(graph.callables)
    for c in graph.callables:
        assert c.file in file_ids
        assert c.kind in ("function", "method", "constructor", "destructor", "closure", "property", "group")
        assert c.unreferenced in (None, "high", "medium", "low")
        assert c.rollup is None  # not a rolled-up run
        assert c.attributes == c.attributes and c.attributes is not c.attributes
        assert repr(c) == (f'Callable(id={c.id}, qualified_name="{c.qualified_name}", language="{c.language}", '
                           f'lines={c.start_line}-{c.end_line})')
    for e in graph.edges:
        assert e.confidence in ("high", "medium", "low")
        assert e.via in ("direct", "dynamic", "reference", "external", "stdlib", "ffi", "descriptor",
                         "framework_entry")
        assert e.weight == 1
        assert repr(e) == (f'Edge(src={e.src}, dst={e.dst}, via="{e.via}", confidence="{e.confidence}", '
                           f'line={e.site_line})')


def test_lookups_agree_with_edges(sample_graph):
    _, graph = sample_graph
    order = {c.id: i for i, c in enumerate(graph.callables)}
    last_of_name = {c.qualified_name: c for c in graph.callables}
    for name, c in last_of_name.items():
        found = graph.callable(name)
        assert found is not None and found.id == c.id and found is not c
        assert graph.callable(qualified_name=name).id == c.id
    for c in graph.callables:
        callers = {e.src for e in graph.edges if e.dst == c.id and e.src in order}
        callees = {e.dst for e in graph.edges if e.src == c.id and e.dst in order}
        got_callers = [x.id for x in graph.callers_of(c)]
        got_callees = [x.id for x in graph.callees_of(target=c)]
        assert got_callers == sorted(callers, key=order.__getitem__)
        assert got_callees == sorted(callees, key=order.__getitem__)


def test_lookup_misses_and_refusals(sample_graph):
    _, graph = sample_graph
    assert graph.callable("no.such.callable") is None
    assert graph.callable("\ud800") is None  # not encodable, so in no graph
    assert graph.callers_of("no.such.callable") == []
    assert graph.callees_of("no.such.callable") == []
    for bad in (5, b"main", None):
        with pytest.raises(ValueError) as info:
            graph.callers_of(bad)
        assert str(info.value) == "expected a Callable or a qualified name"
        with pytest.raises(ValueError):
            graph.callees_of(bad)
    with pytest.raises(TypeError):
        graph.callable(5)
    with pytest.raises(TypeError):
        graph.callable()
    with pytest.raises(TypeError):
        graph.callers_of("a", "b")


def test_json_document(sample_graph):
    _, graph = sample_graph
    text = graph.to_json()
    doc = json.loads(text)
    assert doc["schema"] == "qov.graph.v2"
    assert doc["qov_version"] == "0.10.1"
    assert list(doc)[:2] == ["schema", "qov_version"]
    assert len(doc["files"]) == len(graph.files)
    assert len(doc["callables"]) == len(graph.callables)
    assert graph.to_json() == text
    assert graph.to_dict() == doc


def test_mermaid_labels_keep_their_quotes_out(tmp_path):
    # A route's text inside a framework entry's name: its double quotes would end the label.
    graph = _qov.analyze(write_tree(tmp_path, {"app.py": (
        "from flask import Flask\napp = Flask(__name__)\n@app.route('/say \"hi\"')\ndef index():\n    return 1\n")}))
    assert graph.to_mermaid().splitlines()[4:] == [
        '  N0["app.index"]',
        "  N1[\"&lt;framework-entry&gt;::network::flask::route('/say 'hi'') \u27e8framework entry callback\u27e9\"]",
        "  N1 -->|entry| N0",
    ]


def test_renderers(sample_graph):
    _, graph = sample_graph
    mermaid = graph.to_mermaid()
    assert mermaid.startswith("flowchart")
    assert graph.to_mermaid(node_ids="short") == mermaid
    assert graph.to_mermaid(None, False) == mermaid
    assert graph.to_mermaid(node_ids="hash").startswith("flowchart")
    assert graph.to_dot().startswith("digraph")
    assert graph.to_dot(True) == graph.to_dot(locations=True)
    assert graph.to_graphml().startswith("<?xml")
    assert graph.to_graphml(locations=True).startswith("<?xml")


@pytest.mark.parametrize("call,exc,message", [
    (lambda g: g.to_mermaid(node_ids="Hash"), ValueError,
     'unknown node-id scheme "Hash": expected "short" or "hash"'),
    (lambda g: g.to_mermaid(node_ids=1), TypeError, "node_ids must be a str or None, not int"),
    (lambda g: g.to_mermaid(locations=1), TypeError, "locations must be True or False, not int"),
    (lambda g: g.to_dot(locations=1), TypeError, "locations must be True or False, not int"),
    (lambda g: g.to_graphml(None), TypeError, "locations must be True or False, not NoneType"),
    (lambda g: g.to_dot(colour=True), TypeError, None),
    (lambda g: g.to_json(True), TypeError, None),
    (lambda g: g.to_mermaid("short", False, 1), TypeError, None),
])
def test_renderer_refusals(sample_graph, call, exc, message):
    _, graph = sample_graph
    with pytest.raises(exc) as info:
        call(graph)
    if message is not None:
        assert str(info.value) == message


def test_missing_input_path_is_qov_error(tmp_path):
    missing = tmp_path / "nope"
    with pytest.raises(_qov.QovError) as info:
        _qov.analyze(missing)
    assert info.value.args == (f"input path does not exist: {missing}",)
    # Two failures in a row raise the same class.
    with pytest.raises(_qov.QovError) as again:
        _qov.analyze([tmp_path, missing])
    assert type(again.value) is type(info.value)


def test_error_chain_is_joined_on_one_line(tmp_path):
    (tmp_path / "m.py").write_text("def f():\n    pass\n")
    config = tmp_path / "absent.toml"
    with pytest.raises(_qov.QovError) as info:
        _qov.analyze(tmp_path, roots=config)
    assert info.value.args == (f"reading {config}: {os.strerror(2)}",)


def test_empty_paths_fail_the_run():
    with pytest.raises(_qov.QovError) as info:
        _qov.analyze([])
    assert str(info.value) == "no input paths given"


def test_config_error_chain(tmp_path):
    (tmp_path / "m.py").write_text("def f():\n    pass\n")
    config = tmp_path / "broken.toml"
    config.write_text("roots = = 1\n")
    with pytest.raises(_qov.QovError) as info:
        _qov.analyze(tmp_path, roots=str(config))
    (message,) = info.value.args
    assert message.startswith(f"in {config}: parsing dead-code configuration: ")


def test_rolled_up_run_shows_rollup_info(sample_tree):
    graph = _qov.analyze(sample_tree, rollup_by="file")
    assert any(c.kind == "group" for c in graph.callables)
    for c in graph.callables:
        if c.kind != "group":
            assert c.rollup is None
            continue
        info = c.rollup
        assert isinstance(info, _qov.RollupInfo) and info is not c.rollup
        assert info.level == "file" and info.members >= 1 and info.files == 1
        assert info.languages == c.rollup.languages and info.languages is not info.languages
        assert repr(info) == f'RollupInfo(level="file", members={info.members}, files={info.files})'
    json.loads(graph.to_json())


def test_entry_nodes_follow_the_option(tmp_path):
    (tmp_path / "app.py").write_text("from flask import Flask\napp = Flask(__name__)\n\n\n"
                                     "@app.route('/')\ndef index():\n    return 'hi'\n")
    with_nodes = _qov.analyze(tmp_path)
    assert any(c.qualified_name.startswith("<framework-entry>") for c in with_nodes.callables)
    assert not any(c.synthetic for c in _qov.analyze(tmp_path, entry_nodes=False).callables)


def test_a_call_within_a_file_becomes_an_edge(tmp_path):
    source = "def caller():\n    return callee(1)\n\n\ndef callee(x):\n    return x\n"
    (tmp_path / "m.py").write_text(source)
    graph = _qov.analyze(tmp_path)
    caller, callee = graph.callable("m.caller"), graph.callable("m.callee")
    (edge,) = [e for e in graph.edges if (e.src, e.dst) == (caller.id, callee.id)]
    assert (edge.site_line, edge.site_byte) == (2, source.index("callee(1)"))
    assert (edge.via, edge.weight) == ("direct", 1)
    assert repr(edge) == (f'Edge(src={caller.id}, dst={callee.id}, via="direct", confidence="{edge.confidence}", '
                          f'line=2)')
    assert [c.id for c in graph.callers_of(callee)] == [caller.id]
    assert [c.id for c in graph.callees_of("m.caller")] == [callee.id]
    assert graph.callers_of(caller) == []
    # The renderers pass the locations flag on.
    site = f"{tmp_path / 'm.py'}:2"
    assert site in graph.to_dot(locations=True) and site not in graph.to_dot()
    assert site in graph.to_mermaid(locations=True) and site not in graph.to_mermaid()
    assert "site_line" in graph.to_graphml(locations=True) and "site_line" not in graph.to_graphml()


def test_typescript_files_parse_with_the_typescript_grammar(tmp_path):
    (tmp_path / "ids.ts").write_text("export const id = <T>(x: T): T => x;\nconst n = <number>value;\n")
    (tmp_path / "view.tsx").write_text("export const View = () => <div>{1}</div>;\n")
    graph = _qov.analyze(tmp_path)
    assert {f.path.name: f.parse_status for f in graph.files} == {"ids.ts": "ok", "view.tsx": "ok"}
