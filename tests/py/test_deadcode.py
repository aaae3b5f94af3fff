"""Dead-code analysis end to end through `_qov.analyze(..., dead_code=True)`.

Each tree (tests/fixtures/deadcode/python, and the inline trees of the other languages)
holds live code, a dead function, a dead function called only by dead code, a
dead cycle, a framework handler, a test, an exported name and a name the configuration
file allows. What Python sees of a finding is its band, on `Callable.unreferenced`; the
kinds and evidence behind the bands are checked in tests/cpp/deadcode_pipeline_test.cpp.

The framework handler waits for the framework entry nodes, the other languages for their
plugins; each is marked xfail(strict=True) until then, so it fails loudly once it passes.
"""
import json
import shutil
from pathlib import Path

import pytest

import _qov
from trees import write_tree

FIXTURE = Path(__file__).resolve().parent.parent / "fixtures" / "deadcode" / "python"
ALLOW = (FIXTURE / "qov-deadcode.toml").read_text()



@pytest.fixture(scope="module")
def python_tree(tmp_path_factory):
    # Copied out of the source tree: below a directory named "tests" every file would count
    # as a test file.
    return Path(shutil.copytree(FIXTURE, tmp_path_factory.mktemp("deadcode") / "py"))


def bands(graph):
    return {c.qualified_name: c.unreferenced for c in graph.callables}


@pytest.fixture(scope="module")
def low(python_tree):
    return _qov.analyze(python_tree, dead_code=True, dead_code_confidence="low")


@pytest.mark.parametrize("name, band", [
    ("app.main", None),                  # an entry point by name
    ("app._live_private", None),         # called from main
    ("app._dead_private", "high"),       # never referenced, private, every signal present
    ("app.public_dead", "medium"),       # public: someone outside may call it
    ("app.exported_api", None),          # named in __all__
    ("app._dead_caller", "high"),        # never referenced; it calls dead code itself
    ("app._allowed_dead", None),         # accepted in qov-deadcode.toml
    ("test_app.test_main", None),        # a test is a root
    ("test_app._unused_fixture_helper", None),  # test code is left out unless include_tests
    ("app._only_by_dead", "medium"),     # reachable only from dead code
    ("app._cycle_a", "medium"),          # a dead cycle
    ("app._cycle_b", "medium"),
])
def test_python_bands(low, name, band):
    assert bands(low)[name] == band


def test_python_framework_handler(low):
    assert bands(low)["web.list_items"] is None  # live through its entry node


def test_threshold_and_summary(python_tree, low):
    marked_low = [n for n, b in bands(low).items() if b]
    high = _qov.analyze(python_tree, dead_code=True)
    marked_high = {n: b for n, b in bands(high).items() if b}
    assert set(marked_high.values()) == {"high"}
    assert set(marked_high) < set(marked_low)
    withheld = len(marked_low) - len(marked_high)
    (dead_code_line,) = [n for n in high.notices if n.startswith("qov: dead-code:")]
    assert dead_code_line == (
        f"qov: dead-code: {len(marked_high)} callable(s) marked unreferenced at high confidence, "
        f"{withheld} withheld \u2014 BEST EFFORT, every finding is a hypothesis")
    assert all(c.unreferenced is None for c in _qov.analyze(python_tree).callables)


def test_tests_included(python_tree):
    graph = _qov.analyze(python_tree, dead_code=True, include_tests=True)
    assert bands(graph)["test_app._unused_fixture_helper"] == "high"


def test_marks_reach_every_rendering(python_tree):
    graph = _qov.analyze(python_tree, dead_code=True, filter=["_dead_private"])
    assert [(c.qualified_name, c.unreferenced) for c in graph.callables] == [("app._dead_private", "high")]
    (node,) = json.loads(graph.to_json())["callables"].values()
    assert node["unreferenced"] == "high"
    assert "unreferenced" in graph.to_dot()
    assert '<data key="unreferenced">high</data>' in graph.to_graphml()


def test_user_patterns(python_tree, tmp_path):
    config = tmp_path / "roots.toml"
    config.write_text('roots = ["^app\\\\.public_dead$", "no-such-name"]\n' + ALLOW)
    graph = _qov.analyze(python_tree, dead_code=True, dead_code_confidence="low", roots=config,
                         ignore_names=["_dead_caller"])
    marked = {n for n, b in bands(graph).items() if b}
    assert "app.public_dead" not in marked     # a configured root
    assert "app._dead_caller" not in marked    # ignored by name
    assert "app._dead_private" in marked


@pytest.mark.parametrize("options, message", [
    ({"ignore_names": ["("]}, "running dead-code analysis: invalid regex pattern '(': "),
    ({"filter": ["glob:["]}, "running dead-code analysis: invalid glob pattern '[': "),
    ({"ignore_attributes": ["a("]}, "running dead-code analysis: invalid regex pattern 'a(': "),
])
def test_bad_patterns_fail_the_step(python_tree, options, message):
    with pytest.raises(_qov.QovError) as info:
        _qov.analyze(python_tree, dead_code=True, **options)
    assert str(info.value).startswith(message)


def test_ignore_attributes_note(tmp_path):
    root = write_tree(tmp_path / "plain", {"m.py": "def _f():\n    return 1\n"})
    graph = _qov.analyze(root, dead_code=True, ignore_attributes=["deprecated"])
    assert graph.notices[-3] == (
        "note: --ignore-attributes matched nothing \u2014 no callable in this run carries attributes "
        "(attribute capture: cpp, csharp, java, javascript, kotlin, php, python, rust, typescript)")


def test_report_unreferenced_ends_the_run(python_tree):
    graph = _qov.analyze(python_tree, report_unreferenced=True, dead_code=True, filter=["nothing"])
    assert len(graph.callables) == len(_qov.analyze(python_tree).callables)
    assert all(c.unreferenced is None for c in graph.callables)
    assert not any(line.startswith("qov: dead-code:") for line in graph.notices)


# The same shapes in the other languages: a dead function is marked, live, exported,
# test and allowed callables are not. Marked at "low" so that the language's own evidence
# (missing visibility or attributes) cannot hide a mark.
OTHER_TREES = {
    "javascript": {
        "app.js": (
            "export function exportedApi() { return 4; }\n"
            "function main() { return liveHelper(); }\n"
            "function liveHelper() { return 1; }\n"
            "function deadFn() { return 2; }\n"
            "function deadCaller() { return onlyByDead(); }\n"
            "function onlyByDead() { return 5; }\n"
            "function cycleA(n) { return cycleB(n - 1); }\n"
            "function cycleB(n) { return cycleA(n); }\n"
            "function allowedDead() { return 6; }\n"
            "main();\n"
        ),
        "server.js": "const app = require('express')();\napp.get('/items', function listItems(req, res) { res.send([]); });\n",
        "app.test.js": "test('main', () => { main(); });\n",
    },
    "typescript": {
        "app.ts": (
            "export function exportedApi(): number { return 4; }\n"
            "function main(): number { return liveHelper(); }\n"
            "function liveHelper(): number { return 1; }\n"
            "function deadFn(): number { return 2; }\n"
            "function deadCaller(): number { return onlyByDead(); }\n"
            "function onlyByDead(): number { return 5; }\n"
            "function cycleA(n: number): number { return cycleB(n - 1); }\n"
            "function cycleB(n: number): number { return cycleA(n); }\n"
            "function allowedDead(): number { return 6; }\n"
            "main();\n"
        ),
    },
    "go": {
        "main.go": (
            "package main\n\n"
            "func main() { liveHelper() }\n\n"
            "func liveHelper() int { return 1 }\n\n"
            "func deadFn() int { return 2 }\n\n"
            "func deadCaller() int { return onlyByDead() }\n\n"
            "func onlyByDead() int { return 5 }\n\n"
            "func cycleA(n int) int { return cycleB(n - 1) }\n\n"
            "func cycleB(n int) int { return cycleA(n) }\n\n"
            "func allowedDead() int { return 6 }\n"
        ),
        "main_test.go": "package main\n\nimport \"testing\"\n\nfunc TestMain2(t *testing.T) { main() }\n",
    },
    "rust": {
        "src/main.rs": (
            "pub use crate::api::exported_api;\n"
            "mod api;\n"
            "fn main() { live_helper(); }\n"
            "fn live_helper() -> i32 { 1 }\n"
            "fn dead_fn() -> i32 { 2 }\n"
            "fn dead_caller() -> i32 { only_by_dead() }\n"
            "fn only_by_dead() -> i32 { 5 }\n"
            "fn cycle_a(n: i32) -> i32 { cycle_b(n - 1) }\n"
            "fn cycle_b(n: i32) -> i32 { cycle_a(n) }\n"
            "fn allowed_dead() -> i32 { 6 }\n"
            "#[test]\nfn checks_main() { main(); }\n"
        ),
        "src/api.rs": "pub fn exported_api() -> i32 { 4 }\n",
    },
    "java": {
        "App.java": (
            "public class App {\n"
            "  public static void main(String[] args) { liveHelper(); }\n"
            "  private static int liveHelper() { return 1; }\n"
            "  private static int deadFn() { return 2; }\n"
            "  private static int deadCaller() { return onlyByDead(); }\n"
            "  private static int onlyByDead() { return 5; }\n"
            "  private static int cycleA(int n) { return cycleB(n - 1); }\n"
            "  private static int cycleB(int n) { return cycleA(n); }\n"
            "  private static int allowedDead() { return 6; }\n"
            "}\n"
        ),
        "AppTest.java": "public class AppTest {\n  @Test\n  public void checksMain() { App.main(null); }\n}\n",
    },
}

SHAPES = {
    "javascript": {"dead": "deadFn", "live": "liveHelper", "only_by_dead": "onlyByDead", "cycle": "cycleA",
                   "kept": ["exportedApi", "main", "allowedDead", "listItems"]},
    "typescript": {"dead": "deadFn", "live": "liveHelper", "only_by_dead": "onlyByDead", "cycle": "cycleA",
                   "kept": ["exportedApi", "main", "allowedDead"]},
    "go": {"dead": "deadFn", "live": "liveHelper", "only_by_dead": "onlyByDead", "cycle": "cycleA",
           "kept": ["main", "allowedDead", "TestMain2"]},
    "rust": {"dead": "dead_fn", "live": "live_helper", "only_by_dead": "only_by_dead", "cycle": "cycle_a",
             "kept": ["main", "allowed_dead", "checks_main", "exported_api"]},
    "java": {"dead": "deadFn", "live": "liveHelper", "only_by_dead": "onlyByDead", "cycle": "cycleA",
             "kept": ["main", "allowedDead", "checksMain"]},
}


# Languages whose plugin gives facts; the others wait for theirs. JavaScript and TypeScript
# give facts, but their dead-code result is not right yet.
LANGUAGES_WITH_FACTS = {"go", "java", "rust"}
JS_TS_GAP = "an exported function is still marked and a function called only from dead code is not"
WAITING = {"javascript": JS_TS_GAP, "typescript": JS_TS_GAP}


@pytest.mark.parametrize("language", [
    language if language in LANGUAGES_WITH_FACTS
    else pytest.param(language, marks=pytest.mark.xfail(
        strict=True, reason=WAITING.get(language, "needs the language's plugin")))
    for language in sorted(OTHER_TREES)
])
def test_other_languages(tmp_path, language):
    shape = SHAPES[language]
    files = dict(OTHER_TREES[language])
    files["qov-deadcode.toml"] = '[[allow]]\nname = "(allowedDead|allowed_dead)$"\n'
    root = write_tree(tmp_path / language, files)
    graph = _qov.analyze(root, dead_code=True, dead_code_confidence="low")
    marked = {c.simple_name for c in graph.callables if c.unreferenced}
    names = {c.simple_name for c in graph.callables}
    for name in [shape["dead"], "deadCaller" if language != "rust" else "dead_caller", shape["only_by_dead"],
                 shape["cycle"]]:
        assert name in marked, name
    for name in [shape["live"], *shape["kept"]]:
        assert name in names and name not in marked, name
