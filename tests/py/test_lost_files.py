"""No file is lost without a word: files that a layout grammar's column questions pushed over
the parse budget, entries that cannot be read or vanish while the tree is walked, roots that
overlap, and a run interrupted by Ctrl-C."""
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
from pathlib import Path

import pytest

import _qov
from trees import keep_editing, python_tree_copies, write_python_tree, write_tree

NOBODY = 65534


def skip_records(graph):
    """The skip records of the graph document, as (path name, kind, detail)."""
    return [(Path(a["path"]).name, a["skip_reason"]["kind"], a["skip_reason"].get("detail"))
            for a in graph.to_dict()["file_audits"] if a.get("skip_reason")]


# --- files that are long lists of one-line declarations ------------------------------------------

def fsharp_lets(n):
    return "module Many\n\n" + "".join(f"let f{i} x = x + {i}\n" for i in range(n))


def scala_defs(n):
    return "object Many {\n" + "".join(f"  def f{i}(x: Int): Int = x + {i}\n" for i in range(n)) + "}\n"


def python_defs(n):
    return "".join(f"def f{i}(x):\n    return x + {i}\n\n" for i in range(n))


@pytest.mark.parametrize("name, text, callables", [
    ("Many.fs", fsharp_lets(500), 500),
    ("Many.fs", fsharp_lets(3000), 3000),
    ("Many.scala", scala_defs(1000), 1000),
    ("many.py", python_defs(3000), 3000),
], ids=["fsharp-500", "fsharp-3000", "scala-1000", "python-3000"])
def test_long_lists_of_declarations_are_analysed(tmp_path, name, text, callables):
    root = write_tree(tmp_path / "t", {name: text})
    graph = _qov.analyze(root)
    assert [f.parse_status for f in graph.files] == ["ok"]
    assert len(graph.callables) == callables
    assert skip_records(graph) == []


# --- every skip is named with its reason ---------------------------------------------------------

def test_every_skip_is_named_in_the_file_audits_and_lost_ones_in_a_warning(tmp_path):
    root = write_tree(tmp_path / "t", {
        "ok.py": "def f():\n    pass\n",
        "blob.py": "x = 1\0\n",
        "readme.txt": "words\n",
        "deep.py": "x = " + "(" * 5000 + "1" + ")" * 5000 + "\n",
        "node_modules/dep.js": "function f() {}\n",
    })
    graph = _qov.analyze(root)
    records = skip_records(graph)
    assert sorted(records) == sorted([
        ("readme.txt", "unknown-extension", None),
        ("deep.py", "too-deep", 4000),
        ("blob.py", "binary", None),
        ("dep.js", "builtin", "node_modules"),
    ])
    audits = {Path(a["path"]).name: a for a in graph.to_dict()["file_audits"]}
    assert audits["deep.py"]["parse_status"] == "skipped" and audits["deep.py"]["file"].startswith("F")
    # Only the file lost to a failure is named in the warning; the others were left out on purpose.
    warnings = [n for n in graph.notices if n.startswith("warning: ")]
    assert warnings == [f"warning: 1 file(s) could not be analysed: {root / 'deep.py'} "
                        "(too-deep: deeper than 4000) [each with its reason in the file audits]"]


def test_the_warning_names_five_and_says_there_are_more(tmp_path):
    root = write_tree(tmp_path / "t", {f"d{i}.py": "x = " + "(" * 5000 + ")" * 5000 + "\n" for i in range(7)})
    graph = _qov.analyze(root)
    warning = next(n for n in graph.notices if n.startswith("warning: "))
    assert warning.startswith("warning: 7 file(s) could not be analysed: ")
    assert warning.count("(too-deep: deeper than 4000)") == 5
    assert warning.endswith("; \u2026 [each with its reason in the file audits]")
    assert len(skip_records(graph)) == 7


# --- entries that cannot be read, or change while the tree is walked -----------------------------

CHILD = r"""
import json, os, sys
from pathlib import Path
if os.geteuid() == 0:
    os.setgroups([]); os.setgid(%d); os.setuid(%d)
import _qov
graph = _qov.analyze(sys.argv[1:])
print(json.dumps({
    "files": sorted(Path(f.path).name for f in graph.files),
    "skips": sorted([Path(a["path"]).name, a["skip_reason"]["kind"], a["skip_reason"].get("detail")]
                    for a in graph.to_dict()["file_audits"]),
    "notices": graph.notices,
}))
""" % (NOBODY, NOBODY)


def analyze_as_nobody(*roots):
    """Root reads every file whatever its mode bits, so the run drops to the uid of nobody."""
    proc = subprocess.run([sys.executable, "-c", CHILD, *map(str, roots)], capture_output=True, text=True,
                          timeout=120)
    assert proc.returncode == 0, proc.stderr[-3000:]
    return json.loads(proc.stdout)


@pytest.fixture
def open_tmp():
    # nobody must be able to reach the tree, and pytest's own temporary directory is closed to
    # other users.
    path = Path(tempfile.mkdtemp(prefix="qov-lost-"))
    os.chmod(path, 0o755)
    yield path
    for p in [path, *path.rglob("*")]:
        if p.is_dir() and not p.is_symlink():
            os.chmod(p, 0o755)
    shutil.rmtree(path)


def test_unreadable_files_and_directories_are_skips_and_the_run_goes_on(open_tmp):
    if os.geteuid() != 0 and os.getuid() != NOBODY:
        pytest.skip("needs root (to become nobody) or nobody")
    root = write_tree(open_tmp / "t", {
        "ok.py": "def f():\n    pass\n",
        "secret.py": "def s():\n    pass\n",
        "closed/inner.py": "def i():\n    pass\n",
        "listonly/seen.py": "def l():\n    pass\n",
    })
    for d in [root, *root.rglob("*")]:
        os.chmod(d, 0o755 if d.is_dir() else 0o644)
    os.chmod(root / "secret.py", 0)
    os.chmod(root / "closed", 0)
    os.chmod(root / "listonly", 0o444)  # may be listed, not entered
    try:
        out = analyze_as_nobody(root)
    finally:
        os.chmod(root / "closed", 0o755)
        os.chmod(root / "listonly", 0o755)
        os.chmod(root / "secret.py", 0o644)
    assert out["files"] == ["ok.py"]
    assert out["skips"] == [
        ["closed", "unreadable-directory", "Permission denied"],
        ["listonly", "unreadable-directory", "Permission denied"],
        ["secret.py", "parse-error", f"open {root / 'secret.py'}: Permission denied"],
    ]
    assert any(n.startswith("warning: 3 file(s) could not be analysed: ") for n in out["notices"])


def test_an_unreadable_single_file_root_is_a_skip(open_tmp):
    if os.geteuid() != 0 and os.getuid() != NOBODY:
        pytest.skip("needs root (to become nobody) or nobody")
    secret = open_tmp / "secret.py"
    secret.write_text("def s():\n    pass\n")
    other = write_tree(open_tmp / "t", {"ok.py": "def f():\n    pass\n"})
    os.chmod(other, 0o755)
    os.chmod(other / "ok.py", 0o644)
    os.chmod(secret, 0)
    out = analyze_as_nobody(secret, other)
    assert out["files"] == ["ok.py"]
    assert out["skips"] == [["secret.py", "parse-error", f"open {secret}: Permission denied"]]


def test_a_tree_edited_while_it_is_analysed(tmp_path):
    # Files removed, re-created, turned into directories or FIFOs while runs go on: no run
    # fails; each changed entry is at most a skip of its own. (Root ignores permissions, but
    # not a file that is gone or has changed kind between the listing and the read.)
    root = write_python_tree(tmp_path / "t", packages=4, modules=60, functions=5)
    victims = sorted(root.rglob("*.py"))[::3]
    stop = threading.Event()

    editor = threading.Thread(target=keep_editing, args=(victims, stop))
    editor.start()
    try:
        for _ in range(8):
            graph = _qov.analyze(root, jobs=2)
            kinds = {kind for _, kind, _ in skip_records(graph)}
            assert kinds <= {"parse-error", "unknown-extension", "unreadable-directory"}, kinds
            assert graph.metrics.files_discovered <= 240
    finally:
        stop.set()
        editor.join()


# --- overlapping roots ----------------------------------------------------------------------------

def test_a_file_reached_through_several_roots_is_analysed_once(tmp_path):
    root = write_tree(tmp_path / "t", {
        "a.py": "def a():\n    b()\n",
        "sub/b.py": "def b():\n    pass\n",
        "sub/blob.py": "\0",
    })
    once = _qov.analyze(root)
    for roots, repeated in [
        ([root, root], [(root, root, 3)]),
        ([root, root / "sub"], [(root / "sub", root, 2)]),
        ([root / "sub", root], [(root, root / "sub", 2)]),
        ([root / "sub" / "b.py", root / "sub", str(root) + "/"], [(root / "sub", root / "sub" / "b.py", 1),
                                                                 (str(root) + "/", root / "sub" / "b.py", 1),
                                                                 (str(root) + "/", root / "sub", 1)]),
    ]:
        graph = _qov.analyze(roots)
        assert sorted(c.qualified_name for c in graph.callables) == sorted(c.qualified_name for c in once.callables)
        assert len(graph.edges) == len(once.edges)
        assert graph.metrics.files_discovered == 3 and len(skip_records(graph)) == 1
        notices = [n for n in graph.notices if "already reached" in n]
        assert notices == [f"qov: input path {later} reaches {n} file(s) that input path {earlier} already "
                           "reached; each is analysed once, under the earlier path" for later, earlier, n in repeated]
    # The first root that reaches a file names it.
    graph = _qov.analyze([str(root / "sub"), f"{root}/."])
    assert sorted(f["path"] for f in graph.to_dict()["files"].values()) == [f"{root}/./a.py", f"{root}/sub/b.py"]


# --- Ctrl-C ---------------------------------------------------------------------------------------

INTERRUPTED = r"""
import sys, time, _qov
print("start", flush=True)
t = time.monotonic()
try:
    _qov.analyze(sys.argv[1:], jobs=1)
except KeyboardInterrupt:
    print(f"interrupted {time.monotonic() - t:.3f}", flush=True)
    sys.exit(0)
print("finished", flush=True)
"""


def test_ctrl_c_stops_a_long_run_soon(tmp_path):
    # The run is made of copies of one tree; its length is measured here by analysing one copy,
    # so the time the run goes on after the interrupt is judged as a share of the whole run's,
    # which a busy machine stretches alike, not against a clock.
    roots = python_tree_copies(tmp_path, seconds=10)
    start = time.perf_counter()
    _qov.analyze(roots[0], jobs=1)
    whole = (time.perf_counter() - start) * len(roots)
    proc = subprocess.Popen([sys.executable, "-c", INTERRUPTED, *map(str, roots)], stdout=subprocess.PIPE, text=True)
    assert proc.stdout.readline() == "start\n"
    time.sleep(whole / 10)
    sent = time.perf_counter()
    proc.send_signal(signal.SIGINT)
    out, _ = proc.communicate(timeout=600)
    ended = time.perf_counter() - sent
    assert proc.returncode == 0 and out.startswith("interrupted"), out
    assert ended < whole / 5, f"the run went on for {ended:.2f} s after the interrupt, of {whole:.2f} s in all"
