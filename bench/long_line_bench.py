"""One long single-line expression per language: time, peak memory and outcome.

For each language a file holding one line `x = a+a+...+a` (in the language's own form of
an assignment or expression) of the given size (10 MB by default) is analysed alone, with
one worker, in a child interpreter under a limit of 8 GiB of address space. A parse that
held gigabytes (or ended the process when the allocator failed) shows here; every language
must end with the file analysed or skipped, within bounded time and under 1 GB.

    .venv/bin/python bench/long_line_bench.py [MEGABYTES] [lang ...]

Prints one line: `long_line_bench mb=M lang=outcome(seconds,cpu_seconds,peak_MB) ...`, where the
outcome is ok, error (analysed with parse errors), skipped:REASON (memory: over the parse
memory limit, oom: the allocator failed, work: over the work budget, or the skip kind, e.g.
too-deep, long-line), or the way the child ended (signal-6, timeout).
"""
import json
import os
import resource
import subprocess
import sys
import tempfile
import threading
import time
from pathlib import Path

# name -> (file name, head, repeated unit, tail)
DEFAULT = ("x = a", "+a", "\n")
SHAPES = {
    "asm": ("m.s", "mov eax, a", "+a", "\n"),
    "bash": ("m.sh", "x=$((a", "+a", "))\n"),
    "c": ("m.c", "int x = a", "+a", ";\n"),
    "clojure": ("m.clj", "(def x (+ a", " a", "))\n"),
    "cmake": ("m.cmake", "set(x a", " a", ")\n"),
    "cpp": ("m.cpp", "int x = a", "+a", ";\n"),
    "csharp": ("m.cs", "class C { int x = a", "+a", "; }\n"),
    "dart": ("m.dart", "var x = a", "+a", ";\n"),
    "elixir": ("m.ex",) + DEFAULT,
    "erlang": ("m.erl", "f() -> a", "+a", ".\n"),
    "fortran": ("m.f90", "x = a", "+a", "\n"),
    "fsharp": ("m.fs", "let x = a", "+a", "\n"),
    "go": ("m.go", "package m\nvar x = a", "+a", "\n"),
    "graphql": ("m.graphql", "query { a", " a", " }\n"),
    "groovy": ("m.groovy", "def x = a", "+a", "\n"),
    "haskell": ("m.hs", "x = a", "+a", "\n"),
    "hcl": ("m.tf", "x = a", "+a", "\n"),
    "java": ("M.java", "class M { int x = a", "+a", "; }\n"),
    "javascript": ("m.js", "x = a", "+a", ";\n"),
    "julia": ("m.jl",) + DEFAULT,
    "kotlin": ("m.kt", "val x = a", "+a", "\n"),
    "lean": ("m.lean", "def x := a", "+a", "\n"),
    "lua": ("m.lua", "x = a", "+a", "\n"),
    "nix": ("m.nix", "a", "+a", "\n"),
    "objc": ("m.m", "int x = a", "+a", ";\n"),
    "ocaml": ("m.ml", "let x = a", "+a", "\n"),
    "perl": ("m.pl", "$x = $a", "+$a", ";\n"),
    "php": ("m.php", "<?php $x = $a", "+$a", ";\n"),
    "powershell": ("m.ps1", "$x = $a", "+$a", "\n"),
    "proto": ("m.proto", 'option x = "a', "a", '";\n'),
    "python": ("m.py",) + DEFAULT,
    "r": ("m.r", "x <- a", "+a", "\n"),
    "ruby": ("m.rb",) + DEFAULT,
    "rust": ("m.rs", "const X: i32 = a", "+a", ";\n"),
    "scala": ("m.scala", "object O { val x = a", "+a", " }\n"),
    "smithy": ("m.smithy", "$version: \"2\"\nnamespace a\nstructure S { @documentation(\"a", "a", "\") x: String }\n"),
    "solidity": ("m.sol", "contract C { uint x = a", "+a", "; }\n"),
    "starlark": ("m.bzl",) + DEFAULT,
    "swift": ("m.swift", "let x = a", "+a", "\n"),
    "typescript": ("m.ts", "let x = a", "+a", ";\n"),
    "verilog": ("m.v", "module m; assign x = a", "+a", "; endmodule\n"),
    "vhdl": ("m.vhd", "architecture a of e is begin x <= a", "+a", "; end;\n"),
    "zig": ("m.zig", "const x = a", "+a", ";\n"),
    "kivy": ("m.kv", "<W>:\n    text: a", "+a", "\n"),
    "openapi": ("m.yaml", "openapi: 3.0.0\nx: a", "+a", "\n"),
    "asyncapi": ("m.yaml", "asyncapi: 2.6.0\nx: a", "+a", "\n"),
}

CHILD = r"""
import json, sys
import _qov
graph = _qov.analyze(sys.argv[1], jobs=1)
status = [f.parse_status for f in graph.files]
reason = ""
for audit in graph.to_dict()["file_audits"]:
    skip = audit.get("skip_reason") or {}
    detail = str(skip.get("detail", ""))
    reason = next((short for words, short in (("memory limit", "memory"), ("out of memory", "oom"),
                                               ("work budget", "work")) if words in detail), skip.get("kind", ""))
print(json.dumps({"status": status[0] if status else "skipped:" + reason}))
"""


def limit_memory():
    resource.setrlimit(resource.RLIMIT_AS, (8 << 30, 8 << 30))


def analyse_alone(name, body, timeout):
    """Analyses one file holding `body` in a child interpreter limited to 8 GiB of address
    space: `outcome(seconds,cpu_seconds,peak_MB)`, the processor time and the peak being the
    child's own (several may run at once; on a loaded machine the processor time is the figure
    to compare)."""
    with tempfile.TemporaryDirectory() as tmp:
        Path(tmp, name).write_text(body)
        start = time.perf_counter()
        proc = subprocess.Popen([sys.executable, "-c", CHILD, tmp], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                text=True, preexec_fn=limit_memory)
        timer = threading.Timer(timeout, proc.kill)
        timer.start()
        out = proc.stdout.read()
        _, status, usage = os.wait4(proc.pid, 0)
        timer.cancel()
        proc.returncode = os.waitstatus_to_exitcode(status)
        took = time.perf_counter() - start
        if took >= timeout:
            return f"timeout({timeout:.0f},-)"
        if proc.returncode != 0:
            outcome = f"signal-{-proc.returncode}" if proc.returncode < 0 else f"exit-{proc.returncode}"
        else:
            outcome = json.loads(out)["status"]
        return f"{outcome}({took:.1f},{usage.ru_utime + usage.ru_stime:.1f},{usage.ru_maxrss / 1024:.0f})"


def measure(lang, size, timeout):
    name, head, unit, tail = SHAPES[lang]
    body = head + unit * max(0, (size - len(head) - len(tail)) // len(unit)) + tail
    return analyse_alone(name, body, timeout)


def main():
    args = sys.argv[1:]
    mb = float(args.pop(0)) if args and args[0].replace(".", "").isdigit() else 10.0
    langs = args or list(SHAPES)
    timeout = float(os.environ.get("LONG_LINE_BENCH_TIMEOUT", "300"))
    figures = [f"{lang}={measure(lang, int(mb * 1_000_000), timeout)}" for lang in langs]
    print(f"long_line_bench mb={mb:g} " + " ".join(figures))


if __name__ == "__main__":
    main()
