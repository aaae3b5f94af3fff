"""`since`: the callables a git diff touches join the view patterns. Runs git in a temporary
repository."""
import os
import signal
import subprocess
import sys
import time
from pathlib import Path

import pytest

import _qov
from trees import write_tree

GIT = ["git", "-c", "user.name=t", "-c", "user.email=t@example.com", "-c", "commit.gpgsign=false"]


def git(repo: Path, *args: str) -> None:
    subprocess.run([*GIT, "-C", str(repo), *args], check=True, capture_output=True)


def since_notice(graph):
    return [n for n in graph.notices if n.startswith("qov: --since ")]


APP = ("def keep():\n    return 1\n\n\n"
       "def change():\n    return (1\n+ 2)\n\n\n"
       "def remove():\n    pass\n\n\n"
       "def tail():\n    return 3\n")


@pytest.fixture
def repo(tmp_path, monkeypatch):
    # No repository above the temporary tree can answer for it.
    monkeypatch.setenv("GIT_CEILING_DIRECTORIES", str(tmp_path))
    root = write_tree(tmp_path / "repo", {
        "pkg/__init__.py": "",
        "pkg/app.py": APP,
        "pkg/\u00fcber.py": "def gruss():\n    return 'hallo'\n",
        "notes.txt": "text\n",
    })
    git(root, "init", "-q")
    git(root, "add", "-A")
    git(root, "commit", "-q", "-m", "base")
    return root


def test_seeds_from_edits(repo):
    (repo / "pkg/app.py").write_text(
        "def keep():\n    return 1\n\n\n"
        "def change():\n    return (1\n++ 2)\n\n\n"   # the diff prints "+++ 2)"
        "def tail():\n    return 4\n\n\n"
        "def added():\n    return 5\n")
    (repo / "pkg/\u00fcber.py").write_text("def gruss():\n    return 'servus'\n")
    (repo / "notes.txt").write_text("more\n")
    graph = _qov.analyze(repo, since="HEAD")
    # app.py seeds change, tail and added (not remove: deleted lines mark nothing), the
    # non-ASCII file seeds gruss, notes.txt is changed but unmatched.
    assert since_notice(graph) == ["qov: --since HEAD: 3 file(s) changed, 4 callable seed(s), 1 unmatched file(s)"]
    # The seeds narrow the graph (with no calls between them, to the seeds themselves).
    assert sorted(c.qualified_name for c in graph.callables) == [
        "pkg.app.added", "pkg.app.change", "pkg.app.tail", "pkg.\u00fcber.gruss"]
    # `filter` patterns come first and stay.
    graph = _qov.analyze(repo, since="HEAD", filter=["keep"])
    assert {c.qualified_name for c in graph.callables} == {
        "pkg.app.keep", "pkg.app.added", "pkg.app.change", "pkg.app.tail", "pkg.\u00fcber.gruss"}


# One changed line seeds exactly the callables whose lines hold it, the first and the last
# line included.
@pytest.mark.parametrize("old, new, seeds", [
    ("def change():", "def change(x=0):", ["pkg.app.change"]),          # only the first line
    ("+ 2)", "+ 3)", ["pkg.app.change"]),                                # only the last line
    ("def tail():\n", "def tail():\n    x = 0\n", ["pkg.app.tail"]),   # a line added inside
    ("\n\n\ndef remove", "\n# note\n\ndef remove", []),                 # a line between two callables
])
def test_one_changed_line(repo, old, new, seeds):
    assert APP.count(old) == 1
    (repo / "pkg/app.py").write_text(APP.replace(old, new))
    graph = _qov.analyze(repo, since="HEAD")
    # A changed file none of whose callables the change touches counts as unmatched.
    assert since_notice(graph) == [f"qov: --since HEAD: 1 file(s) changed, {len(seeds)} callable seed(s), "
                                   f"{0 if seeds else 1} unmatched file(s)"]
    if seeds:
        assert sorted(c.qualified_name for c in graph.callables) == seeds


def test_unchanged_tree_and_no_since(repo):
    graph = _qov.analyze(repo, since="HEAD")
    assert since_notice(graph) == ["qov: --since HEAD: 0 file(s) changed, 0 callable seed(s), 0 unmatched file(s)"]
    assert {c.qualified_name for c in graph.callables} >= {"pkg.app.keep", "pkg.app.tail"}
    assert since_notice(_qov.analyze(repo)) == []


def test_redirecting_variables_are_ignored(repo, tmp_path, monkeypatch):
    monkeypatch.setenv("GIT_DIR", str(tmp_path / "elsewhere"))
    monkeypatch.setenv("GIT_INDEX_FILE", str(tmp_path / "elsewhere" / "index"))
    (repo / "pkg/app.py").write_text("def keep():\n    return 2\n")
    graph = _qov.analyze(repo / "pkg" / "app.py", since="HEAD")
    assert since_notice(graph) == ["qov: --since HEAD: 1 file(s) changed, 1 callable seed(s), 0 unmatched file(s)"]


NO_REPOSITORY = ("resolving --since HEAD: `--since` requires a git repository \u2014 "
                 "`git rev-parse --show-toplevel` failed: fatal: not a git repository")


@pytest.mark.parametrize("since, where, options, message", [
    ("no-such-rev", "repo", {},
     "resolving --since no-such-rev: `git diff no-such-rev` failed (exit 128): fatal: "),
    ("-p", "repo", {}, 'resolving --since -p: a revision may not begin with "-" (got `-p`)'),
    # A file of the work tree, not a revision: read as a path, it compared the work tree
    # with the index and the run went on with no changes.
    ("pkg/app.py", "repo", {}, "resolving --since pkg/app.py: `git diff pkg/app.py` failed (exit 128): fatal: "),
    # Cut at its NUL, git would compare against HEAD instead.
    ("HEAD\0~1", "repo", {}, "resolving --since HEAD\\0~1: a revision may not contain a NUL byte (got `HEAD\\0~1`)"),
    ("HEAD", "plain", {}, NO_REPOSITORY),
    # The seeding runs before the report of unreferenced callables ends the run.
    ("HEAD", "plain", {"report_unreferenced": True}, NO_REPOSITORY),
])
def test_failures(repo, tmp_path, since, where, options, message):
    write_tree(tmp_path / "plain", {"m.py": "def f():\n    pass\n"})
    with pytest.raises(_qov.QovError) as info:
        _qov.analyze(tmp_path / where, since=since, **options)
    assert str(info.value).startswith(message)


def test_missing_git(repo, tmp_path, monkeypatch):
    monkeypatch.setenv("PATH", str(tmp_path / "no-bin"))
    with pytest.raises(_qov.QovError) as info:
        _qov.analyze(repo, since="HEAD")
    assert str(info.value) == (
        "resolving --since HEAD: `--since` requires a git repository \u2014 `git rev-parse --show-toplevel` failed: "
        "failed to invoke `git rev-parse`: No such file or directory")


INTERRUPTED_CHILD = r"""
import sys
import _qov
try:
    _qov.analyze(sys.argv[1], since="HEAD")
except KeyboardInterrupt:
    print("interrupted")
"""


def test_a_git_command_that_never_answers_is_ended_by_an_interrupt(repo, tmp_path):
    # The repository's configuration includes a FIFO: git waits on it for ever. Ctrl-C ends
    # the run and git with it.
    fifo = tmp_path / "include.fifo"
    os.mkfifo(fifo)
    git(repo, "config", "include.path", str(fifo))
    child = subprocess.Popen([sys.executable, "-c", INTERRUPTED_CHILD, str(repo)], stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE, text=True, env={**os.environ, "GIT_CEILING_DIRECTORIES": str(tmp_path)})
    try:
        # A writer can open the FIFO once git has opened it to read.
        while True:
            try:
                writer = os.open(fifo, os.O_WRONLY | os.O_NONBLOCK)
                break
            except OSError:
                assert child.poll() is None, child.communicate()
                time.sleep(0.01)
        child.send_signal(signal.SIGINT)
        out, err = child.communicate(timeout=120)
        os.close(writer)
    finally:
        child.kill()
    assert (child.returncode, out, err) == (0, "interrupted\n", "")


@pytest.mark.parametrize("name", ["tab\there.py", "line\nfeed.py", 'quote"d.py', "back\\slash.py", "sp ace.py"])
def test_changed_files_with_names_git_quotes_are_matched(repo, name):
    (repo / "pkg" / name).write_text("def first():\n    return 1\n")
    git(repo, "add", "-A")
    git(repo, "commit", "-q", "-m", "named")
    (repo / "pkg" / name).write_text("def first():\n    return 2\n")
    graph = _qov.analyze(repo, since="HEAD")
    assert since_notice(graph) == ["qov: --since HEAD: 1 file(s) changed, 1 callable seed(s), 0 unmatched file(s)"]
    assert [c.simple_name for c in graph.callables] == ["first"]


def test_a_hostile_repository_runs_none_of_its_commands(repo, tmp_path):
    # Its own configuration and attributes name a clean filter, a textconv driver, an external
    # diff, a file-system monitor and hooks, each of which would leave a mark.
    marks = tmp_path / "marks"
    marks.mkdir()
    (repo / ".gitattributes").write_text("*.py filter=evil diff=evil\n*.txt filter=other\n")
    git(repo, "add", "-A")
    git(repo, "commit", "-q", "-m", "attributes")
    hooks = repo / "hooks"
    hooks.mkdir()
    for hook in ("post-checkout", "pre-commit", "post-index-change"):
        (hooks / hook).write_text(f"#!/bin/sh\ntouch {marks}/hook-{hook}\n")
        (hooks / hook).chmod(0o755)
    for key, command in [
        ("filter.evil.clean", f"touch {marks}/clean; cat"),
        ("filter.evil.smudge", f"touch {marks}/smudge; cat"),
        ("filter.evil.process", f"touch {marks}/process"),
        ("filter.evil.required", "true"),
        ("filter.other.clean", f"touch {marks}/other; cat"),
        ("diff.evil.textconv", f"touch {marks}/textconv; cat"),
        ("diff.evil.command", f"touch {marks}/diff-command"),
        ("diff.external", f"touch {marks}/external"),
        ("core.fsmonitor", f"touch {marks}/fsmonitor"),
        ("core.hooksPath", str(hooks)),
    ]:
        git(repo, "config", key, command)
    (repo / "pkg/app.py").write_text("def keep():\n    return 2\n")
    (repo / "notes.txt").write_text("changed\n")
    graph = _qov.analyze(repo, since="HEAD")
    assert since_notice(graph) == ["qov: --since HEAD: 2 file(s) changed, 1 callable seed(s), 1 unmatched file(s)"]
    assert sorted(p.name for p in marks.iterdir()) == []
    # The marks are real: git run plainly in that repository leaves them.
    subprocess.run(["git", "-C", str(repo), "diff", "HEAD"], capture_output=True)
    subprocess.run(["git", "-C", str(repo), "hash-object", "notes.txt"], capture_output=True)
    assert {"process", "other", "fsmonitor"} <= {p.name for p in marks.iterdir()}
