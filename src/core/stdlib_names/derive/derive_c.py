#!/usr/bin/env python3
"""c.txt and cpp.txt from the installed GNU C library headers and g++.

c: the functions that the ISO C headers declare (stdio.h, stdlib.h, string.h, ctype.h,
time.h, math.h, ...), read from gcc's preprocessed headers in strict C11 mode (the float and
long double forms of the math functions left out), the first 240 of them in header order,
then the 38 most used POSIX functions of posix_common.txt (written by hand, each checked to
be declared by the POSIX headers).

cpp: the c list's ISO C names (the C++ library holds them as <cstdio>, <cstdlib>, ...; the
38 POSIX names are not in it), then the names of cpp_names.txt (written by hand, most used
first), keeping those that g++ -std=c++20 accepts as std::NAME; no name of the 38 POSIX ones."""

import os
import re
import subprocess
import tempfile

from listfile import COUNTS, hand_names, read_list, unique, write_list

ISO_HEADERS = ["stdio.h", "stdlib.h", "string.h", "ctype.h", "time.h", "math.h", "signal.h",
               "setjmp.h", "locale.h", "stdarg.h", "wchar.h", "wctype.h", "fenv.h",
               "inttypes.h", "uchar.h", "threads.h"]
POSIX_HEADERS = ["unistd.h", "signal.h", "time.h", "fcntl.h", "sys/stat.h", "sys/wait.h", "pthread.h", "dirent.h",
                 "sys/socket.h", "sys/mman.h"]
POSIX_COUNT = 38


def declared_functions(header, *flags):
    """Functions declared with `extern` in the header itself and glibc's bits/ parts."""
    out = subprocess.run(["gcc", "-E", *flags, "-x", "c", "-"], input=f"#include <{header}>\n",
                         check=True, capture_output=True, text=True).stdout
    current, kept = None, []
    for line in out.splitlines():
        if m := re.match(r'# \d+ "([^"]+)"', line):
            current = m.group(1)
        elif current and (current.endswith("/" + header) or "/bits/" in current):
            kept.append(line)
    names = []
    for decl in " ".join(kept).split(";"):
        decl = decl.strip().removeprefix("__extension__").strip()
        if not decl.startswith("extern"):
            continue
        decl = re.sub(r"__attribute__\s*\(\(.*?\)\)", "", decl)
        if (m := re.search(r"\b([A-Za-z]\w*)\s*\(", decl)) and not m.group(1).startswith("_"):
            names.append(m.group(1))
    return names


def iso_c_names():
    names = []
    for header in ISO_HEADERS:
        names += declared_functions(header, "-std=c11")
    known = set(names)
    # Math functions come in double, float (f) and long double (l) forms; keep the first.
    return [n for n in names if not (n[-1] in "fl" and n[:-1] in known)]


def posix_names():
    declared = set()
    for header in POSIX_HEADERS:
        declared.update(declared_functions(header, "-D_POSIX_C_SOURCE=200809L"))
    wanted = hand_names("posix_common.txt")
    missing = [n for n in wanted if n not in declared]
    if missing:
        raise SystemExit(f"c: not declared by the POSIX headers: {' '.join(missing)}")
    return wanted


def accepted_by_gxx(names):
    """The names g++ accepts as std::NAME (namespaces through a namespace alias)."""
    with tempfile.TemporaryDirectory() as workdir:
        source = os.path.join(workdir, "check.cpp")
        rejected = set()
        while True:
            lines = ["#include <bits/stdc++.h>"]
            for name in names:
                if name in rejected or name == "std":
                    lines.append("")
                elif name in ("chrono", "filesystem", "ranges", "views", "this_thread"):
                    lines.append(f"namespace check_{name} = std::{name};")
                else:
                    lines.append(f"using std::{name};")
            with open(source, "w", encoding="ascii") as f:
                f.write("\n".join(lines) + "\n")
            result = subprocess.run(["g++", "-std=c++20", "-fsyntax-only", source],
                                    capture_output=True, text=True)
            if result.returncode == 0:
                return [n for n in names if n not in rejected]
            bad = {int(m) for m in re.findall(r"check\.cpp:(\d+):\d+: error", result.stderr)}
            if not bad:
                raise SystemExit(f"cpp: g++ failed without naming a line:\n{result.stderr}")
            rejected.update(names[line - 2] for line in bad)


def main():
    iso = unique(iso_c_names())[:COUNTS["c"] - POSIX_COUNT]
    posix = unique(posix_names())[:POSIX_COUNT]
    write_list("c", iso + posix, required=(
        "printf", "malloc", "free", "memcpy", "strlen", "fopen", "pthread_join", "waitpid"))
    c_list = read_list("c")
    # The POSIX names stay out of cpp even where the C++ library has the same name (std::bind):
    # a qualified std::bind is a library call through `std` anyway.
    cpp = [n for n in c_list + accepted_by_gxx(hand_names("cpp_names.txt")) if n not in posix]
    write_list("cpp", cpp, required=(
        "std", "cout", "vector", "string", "make_shared", "move", "lock_guard",
        "unordered_multimap"))


if __name__ == "__main__":
    main()
