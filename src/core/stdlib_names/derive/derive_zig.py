#!/usr/bin/env python3
"""zig.txt from the standard library that the `ziglang` package of PyPI ships with its
compiler (version 0.13.0, lib/std):

    derive_zig.py ZIG_LIB_STD_DIR

The name `std`, the public declarations of std.zig (its namespaces and types: mem, posix,
HashMap, ...), then the public functions and constants of the namespaces that code uses most
(heap, mem, fmt, io, debug, testing, fs, process, math, ...), in declaration order."""

import os
import re
import sys

from listfile import write_list

NAMESPACES = ["heap", "mem", "fmt", "io", "debug", "testing", "fs", "process", "math", "json",
              "time", "log", "ascii", "unicode", "sort", "Thread", "posix"]

DECL = re.compile(r"^pub (?:inline )?(?:fn|const|var) (\w+)", re.M)


def declarations(std_dir, namespace):
    for path in (os.path.join(std_dir, f"{namespace}.zig"),
                 os.path.join(std_dir, namespace, f"{namespace}.zig")):
        if os.path.exists(path):
            with open(path, encoding="utf-8") as f:
                return DECL.findall(f.read())
    raise SystemExit(f"zig: no source for std.{namespace}")


def main():
    std_dir = sys.argv[1]
    names = ["std"] + declarations(std_dir, "std")
    for namespace in NAMESPACES:
        names += declarations(std_dir, namespace)
    write_list("zig", names, required=(
        "mem", "posix", "HashMap", "FixedBufferAllocator", "bufferedWriter"))


if __name__ == "__main__":
    main()
