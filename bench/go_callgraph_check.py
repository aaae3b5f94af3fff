"""Measures the Go call edges against the call graphs of golang.org/x/tools.

Installs `callgraph` (golang.org/x/tools/cmd/callgraph, pinned below; `go install` checks
the module against the checksum database), runs `callgraph -algo=cha` and `-algo=vta` on
each input and
`_qov.analyze` on exactly the files the Go build loads for the same packages, collapses both
graphs to the top-level function and method declarations of those files (closures fold
into their parent; instances of generic functions into the generic; synthetic wrappers,
bound-method and thunk functions are looked through), and prints one line per input:

    go-callgraph <input> qov_edges=N absent=N (a)=S ref_static=N found=N (b)=R (b_nonrecursive)=R
                 bare_to_method=N iface=N

(a) is the share of `_qov` edges that neither cha nor vta has (vta types the values that flow
into a dynamic call, cha only its declared interface: their union is the set of calls that
could happen), (b) the share of cha's direct static calls that `_qov` has ((b_nonrecursive): of those between two different
declarations, as the graph keeps no edge from a callable to itself), bare_to_method the `_qov` edges whose call has no
receiver but whose target is a method. `_qov` edges to interface-method declarations are
left out of (a) (the reference has no node for them) and counted as iface=N.

Inputs: the Go toolchain's own packages (`std:net`, `std:go/types`: run in
$(go env GOROOT)/src) and modules fetched through the module proxy (`mod:path@version`: a
copy under the corpus directory, all its packages). With --write DIR, each input's
disagreements go to DIR/<input>.txt.

    python bench/go_callgraph_check.py [--corpus DIR] [--write DIR] [input ...]
"""
import argparse
import json
import os
import re
import shutil
import subprocess
import sys
from collections import defaultdict
from pathlib import Path

import _qov

TOOLS_VERSION = "v0.30.0"
DEFAULT_INPUTS = ["std:net", "std:go/types", "mod:github.com/spf13/cobra@v1.8.1",
                  "mod:github.com/BurntSushi/toml@v1.4.0", "mod:github.com/gorilla/mux@v1.8.1"]
ENV = dict(os.environ, CGO_ENABLED="0", GOFLAGS="-mod=mod", GOTOOLCHAIN="local")

BARE_CALL = re.compile(rb"([A-Za-z_\x80-\xff][\w\x80-\xff]*)\s*(\[[^\]]*\])?\s*\(")


def run(args, cwd=None, env=ENV):
    return subprocess.run(args, cwd=cwd, env=env, capture_output=True, text=True, check=True).stdout


def tool(name):
    gobin = Path(run(["go", "env", "GOPATH"]).strip()) / "bin" / f"{name}-{TOOLS_VERSION}"
    if not gobin.exists():
        tmp = gobin.parent / f".install-{name}"
        tmp.mkdir(parents=True, exist_ok=True)
        run(["go", "install", f"golang.org/x/tools/cmd/{name}@{TOOLS_VERSION}"], env=dict(ENV, GOBIN=str(tmp)))
        (tmp / name).rename(gobin)
    return str(gobin)


def module_copy(spec, corpus):
    """A writable copy of a module from the proxy: (dir, package pattern)."""
    info = json.loads(run(["go", "mod", "download", "-json", spec]))
    dest = corpus / spec  # laid out as the module cache lays it out: path/to/name@version
    if not dest.exists():
        shutil.copytree(info["Dir"], dest)
        for p in dest.rglob("*"):
            p.chmod(p.stat().st_mode | 0o200)
        run(["go", "mod", "download"], cwd=dest)
    return dest, "./..."


def packages(cwd, pattern):
    """(import path, [file paths]) of each package the build loads (no tests)."""
    out = []
    for line in run(["go", "list", "-e", "-json", pattern], cwd=cwd).split("\n}\n"):
        if not line.strip():
            continue
        p = json.loads(line + "}")
        files = [str(Path(p["Dir"]) / f) for f in p.get("GoFiles", [])]
        if files:
            out.append((p["ImportPath"], files))
    return out


def parse_ref(name):
    """(import path, receiver, name, is_closure) of a function as `callgraph` prints it."""
    closure = re.search(r"\$\d+$", name) is not None
    name = re.sub(r"\$(\d+|bound|thunk)(\$\d+)*$", "", name)
    name = re.sub(r"#\d+$", "", name)
    if name.startswith("("):
        depth = 0
        for i, ch in enumerate(name):
            depth += ch == "("
            depth -= ch == ")"
            if depth == 0:
                break
        recv, method = name[1:i], name[i + 2:]
        recv = recv.lstrip("*").split("[")[0]
        pkg, _, typ = recv.rpartition(".")
        return pkg, typ, method.split("[")[0], closure
    base = name.split("[")[0]
    pkg, _, fn = base.rpartition(".")
    return pkg, "", fn, closure


def reference_edges(cg, cwd, pattern, algo="cha"):
    """(static, all) sets of (caller key, callee key) of the collapsed reference graph."""
    fmt = "{{.Caller}}\t{{.Caller.Synthetic}}\t{{.Callee}}\t{{.Callee.Synthetic}}\t{{.Dynamic}}"
    text = run([cg, "-algo=" + algo, "-format=" + fmt, pattern], cwd=cwd)
    raw = []
    wrapper_out = defaultdict(list)  # wrapper function -> (callee, dynamic)
    for line in text.splitlines():
        caller, caller_syn, callee, callee_syn, dyn = line.split("\t")
        if caller_syn.startswith(("wrapper", "bound method", "thunk")):
            wrapper_out[caller].append((callee, callee_syn, dyn))
            continue
        raw.append((caller, caller_syn, callee, callee_syn, dyn))
    static, every = set(), set()

    def targets(callee, syn, seen):
        if syn.startswith(("wrapper", "bound method", "thunk")):
            if callee in seen:
                return []
            seen.add(callee)
            out = []
            for c2, s2, _ in wrapper_out.get(callee, []):
                out += targets(c2, s2, seen)
            return out
        return [callee]

    for caller, caller_syn, callee, callee_syn, dyn in raw:
        if caller_syn == "package initializer":
            continue
        src = parse_ref(caller)
        for t in targets(callee, callee_syn, set()):
            dst = parse_ref(t)
            if dst[3]:
                continue  # a call of a closure
            pair = (src[:3], dst[:3])
            every.add(pair)
            if dyn == "static":
                static.add(pair)
    return static, every


def qov_graph(pkgs):
    file_pkg = {f: ip for ip, files in pkgs for f in files}
    graph = _qov.analyze(sorted(file_pkg))
    files = {f.id: str(f.path) for f in graph.files}
    by_file = defaultdict(list)
    for c in graph.callables:
        if c.file in files and files[c.file] in file_pkg:
            by_file[files[c.file]].append(c)
    key, iface, nested = {}, set(), set()
    for path, cs in by_file.items():
        cs.sort(key=lambda c: (c.start_line, -c.end_line))
        outer = None
        for c in cs:
            if outer is not None and c.start_line >= outer.start_line and c.end_line <= outer.end_line:
                key[c.id] = key[outer.id]
                nested.add(c.id)
                continue
            rest = c.qualified_name.split(".", 1)[1] if "." in c.qualified_name else c.qualified_name
            owner, _, name = rest.rpartition(".")
            key[c.id] = (file_pkg[path], owner, name)
            if c.kind == "method" and not (c.signature_hint or "").lstrip().startswith("func"):
                iface.add(c.id)
            else:
                outer = c
    return graph, files, key, iface, nested


def main(argv):
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--corpus", default=os.environ.get("QOV_GO_CORPUS", str(Path.home() / ".cache/qov-bench/go")))
    ap.add_argument("--write", default=None)
    ap.add_argument("inputs", nargs="*", default=DEFAULT_INPUTS)
    args = ap.parse_args(argv)
    corpus = Path(args.corpus)
    corpus.mkdir(parents=True, exist_ok=True)
    cg = tool("callgraph")
    goroot_src = Path(run(["go", "env", "GOROOT"]).strip()) / "src"
    for spec in args.inputs:
        kind, _, what = spec.partition(":")
        if kind == "std":
            cwd, pattern = goroot_src, "./" + what
        else:
            cwd, pattern = module_copy(what, corpus)
        pkgs = packages(cwd, pattern)
        static, every = reference_edges(cg, cwd, pattern)
        every |= reference_edges(cg, cwd, pattern, "vta")[1]
        graph, files, key, iface, nested = qov_graph(pkgs)
        sources = {}
        mine, iface_edges, bare_to_method = set(), 0, []
        by_id = {c.id: c for c in graph.callables}
        for e in graph.edges:
            if e.src not in key or e.dst not in key:
                continue
            if e.dst in iface:
                iface_edges += 1
                continue
            if e.dst in nested:
                continue  # a call of a closure, as the reference drops them
            src_file = files[by_id[e.src].file]
            data = sources.get(src_file)
            if data is None:
                data = sources[src_file] = Path(src_file).read_bytes()
            dst = by_id[e.dst]
            bare = BARE_CALL.match(data, e.site_byte)
            if dst.kind == "method" and bare and bare.group(1).decode("utf-8", "replace") == dst.simple_name:
                bare_to_method.append((src_file, e.site_line, dst.qualified_name))
            mine.add((key[e.src], key[e.dst]))
        ours = {k for k in key.values()}
        ref_static = {p for p in static if p[0] in ours and p[1] in ours}
        absent = mine - every
        found = ref_static & mine
        a = len(absent) / len(mine) if mine else 0.0
        b = len(found) / len(ref_static) if ref_static else 1.0
        # The graph keeps no edge from a callable to itself: the reference's recursive calls apart.
        ref_other = {p for p in ref_static if p[0] != p[1]}
        b_other = len(found & ref_other) / len(ref_other) if ref_other else 1.0
        print(f"go-callgraph {spec} qov_edges={len(mine)} absent={len(absent)} (a)={a:.3f} "
              f"ref_static={len(ref_static)} found={len(found)} (b)={b:.3f} (b_nonrecursive)={b_other:.3f} "
              f"bare_to_method={len(bare_to_method)} iface={iface_edges}", flush=True)
        if args.write:
            out = Path(args.write)
            out.mkdir(parents=True, exist_ok=True)
            with open(out / (spec.replace("/", "_").replace(":", "_") + ".txt"), "w") as fh:
                fh.write("# qov edges absent from the reference\n")
                for s, d in sorted(absent):
                    fh.write(f"{s} -> {d}\n")
                fh.write("# reference static calls qov lacks\n")
                for s, d in sorted(ref_static - mine):
                    fh.write(f"{s} -> {d}\n")
                fh.write("# bare calls bound to methods\n")
                for f, line, name in bare_to_method:
                    fh.write(f"{f}:{line} {name}\n")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
