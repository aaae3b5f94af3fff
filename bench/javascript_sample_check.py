"""Checks the JavaScript and TypeScript plugins against large real trees: analyzes the trees
given (for example packages installed with `npm install` into a temporary folder), samples
the JavaScript and TypeScript callables found and checks that each one's recorded start line
holds its definition: `function NAME` for a function declaration or a named function
expression, `NAME(` for a method (after its decorators), `NAME =` for a variable with a
function value and `.NAME =` for a function assigned to a member. The synthesized inline
handlers are not checked (their name is their line).

    python bench/javascript_sample_check.py [--sample N] [--seed S] tree...

Prints the counts, the share of files with parse status "error" per language, and every
mismatch; exits 1 when any sampled callable misses.
"""
import argparse
import random
import re
import sys
import time
from collections import Counter
from pathlib import Path

import _qov

LANGUAGES = ("javascript", "typescript")


def definition_patterns(name):
    # A computed member name (`[key]() {}`) may span lines: its first line stands for it.
    n = re.escape(name.split("\n")[0].rstrip())
    return (
        re.compile(rf"\bfunction\b\s*\*?\s*{n}\s*[(<]"),                        # declaration, named expression
        re.compile(rf"(?<![\w$.]){n}\s*\??\s*[(<]"),                           # method
        re.compile(rf"(?<![\w$.]){n}\s*(!?\s*:.*)?=(?![=>])"),                # variable (typed too)
        re.compile(rf"\.\s*{n}\s*=(?![=>])"),                                  # member assignment
    )


def definition_at(lines, callable_):
    """Whether the callable's start line (after decorator lines) holds its definition."""
    patterns = definition_patterns(callable_.simple_name)
    i = callable_.start_line - 1
    if not 0 <= i < len(lines):
        return False
    if "\n" in callable_.simple_name:  # a computed name over several lines starts the method
        return lines[i].strip().startswith(callable_.simple_name.split("\n")[0].strip())
    # A decorated method starts at its first decorator.
    while not any(p.search(lines[i]) for p in patterns):
        if not lines[i].lstrip().startswith("@") or i + 1 >= min(len(lines), callable_.end_line):
            return False
        i += 1
    return True


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--sample", type=int, default=5000, help="callables to check (0: all)")
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("trees", nargs="+")
    args = parser.parse_args(argv[1:])
    misses = total_checked = 0
    for tree in args.trees:
        start = time.perf_counter()
        graph = _qov.analyze(tree)
        elapsed = time.perf_counter() - start
        files = {f.id: f for f in graph.files if f.language in LANGUAGES}
        found = [c for c in graph.callables if not c.synthetic and c.file in files
                 and not c.simple_name.startswith("handler_at_")]
        sample = found if args.sample <= 0 or args.sample >= len(found) else \
            random.Random(args.seed).sample(found, args.sample)
        cache = {}
        for c in sample:
            path = files[c.file].path
            if path not in cache:
                cache[path] = path.read_bytes().decode("utf-8", errors="replace").split("\n")
            total_checked += 1
            if not definition_at(cache[path], c):
                misses += 1
                lines = cache[path]
                got = lines[c.start_line - 1].strip() if 1 <= c.start_line <= len(lines) else "<no such line>"
                print(f"MISS {c.qualified_name} ({c.kind}) {path}:{c.start_line}: {got[:160]!r}")
        per_language = Counter(f.language for f in files.values())
        errors = Counter(f.language for f in files.values() if f.parse_status == "error")
        shares = ", ".join(f"{lang} {per_language[lang]} files, {errors[lang]} with parse status \"error\" "
                           f"({100.0 * errors[lang] / per_language[lang]:.2f}%)"
                           for lang in LANGUAGES if per_language[lang])
        print(f"{tree}: {shares}; {len(found)} callables, {len(sample)} sampled, {elapsed:.2f} s analyze")
    print(f"checked {total_checked}, mismatches {misses}")
    return 1 if misses else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
