#!/usr/bin/env python3
"""go.txt from the Go toolchain: the predeclared identifiers of the builtin package, every
importable standard package (`go list std` without internal and vendored ones) by its path
and by its last segment, then the exported functions, types and variables of the most used
packages (`go doc -short`), in that order of priority."""

import os
import re
import subprocess

from listfile import write_list

# Packages whose members calls name most, most used first.
COMMON_PACKAGES = """
fmt errors strings strconv os io bufio bytes time sync context sort path/filepath
encoding/json net/http log math regexp os/exec reflect sync/atomic unicode slices maps
testing path io/fs net net/url math/rand crypto/rand encoding/base64 encoding/hex
encoding/binary unicode/utf8 flag os/signal runtime log/slog text/template html/template
container/list hash/crc32 crypto/sha256 mime bufio
""".split()

# Placeholder types the builtin package declares only to document its functions.
DOC_PLACEHOLDERS = {"Type", "Type1", "TypeOrExpr", "IntegerType", "FloatType", "ComplexType"}


def run(*args):
    return subprocess.run(args, check=True, capture_output=True, text=True).stdout


def builtin_names():
    goroot = run("go", "env", "GOROOT").strip()
    with open(os.path.join(goroot, "src", "builtin", "builtin.go"), encoding="utf-8") as f:
        text = f.read()
    names, in_block = [], False
    for line in text.splitlines():
        if in_block:
            if line.startswith(")"):
                in_block = False
            elif m := re.match(r"\t([a-z]\w*)\b", line):
                names.append(m.group(1))
            continue
        if re.match(r"(const|var) \($", line):
            in_block = True
        elif m := re.match(r"(?:func|type|const|var) ([a-z]\w*)", line):
            names.append(m.group(1))
    return [n for n in names if n not in DOC_PLACEHOLDERS]


def members(package):
    out = []
    for line in run("go", "doc", "-short", package).splitlines():
        if m := re.match(r"(?:func|type|var) ([A-Z]\w*)", line):
            out.append(m.group(1))
    return out


def main():
    packages = [p for p in run("go", "list", "std").split()
                if "internal" not in p.split("/") and not p.startswith("vendor/")]
    names = builtin_names()
    names += packages
    names += [p.rsplit("/", 1)[-1] for p in packages]
    for package in COMMON_PACKAGES:
        names += members(package)
    write_list("go", names, required=(
        "os/exec", "encoding/json", "crypto/rand", "text/template/parse", "fmt", "Println",
        "Errorf", "Atoi", "make", "append", "uint32"))


if __name__ == "__main__":
    main()
