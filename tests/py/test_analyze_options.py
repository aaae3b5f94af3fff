"""Conversion and validation of the arguments of analyze, before any work starts."""
import json
import os
import sys
from pathlib import Path

import pytest

import _qov
from trees import write_tree

LIST_OPTIONS = ["filter", "exclude_partial", "exclude_glob", "exclude_regex", "lang", "ignore_names",
                "ignore_attributes"]
FLAG_OPTIONS = ["report_unreferenced", "skip_minified", "include_external", "include_stdlib", "dynamic_dispatch",
                "reference_edges", "entry_nodes", "include_tests", "dead_code", "locations"]
PATH_OPTIONS = ["ignore_file", "roots", "from_graph"]
OPTIONAL_TEXT_OPTIONS = ["since", "rollup", "rollup_by", "node_ids"]
TEXT_OPTIONS = ["dead_code_confidence", "rollup_format"]


class BytesPath:
    def __fspath__(self):
        return b"/tmp"


def _gen():
    yield "a"


def _cases():
    for name in LIST_OPTIONS:
        yield name, "abc", TypeError, f"{name} must be a sequence of str, not str"
        yield name, {"abc"}, TypeError, f"{name} must be a sequence of str, not set"
        yield name, {"a": 1}, TypeError, f"{name} must be a sequence of str, not dict"
        yield name, _gen(), TypeError, f"{name} must be a sequence of str, not generator"
        yield name, ["a", 1], TypeError, f"{name} items must be str, not int"
        yield name, [b"a"], TypeError, f"{name} items must be str, not bytes"
    yield "hops", "1", TypeError, "hops must be an integer, not str"
    yield "hops", 1.0, TypeError, "hops must be an integer, not float"
    yield "hops", 2**31, OverflowError, "hops must be between -2147483648 and 2147483647, got 2147483648"
    yield "hops", -2**31 - 1, OverflowError, "hops must be between -2147483648 and 2147483647, got -2147483649"
    for name in ("max_paths", "fanout_cap"):
        yield name, None, TypeError, f"{name} must be an integer, not NoneType"
        yield name, -1, OverflowError, f"{name} must be between 0 and 4294967295, got -1"
        yield name, 2**32, OverflowError, f"{name} must be between 0 and 4294967295, got 4294967296"
    yield "jobs", "2", TypeError, "jobs must be an integer, not str"
    yield "jobs", -1, OverflowError, "jobs must be between 0 and 18446744073709551615, got -1"
    yield "jobs", 2**64, OverflowError, "jobs must be between 0 and 18446744073709551615, got 18446744073709551616"
    for name in FLAG_OPTIONS:
        yield name, 1, TypeError, f"{name} must be True or False, not int"
        yield name, None, TypeError, f"{name} must be True or False, not NoneType"
    for name in PATH_OPTIONS:
        yield name, b"/tmp/x", TypeError, f"{name} must be a str or an os.PathLike giving a str, not bytes"
        yield name, 5, TypeError, f"{name} must be a str or an os.PathLike giving a str, not int"
        yield name, BytesPath(), TypeError, f"{name} must be a str or an os.PathLike giving a str, not BytesPath"
    for name in OPTIONAL_TEXT_OPTIONS:
        yield name, 5, TypeError, f"{name} must be a str or None, not int"
    for name in TEXT_OPTIONS:
        yield name, None, TypeError, f"{name} must be a str, not NoneType"
    yield ("dead_code_confidence", "High", ValueError,
           "dead_code_confidence must be 'high', 'medium' or 'low', got \"High\"")
    yield ("dead_code_confidence", ' lo"w\n', ValueError,
           "dead_code_confidence must be 'high', 'medium' or 'low', got \" lo\\\"w\\n\"")
    yield ("rollup_format", "svg", ValueError,
           "rollup_format must be 'mermaid', 'json', 'dot' or 'graphml', got \"svg\"")
    yield ("rollup_format", "Mermaid", ValueError,
           "rollup_format must be 'mermaid', 'json', 'dot' or 'graphml', got \"Mermaid\"")
    yield "rollup", "lots", ValueError, "--rollup takes a token budget like `100k`, got \"lots\""
    yield "rollup", "0", ValueError, "--rollup budget must be positive, got \"0\""
    yield ("rollup_by", "Module", ValueError,
           "unknown rollup level \"Module\" — expected one of: callable, type, module, file, package, dir:N, "
           "language")
    yield ("rollup_by", "dir:0", ValueError,
           "--rollup-by dir:0 would put every file in one group; use `language` if that is what you want")
    yield "node_ids", "Hash", ValueError, "unknown node-id scheme \"Hash\": expected \"short\" or \"hash\""
    # A language no file can be detected as would filter out every file and report success.
    yield ("lang", ["nope"], ValueError,
           "lang must hold language ids that languages() lists, such as 'python' or 'rust', got \"nope\"")
    yield ("lang", ["rust", "PYTHON"], ValueError,
           "lang must hold language ids that languages() lists, such as 'python' or 'rust', got \"PYTHON\" "
           "(did you mean 'python'?)")


CASES = list(_cases())


@pytest.mark.parametrize("name,value,exc,message", CASES, ids=[f"{c[0]}-{i}" for i, c in enumerate(CASES)])
def test_option_refusals(tmp_path, name, value, exc, message):
    with pytest.raises(exc) as info:
        _qov.analyze(tmp_path, **{name: value})
    assert type(info.value) is exc
    assert str(info.value) == message
    if exc is not ValueError and sys.version_info >= (3, 11):
        assert info.value.__notes__ == [f"while processing '{name}'"]


def test_every_option_is_covered():
    names = {c[0] for c in CASES}
    keywords = list(__import__("inspect").signature(_qov.analyze).parameters)[1:]
    assert len(keywords) == 30 and names == set(keywords)


def test_binding_errors():
    with pytest.raises(TypeError):
        _qov.analyze()
    with pytest.raises(TypeError):
        _qov.analyze(".", ".")
    with pytest.raises(TypeError):
        _qov.analyze(".", colour=True)
    with pytest.raises(TypeError):
        _qov.analyze(".", paths=".")


def test_conversion_order():
    # Every option is converted before `paths`, and both before any value is checked.
    with pytest.raises(TypeError, match="^hops "):
        _qov.analyze(5, hops="x", rollup_format="svg")
    with pytest.raises(TypeError, match="^filter "):
        _qov.analyze(".", filter="x", hops="y")
    with pytest.raises(ValueError, match="^paths must be"):
        _qov.analyze(5, rollup_format="svg")
    # Checks run in their fixed order: confidence, rollup, rollup_by, rollup_format, node_ids.
    with pytest.raises(ValueError, match="^dead_code_confidence"):
        _qov.analyze(".", node_ids="x", rollup_format="x", rollup_by="x", rollup="x", dead_code_confidence="x")
    with pytest.raises(ValueError, match="^--rollup takes"):
        _qov.analyze(".", node_ids="x", rollup_format="x", rollup_by="x", rollup="x")
    with pytest.raises(ValueError, match="^unknown rollup level"):
        _qov.analyze(".", node_ids="x", rollup_format="x", rollup_by="x")
    with pytest.raises(ValueError, match="^rollup_format"):
        _qov.analyze(".", node_ids="x", rollup_format="x")


class StrPath:
    def __init__(self, path):
        self.path = path

    def __fspath__(self):
        return str(self.path)


def _not_a_sequence():
    yield "."


@pytest.mark.parametrize("paths", [
    {"."}, _not_a_sequence(), b".", [b"."], bytearray(b"."), [1], 5, None, {"a": 1}, BytesPath(), [BytesPath()],
], ids=["set", "generator", "bytes", "list-of-bytes", "bytearray", "list-of-int", "int", "none", "dict",
        "pathlike-bytes", "list-of-pathlike-bytes"])
def test_paths_refused(paths):
    with pytest.raises(ValueError) as info:
        _qov.analyze(paths)
    assert str(info.value) == "paths must be a str, an os.PathLike, or an iterable of them"
    assert info.value.__cause__ is None and info.value.__context__ is None


def _file_paths(graph):
    return sorted(str(f.path) for f in graph.files)


def test_paths_accepted_forms(tmp_path):
    a = tmp_path / "a"
    b = tmp_path / "b"
    a.mkdir()
    b.mkdir()
    (a / "one.py").write_text("def one():\n    pass\n")
    (b / "two.js").write_text("function two() {}\n")
    expect_a = [str(a / "one.py")]
    expect_both = [str(a / "one.py"), str(b / "two.js")]
    assert _file_paths(_qov.analyze(str(a))) == expect_a
    assert _file_paths(_qov.analyze(a)) == expect_a
    assert _file_paths(_qov.analyze(StrPath(a))) == expect_a
    assert _file_paths(_qov.analyze(paths=a)) == expect_a
    assert _file_paths(_qov.analyze([str(a), b])) == expect_both
    assert _file_paths(_qov.analyze((a, StrPath(b)))) == expect_both
    # A list order is the root order, which the file index follows.
    assert [str(f.path) for f in _qov.analyze([b, a]).files] == [str(b / "two.js"), str(a / "one.py")]


def test_non_utf8_path_round_trips(tmp_path):
    raw = os.fsencode(str(tmp_path)) + b"/caf\xe9.py"
    with open(raw, "wb") as f:
        f.write(b"def f():\n    g()\n\n\ndef g():\n    pass\n")
    graph = _qov.analyze(os.fsdecode(os.fsencode(str(tmp_path))))
    (file,) = graph.files
    assert os.fsencode(file.path) == raw
    assert "\\u{fffd}" in repr(file)
    # Any bytes make a file name: every rendering writes the name with U+FFFD in place of
    # what is not UTF-8, the JSON document included (it used to refuse the whole graph).
    lossy = str(tmp_path) + "/caf\ufffd.py"
    (path,) = [f["path"] for f in graph.to_dict()["files"].values()]
    assert path == lossy
    assert json.loads(graph.to_json()) == graph.to_dict()
    for render in (graph.to_mermaid, graph.to_dot, graph.to_graphml):
        assert "caf\ufffd.py" in render(locations=True)
    # The saved document is read back like any other.
    saved = tmp_path / "graph.json"
    saved.write_text(graph.to_json())
    assert [str(f.path) for f in _qov.analyze([], from_graph=saved).files] == [lossy]


def test_control_characters_of_file_names_stay_out_of_the_mermaid_text(tmp_path):
    # A file name reaches the drawing in the module part of every qualified name and in the
    # call sites' locations; a tab, an escape or a C1 control there garbled the line.
    write_tree(tmp_path, {"a\tb\x1bc\x7fd\x85e.py": "def f():\n    g()\n\n\ndef g():\n    pass\n"})
    graph = _qov.analyze(tmp_path)
    for text in (graph.to_mermaid(), graph.to_mermaid(node_ids="hash", locations=True)):
        assert "a b c d e" in text
        assert not any(ord(ch) < 0x20 and ch != "\n" or 0x7F <= ord(ch) <= 0x9F for ch in text), repr(text)


def test_empty_paths_pass_conversion_for_a_replay(tmp_path):
    # The conversion accepts the empty list; the run itself then fails on the missing document.
    with pytest.raises(_qov.QovError):
        _qov.analyze([], from_graph=tmp_path / "missing.json")


def test_defaults_and_none_lists(tmp_path):
    (tmp_path / "m.py").write_text("def f():\n    pass\n")
    baseline = _qov.analyze(tmp_path)
    given = _qov.analyze(tmp_path, filter=None, exclude_partial=None, exclude_glob=None, exclude_regex=None,
                         lang=None, ignore_names=None, ignore_attributes=None, hops=-1, max_paths=1000,
                         fanout_cap=5, jobs=0, ignore_file=None, roots=None, since=None, rollup=None,
                         rollup_by=None, node_ids=None, dead_code_confidence="high", rollup_format="mermaid",
                         entry_nodes=True, locations=False)
    assert baseline.to_mermaid() == given.to_mermaid()
    assert [f.id for f in baseline.files] == [f.id for f in given.files]


def test_accepted_values(tmp_path):
    (tmp_path / "m.py").write_text("def f():\n    pass\n")
    (tmp_path / "some.ignore").write_text("")

    class Index:
        def __index__(self):
            return 3

    for kwargs in (dict(hops=-7), dict(hops=Index()), dict(hops=-2**31), dict(hops=2**31 - 1), dict(max_paths=0),
                   dict(max_paths=2**32 - 1), dict(fanout_cap=2**32 - 1),
                   dict(jobs=Index()), dict(filter=("f",)), dict(lang=["python"]), dict(dead_code=True),
                   dict(entry_nodes=False), dict(dead_code_confidence="low"), dict(rollup_format="graphml"),
                   dict(node_ids="hash"), dict(rollup="100k"), dict(rollup_by="dir:2"),
                   dict(ignore_file=tmp_path / "some.ignore")):
        graph = _qov.analyze(tmp_path, **kwargs)
        assert isinstance(graph, _qov.Graph), kwargs


def _summary(graph):
    (line,) = [n for n in graph.notices if n.startswith("qov: ") and " analyzed, " in n]
    return line


def _names(graph, root):
    return [str(f.path.relative_to(root)) for f in graph.files]


def test_lang_restricts_languages(tmp_path):
    (tmp_path / "m.py").write_text("def f():\n    pass\n")
    (tmp_path / "m.js").write_text("function f() {}\n")
    graph = _qov.analyze(tmp_path, lang=["javascript"])
    assert [f.language for f in graph.files] == ["javascript"]
    assert _summary(graph).startswith("qov: 2 files, 1 analyzed, 1 skipped (1 language-filter); ")
    assert graph.notices[-1] == ("note: 1 file(s) detected as 'python' were excluded by --lang; "
                                 "pass `--lang javascript,python` to include them")


def test_ignore_file_reaches_the_walk(tmp_path):
    tree = write_tree(tmp_path / "tree", {"a.py": "x = 1\n", "gen.py": "x = 2\n", "sub/gen.py": "x = 3\n",
                                          "sub/b.py": "x = 4\n"})
    extra = tmp_path / "extra.ignore"
    extra.write_text("gen.py\n")
    assert _names(_qov.analyze(tree), tree) == ["a.py", "gen.py", os.path.join("sub", "b.py"),
                                                 os.path.join("sub", "gen.py")]
    graph = _qov.analyze(tree, ignore_file=extra)
    assert _names(graph, tree) == ["a.py", os.path.join("sub", "b.py")]
    assert _summary(graph).startswith("qov: 2 files, 2 analyzed, 0 skipped; ")  # ignored files leave no record


def test_skip_minified_reaches_the_walk(tmp_path):
    write_tree(tmp_path, {"app.min.js": "function a() {}\n", "bundle.js": "var x = 1;" * 300 + "\n",
                          "plain.js": "function plain() {}\n"})
    assert _names(_qov.analyze(tmp_path), tmp_path) == ["app.min.js", "bundle.js", "plain.js"]
    graph = _qov.analyze(tmp_path, skip_minified=True)
    assert _names(graph, tmp_path) == ["plain.js"]
    assert _summary(graph).startswith("qov: 3 files, 1 analyzed, 2 skipped (2 minified); ")


def test_long_line_limit_counts_bytes_and_admits_the_limit(tmp_path):
    # Kivy files may have lines of 32,768 bytes; one byte more skips the file.
    def kv(first_line):
        return first_line + "\n<Root>:\n    text: 'x'\n"

    limit = 32768
    (tmp_path / "at.kv").write_text(kv("#" + "x" * (limit - 1)))
    (tmp_path / "over.kv").write_text(kv("#" + "x" * limit))
    (tmp_path / "wide.kv").write_text(kv("#" + "x" * (limit - 2) + "\u00e9"), encoding="utf-8")  # 32,768 characters
    graph = _qov.analyze(tmp_path)
    assert _names(graph, tmp_path) == ["at.kv"]
    assert _summary(graph).startswith("qov: 3 files, 1 analyzed, 2 skipped (2 long-line); ")


def test_report_unreferenced_ends_the_run_before_views_and_summary(sample_tree):
    plain = _qov.analyze(sample_tree)
    graph = _qov.analyze(sample_tree, report_unreferenced=True, dead_code=True, rollup_by="file",
                         filter=["no_such_callable"])
    # The report itself is not passed on, and the run ends with it: no run summary either.
    # Only the unresolved-call summary, printed by the accounting before the report, is there.
    assert plain.notices and _summary(plain)
    assert [n for n in graph.notices if " unresolved call(s) across " not in n] == []
    assert [(c.id, c.qualified_name) for c in graph.callables] == [(c.id, c.qualified_name) for c in plain.callables]
    assert [c.unreferenced for c in graph.callables] == [None] * len(plain.callables)
    assert graph.metrics.files_analyzed == plain.metrics.files_analyzed == 4


def test_jobs_sets_worker_count(tmp_path):
    (tmp_path / "m.py").write_text("def f():\n    pass\n")
    assert _qov.analyze(tmp_path, jobs=3).jobs == 3
    assert _qov.analyze(tmp_path).jobs >= 1
