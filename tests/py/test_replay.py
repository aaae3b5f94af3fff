"""Replaying a saved graph document: round trips, refusals, warnings, dangling ids, and
documents that are hostile or huge."""
import json
from pathlib import Path

import pytest

import _qov
from trees import SAMPLE_FILES, VIEW_FILES, write_tree

BLAKE = "af1349b9f5f9a1a6a0404dea36dcc9499bcb25c9adc112b7cc9a93cae41f3262"
ZERO = "0" * 64


def replay(path, **options):
    return _qov.analyze([], from_graph=path, **options)


def save(tmp_path: Path, text, name="graph.json") -> Path:
    path = tmp_path / name
    if isinstance(text, bytes):
        path.write_bytes(text)
    else:
        path.write_text(text, encoding="utf-8")
    return path


def dumps(doc) -> str:
    """The document laid out as the JSON writer lays it out."""
    return json.dumps(doc, indent=2, ensure_ascii=False)


def metrics(callables=0, edges=0):
    return {
        "wall_ms": 12.5,
        "phases": {"walk_ms": 1.0, "parse_ms": 2.25, "extract_ms": 0.0, "resolve_ms": 0.0, "link_ms": 0.5,
                   "query_ms": 0.0, "format_ms": 0.0},
        "files_discovered": 3, "files_analyzed": 2, "files_skipped": 1, "files_errored": 0,
        "bytes_processed": 18446744073709551615, "callables": callables, "edges": edges, "unresolved_calls": 2,
        "stdlib_calls": 1, "external_calls": 1, "ffi_detected": 0, "ffi_resolved": 0, "peak_rss_bytes": 0,
        "by_language": {"python": {"files": 1, "callables": 3, "edges": 2, "unresolved": 1, "stdlib": 1,
                                   "external": 0},
                        "skip:binary": {"files": 1, "callables": 0, "edges": 0, "unresolved": 0, "stdlib": 0,
                                        "external": 0}},
        "cycles": [["C1", "C2"], []],
        "longest_path_len": 3,
        "confidence_histogram": {"high": 2, "medium": 1, "low": 0},
    }


def callable_record(cid, qname, fid, line, **extra):
    record = {"id": cid, "qualified_name": qname, "simple_name": qname.rsplit(".", 1)[-1], "kind": "function",
              "language": "python", "file": fid, "start_line": line, "end_line": line + 2,
              "start_byte": line * 10, "end_byte": line * 10 + 25}
    record.update(extra)
    return record


def file_record(fid, path, **extra):
    record = {"id": fid, "path": path, "language": "python", "detected_via": "extension:python", "blake3": BLAKE,
              "size_bytes": 120, "lines": 12, "parse_ms": 0.5, "parse_status": "ok"}
    record.update(extra)
    return record


def edge(src, dst, line, via="direct", family=None, **extra):
    v = {"kind": via}
    if family is not None:
        v["family"] = family
    record = {"src": src, "dst": dst, "site_line": line, "site_byte": line * 10 + 4, "confidence": "high",
              "via": v, "resolver": "intra-file"}
    record.update(extra)
    return record


def rich_document():
    """A document with what analyses of this build cannot make yet: edges of every kind, marks
    of dead code, group nodes of a rollup, audit records and metrics, in the writer's order."""
    callables = {
        "C1": callable_record("C1", "app.main", "F1", 1, signature_hint="def main()", visibility="pub",
                              attributes=["@app.route(\"/\")"], vis="public"),
        "C2": callable_record("C2", "app.helper", "F1", 5, trait_impl_target="Display", vis="private",
                              test_role="case", unreferenced="medium"),
        "C3": callable_record("C3", "lib.ünïcode\t\u0001", "F2", 2, unreferenced="low"),
        "Ca": callable_record("Ca", "<framework-entry>::flask", "F3", 0, synthetic=True, framework_entry="network"),
        "Cb": dict(callable_record("Cb", "<rollup:module>/lib", "F2", 1), kind="group",
                   rollup={"level": "module", "members": 3, "files": 1, "languages": ["python", "rust"],
                           "internal_calls": 2, "unreferenced_members": 1}),
    }
    files = {
        "F1": file_record("F1", "/w/proj/app.py"),
        "F2": file_record("F2", "/w/proj/lib/ünï \"q\".py", test_role="file-name"),
        "F3": file_record("F3", "<framework-entry>", language="framework-entry", detected_via="synthetic",
                          blake3=ZERO, size_bytes=0, lines=0, parse_ms=0.0, parse_status="synthetic"),
    }
    edges = [
        edge("C1", "C2", 2),
        edge("C1", "C3", 3, via="dynamic", confidence="medium", resolver="dispatch:fanout"),
        edge("C2", "C3", 6, via="reference", confidence="low", resolver="cross-file:imports"),
        edge("C2", "C3", 7, via="ffi", family="c-abi", resolver="ffi-linker"),
        edge("C3", "C1", 3, via="descriptor", family="grpc", resolver="descriptor-linker"),
        edge("Ca", "C1", 0, via="framework_entry", family="flask", resolver="framework-entry"),
        edge("Cb", "C1", 0, resolver="rollup", weight=4),
        edge("C1", "C2", 8, via="external", resolver="exit-node"),
        edge("C1", "C2", 9, via="stdlib", resolver="exit-node"),
    ]
    unresolved = [
        {"src": None, "file": "F1", "site_line": 1, "site_byte": 3, "name": "setup",
         "reason": {"stage": "no-candidate-in-file"}},
        {"src": "C1", "file": "F1", "site_line": 4, "site_byte": 44, "name": "frob", "receiver_hint": "self.x",
         "reason": {"stage": "fanout-cap-exceeded", "detail": {"candidates": 7}},
         "receiver_provenance": "param-annotation",
         "candidates": {"file_local": 0, "package": 2, "workspace": 0}, "name_screen_applied": "builtins"},
        {"src": "C2", "file": "F2", "site_line": 2, "site_byte": 9, "name": "m",
         "reason": {"stage": "other", "detail": "free \"text\""}},
    ]
    file_audits = [
        {"file": "F1", "path": "/w/proj/app.py", "language": "python", "detected_via": "extension:python",
         "blake3": BLAKE, "size_bytes": 120, "lines": 12, "parse_ms": 0.5, "parse_status": "ok",
         "callables": [{"id": "C1", "qualified_name": "app.main", "kind": "FreeFunction", "start_line": 1,
                        "end_line": 3, "start_byte": 10, "end_byte": 35}],
         "unresolved_calls": [unresolved[0]],
         "stdlib_calls": [{"src": "C1", "file": "F1", "site_line": 9, "site_byte": 1, "name": "print",
                           "reason": {"stage": "not-in-scope-for-bare-call", "detail": {"methods": 3}}}],
         "ffi": [{"family": "ctypes", "symbol": "puts", "site_file": "F1", "site_line": 7, "resolved": False,
                  "peer": None}]},
        {"file": "F9", "path": "/w/proj/blob.bin", "language": "", "detected_via": "none", "blake3": ZERO,
         "size_bytes": 0, "lines": 0, "parse_ms": 0.0, "parse_status": "skipped",
         "skip_reason": {"kind": "long-line", "detail": [32768, 40000]}, "test_role": "directory"},
    ]
    return {"schema": "qov.graph.v2", "qov_version": "0.10.1", "callables": callables, "files": files,
            "edges": edges, "unresolved": unresolved, "file_audits": file_audits,
            "metrics": metrics(len(callables), len(edges))}


# --- round trips ------------------------------------------------------------------------------


def test_replay_of_an_analysis_renders_as_the_analysis(tmp_path):
    root = write_tree(tmp_path / "src", SAMPLE_FILES)
    graph = _qov.analyze(root)
    path = save(tmp_path, graph.to_json())
    replayed = replay(path)
    assert replayed.to_json() == graph.to_json()
    for kwargs in ({}, {"node_ids": "short"}, {"locations": True}):
        assert replayed.to_mermaid(**kwargs) == graph.to_mermaid(**kwargs)
    assert replayed.to_dot(locations=True) == graph.to_dot(locations=True)
    assert replayed.to_graphml() == graph.to_graphml()
    assert [c.qualified_name for c in replayed.callables] == [c.qualified_name for c in graph.callables]
    assert [f.path for f in replayed.files] == [f.path for f in graph.files]
    assert replayed.metrics.callables == graph.metrics.callables
    assert replayed.jobs == 0
    n = len(graph.callables)
    assert replayed.notices == [f"qov: replayed {path} — {n} callables, {len(graph.edges)} edges"]


def test_rich_document_reads_back_byte_for_byte(tmp_path):
    text = dumps(rich_document())
    path = save(tmp_path, text)
    replayed = replay(path)
    assert replayed.to_json() == text
    assert replayed.to_dict() == rich_document()
    # Saved again and replayed again: a fixed point.
    assert replay(save(tmp_path, replayed.to_json(), "again.json")).to_json() == text
    group = replayed.callable("<rollup:module>/lib")
    assert group.rollup.members == 3 and group.rollup.languages == ["python", "rust"]
    assert replayed.callable("app.helper").unreferenced == "medium"
    assert [e.weight for e in replayed.edges if e.via == "direct"] == [1, 4]
    assert [c.qualified_name for c in replayed.callers_of("app.main")] == [
        "lib.ünïcode\t\u0001", "<framework-entry>::flask", "<rollup:module>/lib"]


def test_keys_in_any_order_and_records_as_arrays_read_the_same(tmp_path):
    doc = rich_document()
    shuffled = {k: doc[k] for k in reversed(list(doc))}
    shuffled["callables"]["C1"] = dict(reversed(list(doc["callables"]["C1"].items())))
    c3 = doc["callables"]["C3"]
    shuffled["callables"]["C3"] = [c3[k] for k in ("id", "qualified_name", "simple_name", "kind", "language", "file",
                                                   "start_line", "end_line", "start_byte", "end_byte")] + [
        "", "", [], False, None, "unknown", None, "low"]
    shuffled["edges"][0] = ["C1", "C2", 2, 24, "high", ["direct", None], "intra-file"]
    shuffled["unknown_key"] = {"nested": [[{"x": [1, 2.5, None]}]]}
    path = save(tmp_path, json.dumps(shuffled))
    assert replay(path).to_json() == dumps(rich_document())


VIEW_AND_ROLLUP_OPTIONS = [
    {"filter": ["Server"]},
    {"filter": ["glob:util.*"], "hops": 0, "max_paths": 1},
    {"filter": ["nothing-matches"]},
    {"exclude_partial": ["Server"], "exclude_glob": ["*.make"]},
    {"filter": ["^main\\."], "exclude_regex": ["run$"]},
    *({"rollup_by": level} for level in ("type", "module", "file", "package", "dir:1", "dir:2", "language")),
    {"rollup": "150"},
    {"rollup": "1k", "rollup_format": "json"},
    {"rollup": "10", "rollup_by": "file", "node_ids": "hash", "locations": True},
]


def without_timings(doc):
    """A document minus what differs between two runs over the same tree."""
    doc = dict(doc)
    doc.pop("metrics")
    doc["files"] = {k: {f: v for f, v in rec.items() if f != "parse_ms"} for k, rec in doc["files"].items()}
    return doc


@pytest.fixture(scope="module")
def view_tree(tmp_path_factory):
    root = write_tree(tmp_path_factory.mktemp("replay-views") / "proj", VIEW_FILES)
    saved = tmp_path_factory.mktemp("saved") / "graph.json"
    saved.write_text(_qov.analyze(root).to_json())
    return root, saved


@pytest.mark.parametrize("options", VIEW_AND_ROLLUP_OPTIONS, ids=str)
def test_views_and_rollup_of_a_replay_render_as_on_the_original_run(view_tree, options):
    root, saved = view_tree
    original = _qov.analyze(root, **options)
    replayed = replay(saved, **options)
    assert replayed.to_mermaid() == original.to_mermaid()
    assert replayed.to_dot(locations=True) == original.to_dot(locations=True)
    assert without_timings(replayed.to_dict()) == without_timings(original.to_dict())
    # The notices of the views and the rollup are the same; only the closing line differs
    # (and token counts of a JSON measure, which includes each run's own timings). The
    # analysis also summarizes its unresolved calls; a replay resolves nothing.
    if options.get("rollup_format") != "json":
        analysis_notices = [n for n in original.notices[:-1] if " unresolved call(s) across " not in n]
        assert replayed.notices[:-1] == analysis_notices
    assert replayed.notices[-1] == (f"qov: replayed {saved} — {len(replayed.callables)} callables, "
                                    f"{len(replayed.edges)} edges")


def test_views_and_rollup_over_saved_edges(tmp_path):
    path = save(tmp_path, dumps(rich_document()))
    near = replay(path, filter=["^app\\.helper$"], hops=1)
    assert [c.qualified_name for c in near.callables] == ["app.main", "app.helper", "lib.ünïcode\t\u0001"]
    assert near.to_dict()["unresolved"] == [] and near.to_dict()["file_audits"] == []
    assert near.metrics.callables == 5  # the run's metrics, as saved

    by_file = replay(path, rollup_by="file")
    assert [c.qualified_name for c in by_file.callables] == ["app.py", "lib/ünï \"q\".py", "<framework-entry>::flask"]
    assert by_file.notices[-1].endswith(f"— 3 callables, {len(by_file.edges)} edges")
    assert {e["resolver"] for e in by_file.to_dict()["edges"]} == {"rollup"}


@pytest.mark.parametrize("options", [
    {"filter": ["app"]}, {"filter": ["app"], "hops": 0}, {"filter": ["ghost"], "hops": 0},
    {"exclude_regex": ["helper"]},
    *({"rollup_by": level} for level in ("type", "module", "file", "package", "dir:1", "language")),
    {"rollup": "100"},
], ids=str)
def test_dangling_ids_through_views_and_rollup(tmp_path, options):
    doc = rich_document()
    doc["edges"] += [edge("C1", "Cmissing", 4), edge("Cghost", "C2", 5), edge("Cghost", "Cmissing", 6)]
    doc["callables"]["C3"]["file"] = "Fnowhere"
    path = save(tmp_path, dumps(doc))
    replayed = replay(path, **options)
    for render in (replayed.to_json, replayed.to_mermaid, replayed.to_dot, replayed.to_graphml):
        assert render()
    known = {c.id for c in replayed.callables}
    for c in replayed.callables:
        assert {n.id for n in replayed.callers_of(c)} <= known


@pytest.mark.parametrize("options", [{"filter": ["("]}, {"exclude_regex": ["(?<=x)y"]}, {"exclude_glob": ["[a"]}], ids=str)
def test_a_bad_pattern_fails_the_replay_as_it_fails_an_analysis(view_tree, options):
    root, saved = view_tree
    with pytest.raises(_qov.QovError) as analysed:
        _qov.analyze(root, **options)
    with pytest.raises(_qov.QovError) as replayed:
        replay(saved, **options)
    assert str(replayed.value) == str(analysed.value)


# --- refusals ---------------------------------------------------------------------------------


def test_paths_are_refused_before_everything_else(tmp_path):
    with pytest.raises(_qov.QovError) as info:
        _qov.analyze([tmp_path], from_graph=tmp_path / "missing.json", dead_code=True)
    assert str(info.value) == ("--from-graph replays a saved graph and takes no paths; drop the path argument, "
                               "or drop --from-graph to analyze source")


def test_refused_options_are_reported_together_in_table_order(tmp_path):
    with pytest.raises(_qov.QovError) as info:
        replay(tmp_path / "missing.json", entry_nodes=False, since="HEAD", dead_code=True)
    assert str(info.value) == (
        "these options cannot be honoured on a replayed graph:\n"
        "  --dead-code / --why-live / --write-roots\n"
        "    needs per-callable visibility, attributes and framework roots, which are analysis facts and are not "
        "in a saved graph\n"
        "  --since\n"
        "    resolves a git diff against callable spans in a working tree\n"
        "  --no-entry-nodes\n"
        "    suppresses nodes at synthesis time; the saved graph already has whatever the original run decided")


def test_every_refused_option_at_once_keeps_the_table_order(tmp_path):
    with pytest.raises(_qov.QovError) as info:
        replay(tmp_path / "missing.json", entry_nodes=False, skip_minified=True, reference_edges=True,
               include_stdlib=True, lang=["go"], since="HEAD~1", report_unreferenced=True, dead_code=True)
    lines = str(info.value).split("\n")
    assert lines[1::2] == ["  --dead-code / --why-live / --write-roots", "  --report-unreferenced", "  --since",
                           "  --lang", "  --include-external / --include-stdlib",
                           "  --dynamic-dispatch / --reference-edges", "  --skip-minified", "  --no-entry-nodes"]


@pytest.mark.parametrize("option, name", [
    ({"report_unreferenced": True}, "--report-unreferenced"),
    ({"lang": ["python"]}, "--lang"),
    ({"include_stdlib": True}, "--include-external / --include-stdlib"),
    ({"include_external": True}, "--include-external / --include-stdlib"),
    ({"dynamic_dispatch": True}, "--dynamic-dispatch / --reference-edges"),
    ({"reference_edges": True}, "--dynamic-dispatch / --reference-edges"),
    ({"skip_minified": True}, "--skip-minified"),
])
def test_each_refused_option(tmp_path, option, name):
    with pytest.raises(_qov.QovError) as info:
        replay(tmp_path / "missing.json", **option)
    lines = str(info.value).split("\n")
    assert lines[0] == "these options cannot be honoured on a replayed graph:"
    assert lines[1] == "  " + name
    assert len(lines) == 3 and lines[2].startswith("    ")


def test_defaults_and_no_effect_options_change_nothing(tmp_path):
    path = save(tmp_path, dumps(rich_document()))
    baseline = replay(path).to_json()
    other = replay(path, lang=[], fanout_cap=1, jobs=7, roots=tmp_path / "none.toml", ignore_names=["x"],
                   ignore_attributes=["y"], include_tests=True, ignore_file=tmp_path / "no-such-ignore",
                   dead_code_confidence="low", entry_nodes=True)
    assert other.to_json() == baseline
    assert other.jobs == 0


# --- reading the file -------------------------------------------------------------------------


@pytest.mark.parametrize("content, message", [
    (b"", "EOF while parsing a value at line 1 column 0"),
    (b"\xef\xbb\xbf{}", "expected value at line 1 column 1"),
    (b"{} {}", "trailing characters at line 1 column 4"),
    (b"{\"a\": [1, 2,]}", "trailing comma at line 1 column 13"),
    (b"{\"schema\": \"qov.graph.v2\", \"x\": \"\xff\"}", "invalid unicode code point at line 1 column 34"),
    # The document's own object is one level: 126 more fit under "x", the 127th under "y" does not.
    (b"{\"x\": " + b"[" * 126 + b"]" * 126 + b", \"y\": " + b"[" * 127 + b"]" * 127 + b"}",
     "recursion limit exceeded at line 1 column 392"),
    (b"[1e999]", "number out of range at line 1 column 6"),
    (b"{\"a\":\n  \"b\"\n  \"c\"}", "expected `,` or `}` at line 3 column 3"),
    # A key or a value whose opening quote was left out.
    (b"{\"schema\": \"qov.graph.v2\",\n schema_version\": 2}", "expected `\"` at line 2 column 2"),
    (b"{\"schema\": qov.graph.v2\"}", "expected `\"` at line 1 column 12"),
])
def test_documents_that_are_not_json(tmp_path, content, message):
    path = save(tmp_path, content)
    with pytest.raises(_qov.QovError) as info:
        replay(path)
    assert str(info.value) == (f"{path} is not valid JSON. --from-graph reads a document written by "
                               f"`qov ... -t json`: {message}")


def test_a_missing_document(tmp_path):
    with pytest.raises(_qov.QovError) as info:
        replay(tmp_path / "missing.json")
    assert str(info.value) == f"reading saved graph {tmp_path / 'missing.json'}: No such file or directory"


@pytest.mark.parametrize("doc, message", [
    ({"schema": 2}, "missing field `callables` at line 1 column 13"),
    ({}, "missing field `callables` at line 1 column 2"),
    ([{}, {}, []], "invalid length 3, expected struct Graph with 6 elements at line 1 column 12"),
    ({"callables": {}, "files": {}, "unresolved": [], "file_audits": [], "metrics": metrics()},
     "missing field `edges`"),
    ({"callables": {"C1": {"id": "C1"}}}, "missing field `qualified_name` at line 1 column 33"),
    ({"callables": {"c1": {}}}, "invalid id string: c1 at line 1 column 19"),
    ('{"edges": [], "edges": []}', "duplicate field `edges` at line 1 column 21"),
])
def test_documents_that_are_no_graph(tmp_path, doc, message):
    path = save(tmp_path, doc if isinstance(doc, str) else json.dumps(doc))
    with pytest.raises(_qov.QovError) as info:
        replay(path)
    assert str(info.value).startswith(f"{path} is JSON but not a qov graph document: {message}")


@pytest.mark.parametrize("index, first, second", [
    ("callables", "C1", "C01"), ("callables", "Ca", "CA"), ("callables", "C00z", "CZ"),
    ("files", "F2", "F002"), ("files", "Fb", "FB"),
])
def test_two_keys_that_read_as_one_id_are_refused_naming_both(tmp_path, index, first, second):
    doc = rich_document()
    make = callable_record if index == "callables" else file_record
    args = (lambda key: (key, "app.x", "F1", 1)) if index == "callables" else (lambda key: (key, "/w/x.py"))
    doc[index] = {first: make(*args(first)), second: make(*args(second))}
    path = save(tmp_path, json.dumps(doc))
    with pytest.raises(_qov.QovError) as info:
        replay(path)
    assert f"ids {first} and {second} read as the same id at line 1" in str(info.value)
    # The same key written twice stays lenient: one record, the later one.
    text = json.dumps(doc).replace(f'"{second}": ', f'"{first}": ', 1)
    replayed = replay(save(tmp_path, text, "twice.json"))
    assert len(replayed.to_dict()[index]) == 1


def test_another_schema_is_refused_with_nothing_else_read(tmp_path):
    path = save(tmp_path, '{"schema": "qov.graph.v3", "edges": 1, "edges": 2}')
    with pytest.raises(_qov.QovError) as info:
        replay(path)
    assert str(info.value) == (f'{path} declares schema qov.graph.v3, but this qov reads '
                               f'["qov.graph.v2", "qov.graph.v1"]')


# --- warnings ---------------------------------------------------------------------------------


def test_header_warnings(tmp_path):
    doc = rich_document()
    n, m = len(doc["callables"]), len(doc["edges"])
    summary = f"qov: replayed {{}} — {n} callables, {m} edges"

    path = save(tmp_path, json.dumps(dict(doc, schema="qov.graph.v1")), "v1.json")
    assert replay(path).notices == [summary.format(path)]

    path = save(tmp_path, json.dumps(dict(doc, qov_version="0.10.0")), "old.json")
    assert replay(path).notices == [
        f"warning: {path} was written by qov 0.10.0, this is qov 0.10.1. Node ids are not comparable across "
        "versions.",
        summary.format(path)]

    path = save(tmp_path, json.dumps(dict(doc, qov_version=10)), "numver.json")
    assert replay(path).notices == [summary.format(path)]

    no_schema = f"warning: {{}} carries no `schema` key — it predates qov 0.10.1 or was not written by qov. " \
                "Reading it anyway; node ids are not comparable across versions."
    headerless = {k: v for k, v in doc.items() if k not in ("schema", "qov_version")}
    path = save(tmp_path, json.dumps(headerless), "bare.json")
    assert replay(path).notices == [no_schema.format(path), summary.format(path)]

    # The six values as an array: no keys, so no schema (and no version check).
    path = save(tmp_path, json.dumps(list(headerless.values())), "array.json")
    replayed = replay(path)
    assert replayed.notices == [no_schema.format(path), summary.format(path)]
    assert replayed.to_json() == dumps(doc)


def test_already_filtered_warning(tmp_path):
    doc = rich_document()
    doc["metrics"]["callables"] = 100
    path = save(tmp_path, json.dumps(doc))
    assert replay(path).notices[0] == (
        f"warning: {path} holds 5 of the 100 callable(s) its run analyzed — it was already filtered. Anything "
        "pruned then cannot come back now; re-run the analysis to widen it.")
    doc["metrics"]["callables"] = 5
    path = save(tmp_path, json.dumps(doc), "whole.json")
    assert len(replay(path).notices) == 1


def test_a_failure_after_warnings_returns_only_the_error(tmp_path):
    path = save(tmp_path, '{"qov_version": "0.9", "callables": {}}')
    with pytest.raises(_qov.QovError) as info:
        replay(path)
    assert "warning:" not in str(info.value)
    assert str(info.value).endswith("missing field `files` at line 1 column 39")


# --- dangling ids and hostile content -----------------------------------------------------------


def test_dangling_ids_are_read_and_tolerated_everywhere(tmp_path):
    doc = rich_document()
    doc["edges"].append(edge("C1", "Cmissing", 4))
    doc["edges"].append(edge("Cghost", "C2", 5))
    doc["callables"]["C3"]["file"] = "Fnowhere"
    doc["callables"]["C4"] = callable_record("C9", "app.mislabelled", "F1", 7)  # id differs from its key
    doc["unresolved"][1]["src"] = "Czzz"
    path = save(tmp_path, dumps(doc))
    replayed = replay(path)
    assert replayed.to_json() == dumps(doc)
    for render in (replayed.to_mermaid, replayed.to_dot, replayed.to_graphml):
        assert render() and render(locations=True)
    assert replayed.to_mermaid(node_ids="hash") and replayed.to_mermaid(node_ids="short", locations=True)
    assert [c.qualified_name for c in replayed.callees_of("app.main")] == ["app.helper", "lib.ünïcode\t\u0001"]
    assert [c.qualified_name for c in replayed.callers_of("app.helper")] == ["app.main"]
    assert replayed.callable("lib.ünïcode\t\u0001").file == int("nowhere", 36)
    assert {e.dst for e in replayed.edges} >= {int("missing", 36)}


def test_stored_paths_are_text_only(tmp_path):
    secret = tmp_path / "secret.txt"
    secret.write_text("never read")
    doc = rich_document()
    doc["files"]["F1"]["path"] = str(secret)
    doc["files"]["F2"]["path"] = "/dev/zero"
    doc["file_audits"][0]["path"] = "../../../../etc/shadow"
    path = save(tmp_path, dumps(doc))
    secret.chmod(0)
    replayed = replay(path)
    assert [str(f.path) for f in replayed.files][:2] == [str(secret), "/dev/zero"]
    assert replayed.to_json() == dumps(doc)


def test_a_document_of_a_hundred_megabytes(tmp_path):
    count = 300_000
    parts = []
    for i in range(count):
        cid = f"C{i:x}"
        parts.append(f'"{cid}": {{"id": "{cid}", "qualified_name": "pkg.mod{i % 97}.function_{i}", '
                     f'"simple_name": "function_{i}", "kind": "function", "language": "python", "file": "F1", '
                     f'"start_line": {i}, "end_line": {i + 3}, "start_byte": {i * 40}, "end_byte": {i * 40 + 90}, '
                     f'"signature_hint": "def function_{i}(argument_one, argument_two, argument_three)"}}')
    edges = ",".join(f'{{"src": "C{i:x}", "dst": "C{(i * 7 + 1) % count:x}", "site_line": {i}, "site_byte": 1, '
                     f'"confidence": "high", "via": {{"kind": "direct"}}, "resolver": "intra-file"}}'
                     for i in range(count))
    text = ('{"schema": "qov.graph.v2", "qov_version": "0.10.1", "callables": {' + ",".join(parts) + '}, '
            '"files": {"F1": ' + json.dumps(file_record("F1", "/w/a.py")) + '}, "edges": [' + edges + '], '
            '"unresolved": [], "file_audits": [], "metrics": ' + json.dumps(metrics(count, count)) + '}')
    assert len(text) > 100_000_000
    path = save(tmp_path, text)
    del parts, edges, text
    replayed = replay(path)
    assert replayed.notices == [f"qov: replayed {path} — {count} callables, {count} edges"]
    assert replayed.metrics.callables == count
    assert len(replayed.to_json()) > 100_000_000
