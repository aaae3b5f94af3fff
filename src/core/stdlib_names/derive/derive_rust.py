#!/usr/bin/env python3
"""rust.txt from the standard library's documentation that the Rust toolchain installs (the
rust-docs component: SYSROOT/share/doc/rust/html/std):

    derive_rust.py [STD_DOC_DIR]   (default: the docs of the `rustc` on the PATH)

The crate names std, core and alloc; the items of the prelude (Vec, Option, Clone,
PartialOrd, ...); the variants of Option and Result (Some, None, Ok, Err); the macros of std
(println, format, vec, ...); the methods of the most used types and traits (unwrap, as_ref,
clone, iter_mut, ...); the types and traits of the most used modules (sync, rc, cell,
collections, ...), then the names of std's modules."""

import os
import re
import subprocess
import sys

from listfile import write_list

TYPE_MODULES = ["sync", "rc", "cell", "collections", "boxed", "string", "vec", "fmt", "io",
                "path", "fs", "thread", "time", "error", "ops", "cmp", "convert", "iter"]
METHOD_PAGES = ["option/enum.Option.html", "result/enum.Result.html", "clone/trait.Clone.html",
                "convert/trait.AsRef.html", "iter/trait.Iterator.html", "vec/struct.Vec.html",
                "string/struct.String.html", "collections/struct.HashMap.html",
                "sync/struct.Arc.html", "sync/struct.Mutex.html", "primitive.str.html",
                "primitive.slice.html"]


def read(doc, page):
    with open(os.path.join(doc, page), encoding="utf-8") as f:
        return f.read()


def main():
    if len(sys.argv) > 1:
        doc = sys.argv[1]
    else:
        sysroot = subprocess.run(["rustc", "--print", "sysroot"], check=True,
                                 capture_output=True, text=True).stdout.strip()
        doc = os.path.join(sysroot, "share", "doc", "rust", "html", "std")
    names = ["std", "core", "alloc"]
    for edition in ("v1", "rust_2021"):
        names += re.findall(r'title="(?:enum|fn|struct|trait|macro) std::[\w:]*::(\w+)"',
                            read(doc, f"prelude/{edition}/index.html"))
    for page in ("option/enum.Option.html", "result/enum.Result.html"):
        names += re.findall(r'id="variant\.(\w+)"', read(doc, page))
    # Each macro has a page and a redirect page named with its '!'; the name is without it.
    names += sorted(f[len("macro."):-len(".html")] for f in os.listdir(doc)
                    if re.match(r"macro\.\w+\.html$", f))
    for page in METHOD_PAGES:
        names += re.findall(r'id="(?:tymethod|method)\.(\w+)"', read(doc, page))
    for module in TYPE_MODULES:
        names += sorted(re.sub(r"^(?:struct|enum|trait)\.|\.html$", "", f)
                        for f in os.listdir(os.path.join(doc, module))
                        if re.match(r"(?:struct|enum|trait)\.\w+\.html$", f))
    names += sorted(d for d in os.listdir(doc) if os.path.isdir(os.path.join(doc, d)))
    write_list("rust", names, required=(
        "Arc", "Vec", "Some", "Err", "PartialOrd", "as_ref", "iter_mut", "unwrap", "clone",
        "println", "format", "vec", "std"))


if __name__ == "__main__":
    main()
