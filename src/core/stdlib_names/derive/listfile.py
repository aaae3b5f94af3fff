"""Shared by the derivation scripts: writes one name list in the embedded form.

Every script gathers its language's names from a toolchain or a package, in order of
priority (the names a call most often names first), and hands them to `write_list` with the
list's telling entries. Each telling entry must be among the gathered names (so the source
vouches for it too); they go first, then the rest in order, each name once, and the first
COUNT are written to ../LANG.txt as UTF-8 with CR LF line ends. A script that finds fewer
names than the table's count fails instead of padding the list.
"""

import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
LIST_DIR = os.path.dirname(HERE)

# The table's count of each language, in its fixed order.
COUNTS = {
    "rust": 346, "python": 1180, "go": 986, "javascript": 569, "typescript": 594,
    "java": 399, "kotlin": 304, "c": 278, "cpp": 553, "csharp": 380, "bash": 170,
    "ruby": 792, "php": 324, "objc": 408, "r": 321, "swift": 249, "lua": 123,
    "dart": 394, "scala": 248, "hcl": 125, "zig": 160, "groovy": 339, "julia": 248,
    "perl": 167, "elixir": 252, "erlang": 774, "fortran": 163, "clojure": 367,
    "haskell": 365, "ocaml": 116,
}


def unique(names):
    """The names in order, each once, empty ones and ones with white space or control
    characters dropped (a list line holds one name)."""
    seen, out = set(), []
    for name in names:
        if not name or any(c.isspace() or ord(c) < 0x20 for c in name):
            continue
        if name not in seen:
            seen.add(name)
            out.append(name)
    return out


def read_list(language):
    with open(os.path.join(LIST_DIR, f"{language}.txt"), "rb") as f:
        return f.read().decode("utf-8").split("\r\n")[:-1]


def write_list(language, names, required=()):
    """Writes the required names, then the others, COUNTS[language] distinct names in all;
    fails (exit 1) when a required name is not among `names` or there are too few."""
    count = COUNTS[language]
    names = unique(names)
    missing = [n for n in required if n not in set(names)]
    if missing:
        sys.exit(f"{language}: telling entries not found: {' '.join(missing)}")
    names = unique(list(required) + names)
    found = len(names)
    if found < count:
        sys.exit(f"{language}: found {found} names, the table needs {count}")
    names = names[:count]
    with open(os.path.join(LIST_DIR, f"{language}.txt"), "wb") as f:
        f.write("".join(n + "\r\n" for n in names).encode("utf-8"))
    print(f"{language}: wrote {count} of {found} names")


def hand_names(path):
    """Names from a hand-kept file beside the scripts: one or more per line, separated by
    white space; '#' starts a comment."""
    out = []
    with open(os.path.join(HERE, path), encoding="utf-8") as f:
        for line in f:
            out += line.split("#", 1)[0].split()
    return out
