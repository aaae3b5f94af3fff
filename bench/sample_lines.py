"""The line check that the per-language sampling checks share: for each sampled callable,
whether its recorded start line holds its definition, read from its file once."""
import random
from pathlib import Path


def sample_of(found, size, seed):
    """All of `found` when `size` is 0 or at least its length, else a seeded sample."""
    return found if size <= 0 or size >= len(found) else random.Random(seed).sample(found, size)


def source_lines(path):
    return Path(path).read_bytes().decode("utf-8", errors="replace").split("\n")


def check_lines(sample, paths, definition_at, lines_of=source_lines):
    """Checks every callable of `sample` (its file's path in `paths` by file id) with
    `definition_at(lines, callable)`; `lines_of(path)` gives a file's lines, or None to leave
    its callables unchecked. Prints every miss; returns (checked, misses)."""
    cache = {}
    checked = misses = 0
    for c in sample:
        path = paths[c.file]
        if path not in cache:
            cache[path] = lines_of(path)
        lines = cache[path]
        if lines is None:
            continue
        checked += 1
        if not definition_at(lines, c):
            misses += 1
            got = lines[c.start_line - 1].strip() if 1 <= c.start_line <= len(lines) else "<no such line>"
            print(f"MISS {c.qualified_name} {path}:{c.start_line}: {got!r}")
    return checked, misses
