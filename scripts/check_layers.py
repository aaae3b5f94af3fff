#!/usr/bin/env python3
"""Checks every #include of our sources against the layer table.

    core   <- walk, lang, format      (core includes only core)
    lang   <- resolve
    everything <- driver <- py

A file may include its own layer and the layers listed for it below. An include that
breaks the table fails the check unless it is one of the listed exceptions, each with its
reason. Run by scripts/test.sh; exits 1 and names every offending line.
"""
import pathlib
import re
import sys

ALLOWED = {
    "core": {"core"},
    "walk": {"core", "walk"},
    "lang": {"core", "lang"},
    "format": {"core", "format"},
    "resolve": {"core", "lang", "resolve"},
    "driver": {"core", "walk", "lang", "format", "resolve", "driver"},
    "py": {"core", "walk", "lang", "format", "resolve", "driver", "py"},
}

# (including file, included header): why the table allows it.
EXCEPTIONS = {
    ("lang/plugins/builtin_registrars.cpp", "resolve/frameworks/builtin_rules.hpp"):
        "the plugins' registrar name indexes read the built-in framework rule table; this "
        "adapter is the only place in lang that knows the table's types",
}

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def main() -> int:
    src = pathlib.Path(__file__).resolve().parent.parent / "src"
    problems = []
    used = set()
    for path in sorted(src.rglob("*")):
        if path.suffix not in (".hpp", ".cpp", ".h", ".c") or not path.is_file():
            continue
        rel = path.relative_to(src).as_posix()
        layer = rel.split("/", 1)[0]
        if layer not in ALLOWED or rel.startswith("lang/grammars/"):
            continue  # third-party and generated grammar sources include their own headers
        text = path.read_text(encoding="utf-8", errors="replace")
        for match in INCLUDE.finditer(text):
            header = match.group(1)
            target = header.split("/", 1)[0]
            if target not in ALLOWED or target in ALLOWED[layer]:
                continue
            if (rel, header) in EXCEPTIONS:
                used.add((rel, header))
                continue
            line = text.count("\n", 0, match.start()) + 1
            problems.append(f"src/{rel}:{line}: {layer} may not include {header} ({target})")
    for stale in sorted(set(EXCEPTIONS) - used):
        problems.append(f"listed exception no longer needed: {stale[0]} -> {stale[1]}")
    for p in problems:
        print(p, file=sys.stderr)
    if problems:
        print(f"layer check: {len(problems)} problem(s)", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
