"""Analysis time of one file of many declarations against the time of parsing it alone.

For each language a generated file of N declarations (200,000 by default) is analysed on
its own with one worker; the ratio is the whole `analyze` call's wall time over the
file's own parse time (its `parse_ms`). A ratio that grows with N is a cost that grows
faster than the file. Prints one line: `declarations_bench n=N lang=ratio(analyse_s/parse_s) ...`;
"dropped" when the file was not analysed (a parse-error skip), "[parse-error]" after the
figure of a file analysed with parse errors.

    .venv/bin/python bench/declarations_bench.py [N] [lang ...]

Each language runs in a child interpreter under a limit of 8 GiB of address space and a
time limit, so a blow-up ends that language's figure ("timeout" or "failed") instead of
the run.
"""
import json
import os
import resource
import subprocess
import sys
import tempfile
from pathlib import Path

# name -> (file name, head, one declaration from its index, tail)
SHAPES = {
    "python": ("m.py", "", "def f{i}(x):\n    return x\n", ""),
    "javascript": ("m.js", "", "function f{i}(x) {{ return x; }}\n", ""),
    "typescript": ("m.ts", "class C {\n", "  m{i}(x: number): number {{ return x; }}\n", "}\n"),
    "groovy": ("m.groovy", "class C {\n", "  def m{i}(x) {{\n    x\n  }}\n", "}\n"),
    "scala": ("m.scala", "object O {\n", "  def f{i}(x: Int): Int = x\n", "}\n"),
    "fsharp": ("m.fs", "module M\ntype C() =\n", "    member this.M{i}(x: int) = x\n", ""),
    "java": ("M.java", "class M {\n", "  int m{i}(int x) {{ return x; }}\n", "}\n"),
    "kotlin": ("m.kt", "", "fun f{i}(x: Int): Int = x\n", ""),
    "csharp": ("m.cs", "class C {\n", "  int M{i}(int x) {{ return x; }}\n", "}\n"),
    "go": ("m.go", "package m\n", "func F{i}(x int) int {{ return x }}\n", ""),
    "rust": ("m.rs", "", "fn f{i}(x: i32) -> i32 {{ x }}\n", ""),
    "c": ("m.c", "", "int f{i}(int x) {{ return x; }}\n", ""),
    "cpp": ("m.cpp", "", "int f{i}(int x) {{ return x; }}\n", ""),
    "php": ("m.php", "<?php\n", "function f{i}($x) {{ return $x; }}\n", ""),
    "ruby": ("m.rb", "", "def f{i}(x)\n  x\nend\n", ""),
    "swift": ("m.swift", "", "func f{i}(x: Int) -> Int {{ return x }}\n", ""),
    "dart": ("m.dart", "", "int f{i}(int x) {{ return x; }}\n", ""),
    "elixir": ("m.ex", "defmodule M do\n", "  def f{i}(x), do: x\n", "end\n"),
    "lua": ("m.lua", "", "function f{i}(x) return x end\n", ""),
    "bash": ("m.sh", "", "f{i}() {{ echo $1; }}\n", ""),
    "asm": ("m.s", "", "f{i}:\n    mov eax, 1\n    ret\n", ""),
    "clojure": ("m.clj", "(ns m)\n", "(defn f{i} [x] x)\n", ""),
    "cmake": ("m.cmake", "", "function(f{i} x)\n  message(${{x}})\nendfunction()\n", ""),
    "erlang": ("m.erl", "-module(m).\n", "f{i}(X) -> X.\n", ""),
    # Top-level subroutines: 200,000 module functions of four lines (15 MB) pass the memory one
    # parse may hold, and the file is skipped.
    "fortran": ("m.f90", "", "subroutine s{i}(x)\n  call t(x)\nend subroutine\n", ""),
    "graphql": ("m.graphql", "", "query Q{i} {{ a }}\n", ""),
    "haskell": ("m.hs", "module M where\n", "f{i} x = x\n", ""),
    "hcl": ("m.tf", "", "resource \"a\" \"r{i}\" {{\n  x = 1\n}}\n", ""),
    "julia": ("m.jl", "", "function f{i}(x)\n  x\nend\n", ""),
    "kivy": ("m.kv", "", "<W{i}@Button>:\n    text: 'a'\n", ""),
    "lean": ("m.lean", "", "def f{i} (x : Nat) : Nat := x\n", ""),
    "nix": ("m.nix", "{\n", "  f{i} = x: x;\n", "}\n"),
    "objc": ("m.m", "", "int f{i}(int x) {{ return x; }}\n", ""),
    "ocaml": ("m.ml", "", "let f{i} x = x\n", ""),
    "perl": ("m.pl", "", "sub f{i} {{ return $_[0]; }}\n", ""),
    "powershell": ("m.ps1", "", "function f{i}($x) {{ return $x }}\n", ""),
    "proto": ("m.proto", "syntax = \"proto3\";\nmessage R {}\nservice S {\n", "  rpc M{i}(R) returns (R);\n", "}\n"),
    "r": ("m.r", "", "f{i} <- function(x) x\n", ""),
    "smithy": ("m.smithy", "$version: \"2\"\nnamespace a\n", "operation O{i} {{}}\n", ""),
    "solidity": ("m.sol", "contract C {\n", "  function f{i}(uint x) public pure returns (uint) {{ return x; }}\n", "}\n"),
    "starlark": ("m.bzl", "", "def f{i}(x):\n    return x\n", ""),
    "verilog": ("m.v", "", "module m{i}(input a, output b);\n  assign b = a;\nendmodule\n", ""),
    "vhdl": ("m.vhd", "package p is\n", "  function f{i}(x : integer) return integer;\n", "end package;\n"),
    "zig": ("m.zig", "", "fn f{i}(x: i32) i32 {{ return x; }}\n", ""),
}

CHILD = r"""
import json, sys, time
import _qov
start = time.perf_counter()
graph = _qov.analyze(sys.argv[1], jobs=1)
total = time.perf_counter() - start
doc = graph.to_dict()
files = [f for f in doc["files"].values() if f["parse_status"] != "synthetic"]  # not Solidity's built-ins
print(json.dumps({"total_s": total, "parse_s": sum(f["parse_ms"] for f in files) / 1000.0,
                  "callables": len(doc["callables"]), "status": [f["parse_status"] for f in files]}))
"""


def limit_memory():
    resource.setrlimit(resource.RLIMIT_AS, (8 << 30, 8 << 30))


def measure(lang, n, timeout):
    name, head, decl, tail = SHAPES[lang]
    with tempfile.TemporaryDirectory() as tmp:
        Path(tmp, name).write_text(head + "".join(decl.format(i=i) for i in range(n)) + tail)
        try:
            proc = subprocess.run([sys.executable, "-c", CHILD, tmp], capture_output=True, text=True,
                                  timeout=timeout, preexec_fn=limit_memory)
        except subprocess.TimeoutExpired:
            return "timeout"
        if proc.returncode != 0:
            return "failed"
        out = json.loads(proc.stdout)
        if len(out["status"]) != 1 or out["parse_s"] <= 0:
            return "dropped"
        # A file analysed with parse errors is marked, its figure still given.
        mark = "" if out["status"] == ["ok"] else "[parse-error]"
        return f"{out['total_s'] / out['parse_s']:.2f}({out['total_s']:.2f}/{out['parse_s']:.2f}){mark}"


def main():
    args = sys.argv[1:]
    n = int(args.pop(0)) if args and args[0].isdigit() else 200_000
    langs = args or list(SHAPES)
    timeout = float(os.environ.get("DECLARATIONS_BENCH_TIMEOUT", "300"))
    figures = [f"{lang}={measure(lang, n, timeout)}" for lang in langs]
    print(f"declarations_bench n={n} " + " ".join(figures))


if __name__ == "__main__":
    main()
