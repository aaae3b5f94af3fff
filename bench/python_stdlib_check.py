"""Checks the Python plugin against a large real tree: analyzes the interpreter's standard
library directory (or the directories given), samples the Python callables found and checks
that each one's recorded start line really holds its definition: "def NAME" (possibly
"async def NAME") for a function or method, "NAME = lambda" (or "NAME: T = lambda") for a
name-bound lambda.

    python bench/python_stdlib_check.py [--sample N] [--seed S] [tree ...]

Prints the counts and every mismatch; exits 1 when any sampled callable misses.
"""
import argparse
import re
import sys
import sysconfig
import time

import _qov
from sample_lines import check_lines, sample_of, source_lines


def definition_at(lines, callable_):
    """Whether the callable's start line holds its definition."""
    if not 1 <= callable_.start_line <= len(lines):
        return False
    line = lines[callable_.start_line - 1]
    name = re.escape(callable_.simple_name)
    if callable_.kind == "closure":
        return re.match(rf"\s*{name}\s*(:[^=]*)?=\s*lambda\b", line) is not None
    return re.match(rf"\s*(async\s+)?def\s+{name}\s*[(\[]", line) is not None


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--sample", type=int, default=5000, help="callables to check (0: all)")
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("trees", nargs="*")
    args = parser.parse_args(argv[1:])
    trees = args.trees or [sysconfig.get_paths()["stdlib"]]
    misses = total_checked = 0
    for tree in trees:
        start = time.perf_counter()
        graph = _qov.analyze(tree)
        elapsed = time.perf_counter() - start
        paths = {f.id: f.path for f in graph.files if f.language == "python"}
        found = [c for c in graph.callables if not c.synthetic and c.file in paths]
        sample = sample_of(found, args.sample, args.seed)
        # A notebook's lines refer to the text converted from it: not checked here.
        checked, missed = check_lines(sample, paths, definition_at,
                                      lambda path: None if path.suffix == ".ipynb" else source_lines(path))
        total_checked += checked
        misses += missed
        print(f"{tree}: {len(paths)} Python files, {len(found)} callables, {len(sample)} sampled, "
              f"{elapsed:.2f} s analyze")
    print(f"checked {total_checked}, mismatches {misses}")
    return 1 if misses else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
