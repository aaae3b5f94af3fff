"""Checks the Go plugin against a large real tree, in both directions.

Analyzes Go's own source tree ($(go env GOROOT)/src, or the directories given) and:
- precision: samples the Go callables found and checks that each one's recorded start line
  holds its definition: "func" and then NAME for a function or method,
  "NAME := func" for a bound function literal, "NAME(" for an interface method, and "func"
  for a synthesized inline handler;
- recall: samples files and checks that every line that starts a top-level declaration
  ("func" at the start of the line, outside raw strings) has a callable starting on it.

    python bench/go_source_check.py [--sample N] [--files N] [--seed S] [tree ...]

Prints the counts and every mismatch; exits 1 when any check misses.
"""
import argparse
import random
import re
import shutil
import subprocess
import sys
import time
from pathlib import Path

import _qov


# Directory names below which the walker analyses nothing.
BUILTIN_SKIP_NAMES = {"bin", "obj", "venv", "dist", ".git", ".venv", "build", ".next", ".nuxt", "vendor", "target",
                      ".cargo", ".gradle", "__pycache__", "node_modules", "site-packages"}

FUNC_LINE = re.compile(r"func\s*(\([^)]*\)\s*)?(?P<name>\w+)\s*[\[(]")


def definition_at(lines, c):
    """Whether the callable's start line holds its definition."""
    if not 1 <= c.start_line <= len(lines):
        return False
    line = lines[c.start_line - 1]
    if c.synthetic:
        return "func" in line
    name = re.escape(c.simple_name)
    # The name after "func" on the line (a receiver, comments or generic parameters may stand
    # between them in Go's own test data).
    if re.search(rf"\bfunc\b.*(?<![\w.]){name}(?!\w)", line):
        return True
    if c.kind == "function":  # a bound function literal
        return re.match(rf"\s*{name}\s*:=\s*func\b", line) is not None
    if c.kind != "method":
        return False
    # An interface method: first on its line, or inside a one-line `interface{ M() }`.
    return (re.match(rf"\s*{name}(?!\w)", line) is not None
            or re.search(rf"\binterface\s*{{.*(?<![\w.]){name}\s*\(", line) is not None)


def top_level_funcs(text):
    """(line, name) of every line starting with "func" outside a raw string literal."""
    found = []
    in_raw = False
    for number, line in enumerate(text.split("\n"), 1):
        if not in_raw and line.startswith("func"):
            m = FUNC_LINE.match(line)
            if m:
                found.append((number, m.group("name")))
        if line.count("`") % 2 == 1:
            in_raw = not in_raw
    return found


def go_src():
    go = shutil.which("go")
    if go is None:
        return None
    root = subprocess.run([go, "env", "GOROOT"], capture_output=True, text=True, check=True).stdout.strip()
    return str(Path(root) / "src")


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--sample", type=int, default=5000, help="callables to check for precision (0: all)")
    parser.add_argument("--files", type=int, default=500, help="files to check for recall (0: all)")
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("trees", nargs="*")
    args = parser.parse_args(argv[1:])
    trees = args.trees or [go_src()]
    if not trees or trees[0] is None:
        print("no tree to read (give a directory, or put go on PATH)")
        return 2
    misses = 0
    for tree in trees:
        start = time.perf_counter()
        graph = _qov.analyze(tree)
        elapsed = time.perf_counter() - start
        paths = {f.id: str(f.path) for f in graph.files if f.language == "go"}
        found = [c for c in graph.callables if c.file in paths]
        kinds = {}
        for c in found:
            key = "synthetic" if c.synthetic else c.kind
            kinds[key] = kinds.get(key, 0) + 1
        rng = random.Random(args.seed)
        sample = found if args.sample <= 0 or args.sample >= len(found) else rng.sample(found, args.sample)
        cache = {}

        def lines_of(path):
            if path not in cache:
                cache[path] = Path(path).read_bytes().decode("utf-8", errors="replace").split("\n")
            return cache[path]

        precision_misses = 0
        for c in sample:
            lines = lines_of(paths[c.file])
            if not definition_at(lines, c):
                precision_misses += 1
                got = lines[c.start_line - 1].strip() if 1 <= c.start_line <= len(lines) else "<no such line>"
                print(f"MISS {c.qualified_name} ({c.kind}) {paths[c.file]}:{c.start_line}: {got!r}")

        by_file = {}
        for c in found:
            by_file.setdefault(c.file, set()).add((c.start_line, c.simple_name))
        analysed = {p: fid for fid, p in paths.items()}
        candidates = sorted(p for p in Path(tree).rglob("*.go") if p.is_file()
                            and not BUILTIN_SKIP_NAMES & set(p.relative_to(tree).parts))
        files = candidates if args.files <= 0 or args.files >= len(candidates) else rng.sample(candidates, args.files)
        recall_checked = recall_misses = skipped = 0
        for path in files:
            if str(path) not in analysed:
                skipped += 1
                continue
            have = by_file.get(analysed[str(path)], set())
            for line, name in top_level_funcs(path.read_bytes().decode("utf-8", errors="replace")):
                recall_checked += 1
                if (line, name) not in have:
                    recall_misses += 1
                    print(f"NOT FOUND {name} {path}:{line}")
        print(f"{tree}: {len(paths)} Go files, {len(found)} callables "
              f"({', '.join(f'{k} {v}' for k, v in sorted(kinds.items()))}), {elapsed:.2f} s analyze")
        print(f"precision: {len(sample)} sampled, {precision_misses} mismatches")
        print(f"recall: {len(files) - skipped} files, {recall_checked} top-level funcs, {recall_misses} not found "
              f"({skipped} sampled files the analysis skipped were left out)")
        misses += precision_misses + recall_misses
    return 1 if misses else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
