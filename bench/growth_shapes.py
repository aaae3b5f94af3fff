"""Inputs whose cost grew faster than their size, each measured at two sizes.

    python bench/growth_shapes.py [--jobs N] [--timeout SECONDS] [shape ...]

For every shape (all by default) the tree is written at a smaller and a larger size and
analysed in a child interpreter (`jobs` workers, 1 by default, so that other load on the
machine changes the figures little); the analysis alone is timed, the best of up to three
runs. One line per shape:

    growth <shape> bytes=<small>,<large> (x<size ratio>) seconds=<small>,<large> ratio=<time ratio> limit=<l> ok|OVER

`limit` is the size ratio times 1.3: a linear cost stays under it. A run that does not end
within the timeout (120 s by default) shows as `>T` and its ratio as a lower bound. Run with
PYTHONPATH pointing at another build of the module to measure that build.

Shapes:
- py_base_diamond: nine levels of Python classes, each class deriving from every class of
  the level above (4 and 8 per level), and a method of the last class calling a method no
  class defines on `self`;
- py_one_file / py_many_files: one-line Python functions, all in one file or one per file;
- py_super_chain: a chain of Python classes, each method calling `super()`'s;
- go_packages: Go packages of one module, each calling `p0.F()`;
- go_type_switch: one Go type switch with a case (and a method call) per type;
- filter_paths: a path-mode filter view (`hops=0`) on a Python file whose calls form a
  ladder of two-way branches that leads back to the matched function: every path through
  the ladder is a dead end;
- ex_chain_at_end: one Elixir line `x = x+x+x+x+x+x+x++x+...` of n bytes that the file
  ends (`+` mixed with the right-associative `++`), where every stack version reduces the
  whole chain and accepts;
- ex_open_chain_at_end: one Elixir line `x = a+a/a+a/...+a/` left open by its last
  operator, so that the file ends it with an error.
"""
import json
import os
import subprocess
import sys
import tempfile
from pathlib import Path

CHILD = r"""
import json, sys, time
import _qov
root, kwargs = sys.argv[1], json.loads(sys.argv[2])
best = None
for _ in range(3):
    start = time.perf_counter()
    _qov.analyze(root, **kwargs)
    took = time.perf_counter() - start
    best = took if best is None else min(best, took)
    if took > 2.0:
        break
print(json.dumps({"seconds": best}))
"""


def write(root: Path, files: dict) -> int:
    """Writes `files` (relative path to text) under `root`; returns the bytes written."""
    total = 0
    for rel, text in files.items():
        path = root / rel
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_text(text)
        total += len(text.encode())
    return total


def py_base_diamond(per_level: int, levels: int = 9) -> dict:
    lines = [f"class C0_{j}:\n    pass\n" for j in range(per_level)]
    for i in range(1, levels):
        bases = ", ".join(f"C{i - 1}_{j}" for j in range(per_level))
        lines += [f"class C{i}_{j}({bases}):\n    pass\n" for j in range(per_level)]
    bases = ", ".join(f"C{levels - 1}_{j}" for j in range(per_level))
    lines.append(f"class Top({bases}):\n    def run(self):\n        self.missing()\n")
    return {"m.py": "".join(lines)}


def py_one_file(n: int) -> dict:
    return {"m.py": "".join(f"def f{i}(): g()\n" for i in range(n))}


def py_many_files(n: int) -> dict:
    return {f"m{i}.py": f"def f{i}(): g()\n" for i in range(n)}


def py_super_chain(n: int) -> dict:
    lines = ["class C0:\n    def m(self):\n        pass\n"]
    lines += [f"class C{i}(C{i - 1}):\n    def m(self):\n        super().m()\n" for i in range(1, n)]
    return {"m.py": "".join(lines)}


def go_packages(n: int) -> dict:
    files = {"go.mod": "module example.com/m\n\ngo 1.21\n", "p0/p0.go": "package p0\n\nfunc F() {}\n"}
    for i in range(1, n):
        files[f"p{i}/p{i}.go"] = f'package p{i}\n\nimport "example.com/m/p0"\n\nfunc G() {{\n\tp0.F()\n}}\n'
    return files


def go_type_switch(n: int) -> dict:
    parts = ["package m\n\n"]
    parts += [f"type T{i} struct{{}}\n\nfunc (T{i}) M() {{}}\n\n" for i in range(n)]
    parts.append("func S(x interface{}) {\n\tswitch v := x.(type) {\n")
    parts += [f"\tcase T{i}:\n\t\tv.M()\n" for i in range(n)]
    parts.append("\t}\n}\n")
    return {"m.go": "".join(parts)}


def filter_paths(levels: int) -> dict:
    lines = ["def e():\n    h()\n", "def h():\n    x()\n    a1()\n    b1()\n", "def x():\n    pass\n"]
    for i in range(1, levels + 1):
        body = f"    a{i + 1}()\n    b{i + 1}()\n" if i < levels else "    h()\n"
        lines += [f"def {p}{i}():\n{body}" for p in "ab"]
    return {"m.py": "".join(lines)}


def ex_chain_at_end(n: int) -> dict:
    head, unit = "x = ", "x+x+x+x+x+x+x++"
    return {"chain.ex": (head + unit * (n // len(unit) + 1))[:n] + "x"}


def ex_open_chain_at_end(n: int) -> dict:
    head, unit = "x = ", "a+a/"
    return {"open.ex": head + unit * ((n - len(head)) // len(unit)) + "\n"}


# Functions of one file that each declare a local of one name and call a method on it (the
# local's type was chosen among every binding of the name), per block-scoped language.
TYPED_LOCALS = {
    "js": ("m.js", "class C { m() { return 0 } }\n", "function f{i}() {{ const x = new C(); return x.m(); }}\n", ""),
    "java": ("m.java", "class C { int m() { return 0; } }\nclass D {\n",
             "int f{i}() {{ C x = new C(); return x.m(); }}\n", "}\n"),
    "kt": ("m.kt", "class C { fun m() = 0 }\n", "fun f{i}(): Int {{ val x = C(); return x.m() }}\n", ""),
    "cs": ("m.cs", "class C { public int m() { return 0; } }\nclass D {\n",
           "int f{i}() {{ var x = new C(); return x.m(); }}\n", "}\n"),
    "rs": ("m.rs", "struct C; impl C { fn m(&self) -> i32 { 0 } }\n", "fn f{i}() -> i32 {{ let x = C; x.m() }}\n", ""),
    "swift": ("m.swift", "class C { func m() -> Int { 0 } }\n", "func f{i}() -> Int {{ let x = C(); return x.m() }}\n", ""),
}


def typed_locals(language: str):
    name, head, each, tail = TYPED_LOCALS[language]
    return lambda n: {name: head + "".join(each.format(i=i) for i in range(n)) + tail}


def scala_bare_chain(n: int) -> dict:
    # Each def calls the next by name: every candidate's scope was found by a scan of the file.
    return {"m.scala": "object D {\n" + "".join(f"def f{i}(): Int = f{i + 1}()\n" for i in range(n)) +
            f"def f{n}(): Int = 0\n}}\n"}


# name -> (tree builder, smaller size, larger size, analyze options)
SHAPES = {
    "py_base_diamond": (py_base_diamond, 4, 8, {}),
    "py_one_file": (py_one_file, 8000, 16000, {}),
    "py_many_files": (py_many_files, 8000, 16000, {}),
    "py_super_chain": (py_super_chain, 2000, 4000, {}),
    "go_packages": (go_packages, 4000, 8000, {}),
    "go_type_switch": (go_type_switch, 8000, 16000, {}),
    "filter_paths": (filter_paths, 14, 28, {"filter": ["^m\\.h$"], "hops": 0}),
    "ex_chain_at_end": (ex_chain_at_end, 64 << 10, 256 << 10, {}),
    "ex_open_chain_at_end": (ex_open_chain_at_end, 64 << 10, 256 << 10, {}),
    "js_typed_locals": (typed_locals("js"), 5000, 20000, {}),
    "java_typed_locals": (typed_locals("java"), 5000, 20000, {}),
    "kt_typed_locals": (typed_locals("kt"), 5000, 20000, {}),
    "cs_typed_locals": (typed_locals("cs"), 5000, 20000, {}),
    "rs_typed_locals": (typed_locals("rs"), 5000, 20000, {}),
    "swift_typed_locals": (typed_locals("swift"), 5000, 20000, {}),
    "scala_bare_chain": (scala_bare_chain, 8000, 32000, {}),
}


def measure(root: Path, kwargs: dict, timeout: float):
    """Seconds of the best analysis of `root`, or None when a run outlasted `timeout`."""
    try:
        proc = subprocess.run([sys.executable, "-c", CHILD, str(root), json.dumps(kwargs)], capture_output=True,
                              text=True, timeout=timeout)
    except subprocess.TimeoutExpired:
        return None
    if proc.returncode != 0:
        sys.exit(f"analysis of {root} failed:\n{proc.stderr[-2000:]}")
    return json.loads(proc.stdout)["seconds"]


def main():
    args = sys.argv[1:]
    jobs, timeout = 1, 120.0
    while args and args[0].startswith("--"):
        flag, value = args.pop(0), args.pop(0)
        if flag == "--jobs":
            jobs = int(value)
        elif flag == "--timeout":
            timeout = float(value)
        else:
            sys.exit(f"unknown flag {flag}")
    for name in args or list(SHAPES):
        build, small, large, kwargs = SHAPES[name]
        sizes, seconds = [], []
        with tempfile.TemporaryDirectory() as work:
            for n in (small, large):
                root = Path(work) / str(n)
                sizes.append(write(root, build(n)))
                seconds.append(measure(root, {**kwargs, "jobs": jobs}, timeout))
        size_ratio = sizes[1] / sizes[0]
        limit = size_ratio * 1.3
        shown = [f"{s:.3f}" if s is not None else f">{timeout:g}" for s in seconds]
        if seconds[0] is None:
            ratio, verdict = "?", "OVER"
        elif seconds[1] is None:
            ratio, verdict = f">{timeout / seconds[0]:.1f}", "OVER"
        else:
            r = seconds[1] / max(seconds[0], 1e-6)
            ratio, verdict = f"{r:.2f}", "ok" if r <= limit else "OVER"
        print(f"growth {name} bytes={sizes[0]},{sizes[1]} (x{size_ratio:.2f}) seconds={shown[0]},{shown[1]} "
              f"ratio={ratio} limit={limit:.2f} {verdict}", flush=True)


if __name__ == "__main__":
    main()
