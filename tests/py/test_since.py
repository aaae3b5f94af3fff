"""`since`: the callables a git diff touches join the view patterns. Runs git in a temporary
repository."""
import os
import subprocess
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
