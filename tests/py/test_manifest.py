"""deps/manifest.toml explains every grammar on its own: why the package, what its plugin
reads from it and how the plugin copes where the grammar differs, with no pointer to a
document the repository does not hold."""
import re
import tomllib
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
# What a note written against some outside document looks like: a section sign, a bare
# section or part number, a markdown file name, an absolute path.
OUTSIDE = re.compile(r"§|\b(?:section|part) \d|\b[\w-]+\.md\b|(?:^|\s)/\w", re.IGNORECASE)


def grammars():
    with (ROOT / "deps" / "manifest.toml").open("rb") as fh:
        return [p for p in tomllib.load(fh)["package"] if p["role"] == "grammar"]


def test_every_grammar_says_why_what_is_read_and_how_it_differs():
    faults = []
    for pkg in grammars():
        for field in ("reason", "reads", "differs"):
            if not isinstance(pkg.get(field), str):
                faults.append(f"{pkg['id']}: no {field}")
        for field in ("reason", "reads"):
            if not pkg.get(field, "").strip():
                faults.append(f"{pkg['id']}: empty {field}")
        for field in ("reason", "reads", "differs"):
            hit = OUTSIDE.search(pkg.get(field) or "")
            if hit:
                faults.append(f"{pkg['id']}: {field} points outside the repository ({hit.group(0)!r})")
    assert not faults, "\n".join(faults)


def test_outside_references_are_recognised():
    for text in ["fits §3", "see design.md", "as Section 3 says", "the rule of part 7", "in /opt/docs"]:
        assert OUTSIDE.search(text), text
    for text in ["../../common/scanner.h", "newest crate; C scanner", "`p->*m` reads as a cast",
                 "part of the name", "System.IO.File"]:
        assert not OUTSIDE.search(text), text
