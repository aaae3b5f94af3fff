"""Assembly, Swift, Scala, Dart, Groovy, Zig, OCaml and F# files through `analyze`: for each
language a small two-file tree whose callables come out with their kinds and start lines,
and whose calls resolve within the file and across the two files."""
import pytest

import _qov
from trees import write_tree

# language -> (files, {qualified name: (kind, start line)}, {(caller, callee)} that must resolve)
TREES = {
    "asm": (
        {
            "src/start.s": "  .globl main\nmain:\n  call helper\n  call util_fn\n  ret\nhelper:\n  ret\n",
            "src/util.S": "util_fn:\n  jmp helper\n",
        },
        {"main": ("function", 2), "helper": ("function", 6), "util_fn": ("function", 1)},
        # Assembly files import nothing, so calls between them stay unresolved; the cross-file
        # call of assembly is the C one below.
        {("main", "helper")},
    ),
    "swift": (
        {
            "Sources/App/main.swift": (
                "import Util\n"
                "struct App {\n"
                "    init() { setup() }\n"
                "    func setup() { self.load(); format(1) }\n"
                "    func load() {}\n"
                "}\n"
            ),
            "Sources/Util/Format.swift": "func format(_ x: Int) {}\n",
        },
        {"App.init": ("constructor", 3), "App.setup": ("method", 4), "App.load": ("method", 5),
         "format": ("function", 1)},
        {("App.init", "App.setup"), ("App.setup", "App.load"), ("App.setup", "format")},
    ),
    "scala": (
        {
            "src/main/scala/app/Main.scala": (
                "package app\n"
                "import util.Format\n"
                "object Main {\n"
                "  def run(): Unit = { helper(); render(1) }\n"
                "  def helper(): Unit = {}\n"
                "}\n"
            ),
            "src/main/scala/util/Format.scala": "package util\nobject Format {\n  def render(x: Int): String = x.toString\n}\n",
        },
        {"Main::run": ("function", 4), "Main::helper": ("function", 5), "Format::render": ("function", 3)},
        {("Main::run", "Main::helper"), ("Main::run", "Format::render")},
    ),
    "dart": (
        {
            "lib/main.dart": (
                "import 'util.dart';\n"
                "class App {\n"
                "  void run() { helper(); render(1); }\n"
                "  void helper() {}\n"
                "}\n"
            ),
            "lib/util.dart": "String render(int x) {\n  return '$x';\n}\n",
        },
        {"App::run": ("method", 3), "App::helper": ("method", 4), "render": ("function", 1)},
        {("App::run", "App::helper"), ("App::run", "render")},
    ),
    "groovy": (
        {
            "src/app/Main.groovy": (
                "package app\n"
                "import util.Format\n"
                "class Main {\n"
                "    void run() { helper(); Format.render(1) }\n"
                "    void helper() {}\n"
                "}\n"
            ),
            "src/util/Format.groovy": "package util\nclass Format {\n    static String render(int x) { x }\n}\n",
        },
        {"app.Main.run": ("method", 4), "app.Main.helper": ("method", 5), "util.Format.render": ("method", 3)},
        {("app.Main.run", "app.Main.helper"), ("app.Main.run", "util.Format.render")},
    ),
    "zig": (
        {
            "src/main.zig": (
                "const util = @import(\"util.zig\");\n"
                "pub fn main() void {\n"
                "    helper();\n"
                "    util.render(1);\n"
                "}\n"
                "fn helper() void {}\n"
            ),
            "src/util.zig": "pub fn render(x: u32) void {\n    _ = x;\n}\n",
        },
        {"main": ("function", 2), "helper": ("function", 6), "render": ("function", 1)},
        {("main", "helper"), ("main", "render")},
    ),
    "ocaml": (
        {
            "src/main.ml": "open Util\nlet helper () = ()\nlet run () =\n  helper ();\n  render 1\n",
            "src/util.ml": "let render x = print_int x\n",
        },
        {"helper": ("function", 2), "run": ("function", 3), "render": ("function", 1)},
        {("run", "helper"), ("run", "render")},
    ),
    "fsharp": (
        {
            "src/Main.fs": "module Main\nopen Util\nlet helper () = ()\nlet run () =\n    helper ()\n    render 1\n",
            "src/Util.fs": "module Util\nlet render x = printfn \"%d\" x\n",
        },
        {"helper": ("function", 3), "run": ("function", 4), "render": ("function", 2)},
        {("run", "helper"), ("run", "render")},
    ),
}


@pytest.mark.parametrize("language", sorted(TREES))
def test_two_file_tree(tmp_path, language):
    files, callables, calls = TREES[language]
    graph = _qov.analyze(write_tree(tmp_path, files))
    found = {c.qualified_name: (c.kind, c.start_line) for c in graph.callables
             if not c.synthetic and c.language == language}
    assert found == callables
    by_id = {c.id: c.qualified_name for c in graph.callables}
    edges = {(by_id.get(e.src), by_id.get(e.dst)) for e in graph.edges}
    assert calls <= edges


def test_assembly_label_called_from_c(tmp_path):
    root = write_tree(tmp_path, {
        "src/main.c": "int asm_add(int a, int b);\nint main(void) { return asm_add(1, 2); }\n",
        "src/add.s": "  .globl asm_add\nasm_add:\n  lea eax, [rdi + rsi]\n  ret\n",
    })
    graph = _qov.analyze(root)
    by_id = {c.id: c for c in graph.callables}
    edges = [(by_id[e.src].qualified_name, by_id[e.dst].qualified_name, by_id[e.dst].language, e.via)
             for e in graph.edges if e.src in by_id and e.dst in by_id]
    assert ("main", "asm_add", "asm", "ffi") in edges
