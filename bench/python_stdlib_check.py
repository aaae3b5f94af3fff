"""Checks the Python plugin against a large real tree, in both directions.

Analyzes the interpreter's standard library directory (or the directories given) and:
- precision: samples the Python callables found and checks that each one's recorded start
  line really holds its definition: "def NAME" (possibly "async def NAME") for a function
  or method, "NAME = lambda" (or "NAME: T = lambda") for a name-bound lambda;
- recall: samples files and checks that every definition the interpreter's own parser (the
  `ast` module) finds in them, every `def` and every name bound to a lambda, has a callable
  of that name starting on its line.
Notebooks are checked the same way against the text they convert to (code cells in order,
each followed by an empty line, magics and shell escapes emptied). A tree without notebooks
gets some: a sample of its modules is written out as notebooks, one cell per top-level
statement with a markdown cell and a magic between them, and analyzed as well.

    python bench/python_stdlib_check.py [--sample N] [--files N] [--notebooks N] [--seed S] [tree ...]

Prints the counts and every mismatch; exits 1 when any check misses.
"""
import argparse
import ast
import json
import random
import re
import sys
import sysconfig
import tempfile
import time
import warnings
from pathlib import Path

import _qov


# Directory names below which the walker analyses nothing.
BUILTIN_SKIP_NAMES = {"bin", "obj", "venv", "dist", ".git", ".venv", "build", ".next", ".nuxt", "vendor", "target",
                      ".cargo", ".gradle", "__pycache__", "node_modules", "site-packages"}


def definition_at(lines, callable_):
    """Whether the callable's start line holds its definition."""
    if not 1 <= callable_.start_line <= len(lines):
        return False
    line = lines[callable_.start_line - 1]
    name = re.escape(callable_.simple_name)
    if callable_.kind == "closure":
        return re.match(rf"\s*{name}\s*(:[^=]*)?=\s*lambda\b", line) is not None
    return re.match(rf"\s*(async\s+)?def\s+{name}\s*[(\[]", line) is not None


def notebook_text(raw):
    """The Python text a notebook converts to, or None for a notebook that is not JSON."""
    try:
        doc = json.loads(raw)
        cells = doc["cells"]
    except (ValueError, KeyError, TypeError):
        return None
    out = ""
    for cell in cells:
        if not isinstance(cell, dict) or cell.get("cell_type") != "code":
            continue
        source = cell.get("source")
        if isinstance(source, list):
            source = "".join(s for s in source if isinstance(s, str))
        if not isinstance(source, str):
            continue
        # Lines end at line feeds, taking a carriage return before one with them; a final
        # line feed starts no empty last line.
        pieces = source.split("\n")
        ended = source.endswith("\n")
        if ended:
            pieces.pop()
        lines = []
        for k, line in enumerate(pieces):
            if (k + 1 < len(pieces) or ended) and line.endswith("\r"):
                line = line[:-1]
            lines.append("" if line.lstrip()[:1] in ("%", "!", "?") else line)
        joined = "\n".join(lines)
        if not joined.strip():
            continue
        if out and not out.endswith("\n"):
            out += "\n"
        out += joined if joined.endswith("\n") else joined + "\n"
        out += "\n"
    return out


def source_text(path):
    raw = Path(path).read_bytes().decode("utf-8", errors="replace")
    return notebook_text(raw) if Path(path).suffix.lower() == ".ipynb" else raw


def definitions(text):
    """(line, name) of every def and every name bound to a lambda, by the interpreter's parser;
    None when it cannot parse the text."""
    try:
        with warnings.catch_warnings():
            warnings.simplefilter("ignore")
            tree = ast.parse(text)
    except (SyntaxError, ValueError):
        return None
    found = []
    for node in ast.walk(tree):
        if isinstance(node, (ast.FunctionDef, ast.AsyncFunctionDef)):
            found.append((node.lineno, node.name))
        elif isinstance(node, (ast.Assign, ast.AnnAssign)) and isinstance(node.value, ast.Lambda):
            targets = node.targets if isinstance(node, ast.Assign) else [node.target]
            if len(targets) == 1 and isinstance(targets[0], ast.Name):
                found.append((node.lineno, targets[0].id))
    return found


def write_notebooks(modules, out_dir):
    """Each module as a notebook: one code cell per top-level statement, a markdown cell and
    a cell holding a magic in between. Returns how many were written."""
    written = 0
    for i, path in enumerate(modules):
        text = Path(path).read_bytes().decode("utf-8", errors="replace")
        try:
            tree = ast.parse(text)
        except (SyntaxError, ValueError):
            continue
        lines = text.splitlines(keepends=True)
        starts = [min([n.lineno] + [d.lineno for d in getattr(n, "decorator_list", [])]) for n in tree.body]
        if not starts:
            continue
        cells = []
        for k, start in enumerate(starts):
            end = starts[k + 1] - 1 if k + 1 < len(starts) else len(lines)
            chunk = lines[start - 1:end]
            if k == 0:
                chunk = lines[:end]
            cells.append({"cell_type": "code", "metadata": {}, "source": chunk, "outputs": [], "execution_count": None})
            if k % 5 == 2:
                cells.append({"cell_type": "markdown", "metadata": {}, "source": ["# def not_code():\n"]})
                cells.append({"cell_type": "code", "metadata": {}, "source": ["%time\n", "_ = 1\n"], "outputs": [],
                              "execution_count": None})
        doc = {"cells": cells, "metadata": {}, "nbformat": 4, "nbformat_minor": 5}
        (out_dir / f"nb{i}_{Path(path).stem}.ipynb").write_text(json.dumps(doc))
        written += 1
    return written


class Check:
    def __init__(self):
        self.precision_checked = self.precision_misses = 0
        self.recall_checked = self.recall_misses = 0
        self.recall_files = self.unparsed_files = self.skipped_files = 0

    def run(self, tree, args, label=None):
        start = time.perf_counter()
        graph = _qov.analyze(tree)
        elapsed = time.perf_counter() - start
        paths = {f.id: f.path for f in graph.files if f.language == "python"}
        found = [c for c in graph.callables if not c.synthetic and c.file in paths]
        rng = random.Random(args.seed)
        sample = found if args.sample <= 0 or args.sample >= len(found) else rng.sample(found, args.sample)
        cache = {}

        def lines_of(path):
            if path not in cache:
                text = source_text(path)
                cache[path] = None if text is None else text.split("\n")
            return cache[path]

        for c in sample:
            lines = lines_of(paths[c.file])
            if lines is None:
                continue
            self.precision_checked += 1
            if not definition_at(lines, c):
                self.precision_misses += 1
                got = lines[c.start_line - 1].strip() if 1 <= c.start_line <= len(lines) else "<no such line>"
                print(f"MISS {c.qualified_name} {paths[c.file]}:{c.start_line}: {got!r}")

        # Recall: every definition of a sample of files has its callable. Files the analysis
        # passed over (too deep, unreadable) are counted apart.
        by_file = {}
        for c in found:
            by_file.setdefault(c.file, set()).add((c.start_line, c.simple_name))
        analysed = {p: fid for fid, p in paths.items()}
        candidates = sorted(p for p in Path(tree).rglob("*") if p.suffix.lower() in (".py", ".ipynb") and p.is_file()
                            and not BUILTIN_SKIP_NAMES & set(p.relative_to(tree).parts))
        files = candidates if args.files <= 0 or args.files >= len(candidates) else rng.sample(candidates, args.files)
        for path in files:
            text = source_text(path)
            defs = None if text is None else definitions(text)
            if defs is None:
                self.unparsed_files += 1
                continue
            if path not in analysed:
                self.skipped_files += 1
                continue
            self.recall_files += 1
            have = by_file.get(analysed[path], set())
            for line, name in defs:
                self.recall_checked += 1
                if (line, name) not in have:
                    self.recall_misses += 1
                    print(f"NOT FOUND {name} {path}:{line}")
        print(f"{label or tree}: {len(paths)} Python files, {len(found)} callables, {len(sample)} sampled; "
              f"{len(files)} files sampled for recall; {elapsed:.2f} s analyze")

    def report(self):
        print(f"precision: checked {self.precision_checked}, mismatches {self.precision_misses}")
        print(f"recall: {self.recall_files} files, {self.recall_checked} definitions, {self.recall_misses} not found "
              f"({self.unparsed_files} files the interpreter cannot parse and {self.skipped_files} the analysis "
              f"skipped were left out)")
        return 1 if self.precision_misses or self.recall_misses else 0


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--sample", type=int, default=5000, help="callables to check for precision (0: all)")
    parser.add_argument("--files", type=int, default=300, help="files to check for recall (0: all)")
    parser.add_argument("--notebooks", type=int, default=40, help="modules to check again as notebooks")
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("trees", nargs="*")
    args = parser.parse_args(argv[1:])
    trees = args.trees or [sysconfig.get_paths()["stdlib"]]
    check = Check()
    for tree in trees:
        check.run(tree, args)
        if args.notebooks > 0 and not any(Path(tree).rglob("*.ipynb")):
            modules = sorted(p for p in Path(tree).rglob("*.py")
                             if not BUILTIN_SKIP_NAMES & set(p.relative_to(tree).parts))
            chosen = random.Random(args.seed).sample(modules, min(args.notebooks, len(modules)))
            with tempfile.TemporaryDirectory(prefix="qov-notebooks-") as out:
                n = write_notebooks(chosen, Path(out))
                notebook_args = argparse.Namespace(**{**vars(args), "sample": 0, "files": 0})
                check.run(out, notebook_args, label=f"{n} modules of {tree} as notebooks")
    return check.report()


if __name__ == "__main__":
    sys.exit(main(sys.argv))
