"""Checks the Rust plugin against real crates: analyzes the crate sources the machine holds
(by default the cargo registry cache that the build's own `cargo fetch` fills, under
~/.cache/qov/cargo-home/registry/src, or the directories given), samples the Rust callables
found and checks that each one's recorded start line holds its definition: "fn NAME" for a
function or method, "macro_rules! NAME" for a macro, "let NAME" for a let-bound closure and
the closure's "|" or "async" for a spawned closure or async block.

    python bench/rust_crates_check.py [--sample N] [--seed S] [tree ...]

Prints the counts and every mismatch; exits 1 when any sampled callable misses.
"""
import argparse
import re
import sys
import time
from pathlib import Path

import _qov
from sample_lines import check_lines, sample_of

REGISTRY = Path.home() / ".cache" / "qov" / "cargo-home" / "registry" / "src"


def definition_at(lines, callable_):
    """Whether the callable's start line holds its definition."""
    if not 1 <= callable_.start_line <= len(lines):
        return False
    line = lines[callable_.start_line - 1]
    name = re.escape(callable_.simple_name)
    if "macro" in callable_.attributes:
        return re.search(rf"\bmacro_rules!\s*{name}\b", line) is not None
    if "spawned" in callable_.attributes:
        return re.search(r"\||\basync\b", line) is not None
    if callable_.kind == "closure":
        return re.search(rf"\blet\s+(mut\s+)?{name}\b", line) is not None
    return re.search(rf"\bfn\s+{name}\b", line) is not None


def default_trees():
    return sorted(str(p) for p in REGISTRY.glob("*") if p.is_dir())


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--sample", type=int, default=5000, help="callables to check (0: all)")
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("trees", nargs="*")
    args = parser.parse_args(argv[1:])
    trees = args.trees or default_trees()
    if not trees:
        print(f"no crate sources under {REGISTRY} (run the build once, or give directories)")
        return 2
    misses = total_checked = 0
    for tree in trees:
        start = time.perf_counter()
        graph = _qov.analyze(tree, lang=["rust"])
        elapsed = time.perf_counter() - start
        paths = {f.id: f.path for f in graph.files if f.language == "rust"}
        found = [c for c in graph.callables if not c.synthetic and c.file in paths]
        kinds = {}
        for c in found:
            key = "macro" if "macro" in c.attributes else c.kind
            kinds[key] = kinds.get(key, 0) + 1
        sample = sample_of(found, args.sample, args.seed)
        checked, missed = check_lines(sample, paths, definition_at)
        total_checked += checked
        misses += missed
        by_kind = ", ".join(f"{k} {n}" for k, n in sorted(kinds.items()))
        print(f"{tree}: {len(paths)} Rust files, {len(found)} callables ({by_kind}), {len(sample)} sampled, "
              f"{len(graph.edges)} edges, {elapsed:.2f} s analyze")
    print(f"checked {total_checked}, mismatches {misses}")
    return 1 if misses else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
