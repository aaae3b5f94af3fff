"""The filter and exclusion views and the rollup, end to end through `_qov.analyze`.

The tree mixes Python (which yields callables and call edges today), JavaScript and a
manifest. Its three edges, each within one file: Server.start -> Server.handle, main -> run,
helper -> shout.
"""
import json

import pytest

import _qov
from trees import VIEW_FILES, write_tree

ALL = ["main.Server.start", "main.Server.handle", "main.main", "main.run",
       "util.helper", "util.shout", "util.unused_thing", "test_tools.make"]


@pytest.fixture(scope="module")
def tree(tmp_path_factory):
    return write_tree(tmp_path_factory.mktemp("views") / "proj", VIEW_FILES)


def names(graph):
    return [c.qualified_name for c in graph.callables]


def edge_names(graph):
    by_id = {c.id: c.qualified_name for c in graph.callables}
    return [(by_id[e.src], by_id[e.dst]) for e in graph.edges]


def test_the_fixture_has_every_callable(tree):
    assert names(_qov.analyze(tree)) == ALL


@pytest.mark.parametrize("options, kept", [
    ({"filter": ["Server"]}, ["main.Server.start", "main.Server.handle"]),
    ({"filter": ["^main\\.", "glob:*.make"]}, ["main.Server.start", "main.Server.handle", "main.main", "main.run",
                                              "test_tools.make"]),
    ({"filter": ["glob:util.*"], "hops": 3}, ["util.helper", "util.shout", "util.unused_thing"]),
    ({"filter": ["(?i)SHOUT"], "hops": 0}, ["util.helper", "util.shout"]),
    ({"filter": ["nothing-matches"]}, []),
    ({"exclude_partial": ["Server", "util"]}, ["main.main", "main.run", "test_tools.make"]),
    ({"exclude_partial": ["server"]}, ALL),
    ({"exclude_glob": ["*.make", "main.*"]}, ["util.helper", "util.shout", "util.unused_thing"]),
    ({"exclude_regex": ["^util", "run$"]}, ["main.Server.start", "main.Server.handle", "main.main",
                                            "test_tools.make"]),
    ({"filter": ["^util"], "exclude_glob": ["*thing"]}, ["util.helper", "util.shout"]),
])
def test_views_select_callables(tree, options, kept):
    graph = _qov.analyze(tree, **options)
    assert names(graph) == kept
    # Files follow the kept callables; the metrics still describe the whole run.
    kept_files = {c.file for c in graph.callables}
    assert {f.id for f in graph.files} == kept_files
    assert graph.metrics.callables == len(ALL)


@pytest.mark.parametrize("options, kept", [
    ({"filter": ["^m\\.caf\\w$"]}, ["m.caf\u00e9", "m.cafe"]),
    ({"filter": ["caf\\b"]}, []),                          # "\u00e9" goes on with the word
    ({"filter": ["\\bcaf\u00e9\\b"]}, ["m.caf\u00e9"]),
    ({"filter": ["^m\\.\\w+\\d$"]}, ["m.n\u0663"]),        # ARABIC-INDIC DIGIT THREE
    ({"exclude_regex": ["\\W\\w+$"]}, []),
])
def test_name_patterns_read_unicode_names(tmp_path, options, kept):
    tree = write_tree(tmp_path, {"m.py": "def caf\u00e9():\n    pass\n\ndef cafe():\n    pass\n\n"
                                         "def n\u0663():\n    pass\n"})
    assert names(_qov.analyze(tree, hops=0, **options)) == kept


def test_filtered_renderings(tree):
    graph = _qov.analyze(tree, filter=["glob:main.Server.*"], exclude_regex=["start"])
    assert graph.to_mermaid() == 'flowchart LR\n  N0["main.Server.handle"]\n'
    doc = json.loads(graph.to_json())
    assert [n["qualified_name"] for n in doc["callables"].values()] == ["main.Server.handle"]
    assert [f["path"].rsplit("/", 1)[-1] for f in doc["files"].values()] == ["main.py"]
    assert doc["edges"] == []


@pytest.mark.parametrize("options, message", [
    ({"filter": ["ok", "(", "glob:***"]}, "--filter: invalid regex pattern '(': missing ): ("),
    ({"filter": ["glob:a**"]}, "--filter: invalid glob pattern 'a**': Pattern syntax error near position 1: "
                               "recursive wildcards must form a single path component"),
    ({"filter": ["x(?=y)"]}, "--filter: invalid regex pattern 'x(?=y)': look-around, including look-ahead and "
                             "look-behind, is not supported"),
    ({"exclude_glob": ["[z-a]"], "exclude_regex": ["("]},
     "--exclude-glob: invalid glob pattern '[z-a]': Pattern syntax error near position 0: invalid range pattern"),
    ({"exclude_regex": ["(a)\\1"]}, "--exclude-regex: invalid regex pattern '(a)\\1': backreferences are not "
                                    "supported"),
])
def test_bad_patterns_fail_the_run(tree, options, message):
    with pytest.raises(_qov.QovError) as err:
        _qov.analyze(tree, **options)
    assert str(err.value) == message


def test_path_mode_stop_notice(tree):
    # Two paths hold a util callable: helper -> shout, and unused_thing alone.
    graph = _qov.analyze(tree, filter=["^util"], hops=0, max_paths=1)
    assert names(graph) == ["util.helper", "util.shout"]
    stop = ("qov: -n 0 stopped at --max-paths 1 (1 path(s) kept) \u2014 the graph omits paths that exist; "
            "raise --max-paths or narrow --filter")
    assert stop in graph.notices
    assert not any("stopped at" in n for n in _qov.analyze(tree, filter=["^util"], hops=0).notices)


LEVELS = {
    "type": [("main::Server", 2, 1), ("main", 2, 1), ("util", 3, 1), ("test_tools", 1, 1)],
    "module": [("main", 4, 1), ("util", 3, 1), ("test_tools", 1, 1)],
    "file": [("app/main.py", 4, 1), ("app/util.py", 3, 1), ("lib/test_tools.py", 1, 1)],
    "package": [("app", 7, 2), ("lib", 1, 1)],
    "dir:2": [("app", 7, 2), ("lib", 1, 1)],
    "language": [("python", 8, 3)],
}


@pytest.mark.parametrize("level", LEVELS)
def test_rollup_levels(tree, level):
    graph = _qov.analyze(tree, rollup_by=level)
    want = LEVELS[level]
    assert [(c.qualified_name, c.rollup.members, c.rollup.files) for c in graph.callables] == want
    for c in graph.callables:
        assert c.kind == "group"
        assert c.language == "python"
        assert c.rollup.level == level
        assert c.rollup.languages == ["python"]
        assert c.rollup.unreferenced_members == 0
    notice = [n for n in graph.notices if n.startswith("qov: ROLLED UP")]
    assert len(notice) == 1 and notice[0].startswith(
        f"qov: ROLLED UP to `{level}` \u2014 8 callable(s) -> {len(want)} group node(s), 3 edge(s) -> 0 (")

    # A group in one file keeps that file's record; a group over several gets a
    # synthesized one named by its key.
    files = {f.id: f for f in graph.files}
    for c in graph.callables:
        f = files[c.file]
        if c.rollup.files == 1:
            assert f.detected_via == "extension:.py"
        else:
            assert (str(f.path), f.detected_via, f.parse_status) == (c.qualified_name, f"rollup:{level}", "synthetic")

    doc = json.loads(graph.to_json())
    nodes = doc["callables"].values()
    assert [(n["qualified_name"], n["kind"], n["rollup"]["level"], n["rollup"]["members"]) for n in nodes] == [
        (name, "group", level, members) for name, members, _ in want]
    mermaid = graph.to_mermaid()
    assert mermaid.startswith(f"%% qov: ROLLED UP to `{level}` \u2014 {len(want)} node(s) standing for 8 callable(s).")
    for i, (name, members, _) in enumerate(want):
        assert f'  N{i}["{name} \u27e8{members} fn' in mermaid


MODULE_MERMAID = (
    "%% qov: ROLLED UP to `module` \u2014 3 node(s) standing for 8 callable(s).\n"
    "%% Each arrow means at least one call between the two groups; `Nx` is how\n"
    "%% many call sites it stands for. This is not the full call graph.\n"
    "flowchart LR\n"
    '  N0["main \u27e84 fns, 2 internal\u27e9"]\n'
    '  N1["util \u27e83 fns, 1 internal\u27e9"]\n'
    '  N2["test_tools \u27e81 fn\u27e9"]\n'
)


def test_rollup_module_mermaid(tree):
    graph = _qov.analyze(tree, rollup_by="module")
    assert graph.to_mermaid() == MODULE_MERMAID


def test_rollup_budget_notices(tree):
    roomy = _qov.analyze(tree, rollup="1M")
    assert names(roomy) == ALL
    assert any(n.startswith("qov: --rollup 1000000 not needed \u2014 the graph renders to about ")
               for n in roomy.notices)

    tight = _qov.analyze(tree, rollup="0.4", rollup_format="json")
    assert names(tight) == ["python"]
    rolled = [n for n in tight.notices if n.startswith("qov: ROLLED UP to `language`")]
    assert len(rolled) == 1 and rolled[0].endswith(", budget 0)")
    assert any(n.startswith("warning: --rollup 0 could not be met. `language` is the smallest grouping")
               for n in tight.notices)

    # The filter view runs before the rollup.
    both = _qov.analyze(tree, filter=["^util"], rollup_by="type")
    assert [(c.qualified_name, c.rollup.members) for c in both.callables] == [("util", 3)]


def test_neighbourhood_follows_edges(tree):
    graph = _qov.analyze(tree, filter=["^util\\.shout$"])
    assert names(graph) == ["util.helper", "util.shout"]
    assert edge_names(graph) == [
        ("util.helper", "util.shout")]


def test_path_mode_follows_edges(tree):
    graph = _qov.analyze(tree, filter=["^main\\.run$"], hops=0)
    assert names(graph) == ["main.main", "main.run"]
    assert edge_names(graph) == [
        ("main.main", "main.run")]


def test_rollup_counts_internal_calls(tree):
    graph = _qov.analyze(tree, rollup_by="type")
    assert [(c.qualified_name, c.rollup.internal_calls) for c in graph.callables] == [
        ("main::Server", 1), ("main", 1), ("util", 1), ("test_tools", 0)]
