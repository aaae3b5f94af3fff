#!/usr/bin/env python3
"""kotlin.txt from the sources of the Kotlin standard library (the kotlin-stdlib sources
jar of Maven Central, unpacked):

    derive_kotlin.py SOURCES_DIR

The public top-level functions of the core files below (scope functions, preconditions,
console output, collection and text builders), the public top-level types of the packages
kotlin and kotlin.collections, then the public top-level functions of the whole library
(extensions included), the most overloaded first: a function declared for many receiver
types (map, filter, forEach) is one that calls name often."""

import collections
import os
import re
import sys

from listfile import write_list

TYPE = re.compile(r"^public (?:(?:expect|actual|abstract|open|sealed|data|enum|fun|value|inline|annotation)\s+)*"
                  r"(?:class|interface|object|typealias) (\w+)", re.M)
FUNCTION = re.compile(r"^public (?:(?:expect|actual|inline|infix|operator|suspend|tailrec|external)\s+)*"
                      r"fun (?:<[^>]*(?:<[^>]*>[^>]*)*> )?(?:[\w.<>?, *]+\.)?(`?[\w]+`?)\s*[(<]", re.M)
TYPE_PACKAGES = ("package kotlin\n", "package kotlin.collections\n")
CORE_FILES = ("util/Standard.kt", "util/Preconditions.kt", "util/Lazy.kt", "util/Tuples.kt",
              "io/Console.kt", "collections/Collections.kt", "collections/Sets.kt",
              "collections/Maps.kt", "text/Strings.kt")


def main():
    root = sys.argv[1]
    types, core, overloads = [], [], collections.Counter()
    for dirpath, _, files in sorted(os.walk(root)):
        for name in sorted(files):
            if not name.endswith(".kt"):
                continue
            with open(os.path.join(dirpath, name), encoding="utf-8") as f:
                text = f.read()
            if any(p in text for p in TYPE_PACKAGES):
                types += TYPE.findall(text)
            functions = [n.strip("`") for n in FUNCTION.findall(text)]
            overloads.update(functions)
            relative = os.path.relpath(os.path.join(dirpath, name), root).replace(os.sep, "/")
            if relative.split("/", 2)[-1] in CORE_FILES:
                core.append((CORE_FILES.index(relative.split("/", 2)[-1]), functions))
    functions = sorted(overloads, key=lambda n: (-overloads[n], n))
    core_functions = [n for _, names in sorted(core, key=lambda c: c[0]) for n in names]
    write_list("kotlin", core_functions + sorted(set(types)) + functions, required=(
        "buildSet", "checkNotNull", "groupBy", "isNullOrBlank", "MutableList"))


if __name__ == "__main__":
    main()
