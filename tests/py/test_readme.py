"""The README's examples are what a new user runs first: every Python block of it runs from
the repository's root and prints exactly the text block that follows it, and its table of
options names every keyword `analyze` takes.

`python tests/py/test_readme.py --write` runs the blocks and writes what they print into the
README, for when an example changes on purpose."""
import contextlib
import inspect
import io
import os
import re
import sys
from pathlib import Path

import pytest

import _qov

ROOT = Path(__file__).resolve().parents[2]
README = ROOT / "README.md"

# A Python block, the prose between it and the next fence, then the text block it prints.
EXAMPLE = re.compile(r"```python\n(.*?)```\n(.*?)```text\n(.*?)```\n", re.S)


def examples(text):
    return [(m.group(1), m.group(3), m) for m in EXAMPLE.finditer(text)]


def run_block(code):
    out = io.StringIO()
    cwd = os.getcwd()
    os.chdir(ROOT)
    try:
        with contextlib.redirect_stdout(out):
            exec(compile(code, str(README), "exec"), {"__name__": "__readme__"})
    finally:
        os.chdir(cwd)
    return out.getvalue()


def test_every_python_block_has_its_output():
    text = README.read_text(encoding="utf-8")
    assert text.count("```python\n") == len(examples(text)) > 0


@pytest.mark.parametrize("index", range(len(examples(README.read_text(encoding="utf-8")))))
def test_example_prints_what_the_readme_says(index):
    code, expected, _ = examples(README.read_text(encoding="utf-8"))[index]
    assert run_block(code) == expected


def test_option_table_names_every_keyword():
    text = README.read_text(encoding="utf-8")
    section = text.split("### Every option of `analyze`", 1)[1].split("\n### ", 1)[0]
    rows = re.findall(r"^\| `(\w+)` \|", section, re.M)
    keywords = [p for p in inspect.signature(_qov.analyze).parameters if p != "paths"]
    assert rows == keywords


def write():
    text = README.read_text(encoding="utf-8")
    pieces, last = [], 0
    for code, _, m in examples(text):
        pieces.append(text[last:m.start(3)])
        pieces.append(run_block(code))
        last = m.end(3)
    pieces.append(text[last:])
    README.write_text("".join(pieces), encoding="utf-8")


if __name__ == "__main__" and sys.argv[1:] == ["--write"]:
    write()
