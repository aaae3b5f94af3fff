"""CMake modules and Starlark files through `analyze`: the functions and macros their plugins
find, and the calls that resolve between them within a file and across files."""
import json

import _qov
from trees import write_tree

HELPERS = (
    "function(add_warnings target)\n"                      # 1
    "  target_compile_options(${target} PRIVATE -Wall)\n"  # 2
    "endfunction()\n"                                      # 3
    "macro(set_default var value)\n"                       # 4
    "  set(${var} ${value})\n"                             # 5
    "endmacro()\n"                                         # 6
)

PROJECT = (
    "include(Helpers)\n"                                   # 1
    "function(configure_app target)\n"                     # 2
    "  set_default(APP_MODE release)\n"                    # 3
    "  add_warnings(${target})\n"                          # 4
    "  link_defaults(${target})\n"                         # 5
    "endfunction()\n"                                      # 6
    "function(link_defaults target)\n"                     # 7
    "endfunction()\n"                                      # 8
)


def edges_by_name(graph):
    """The edges of the graph document (which names the pass that made each), by the
    qualified names of their ends."""
    doc = json.loads(graph.to_json())
    names = {cid: c["qualified_name"] for cid, c in doc["callables"].items()}
    return {(names[e["src"]], names[e["dst"]]): e for e in doc["edges"]}


def test_cmake_functions_and_macros_call_each_other(tmp_path):
    graph = _qov.analyze(write_tree(tmp_path, {"cmake/Helpers.cmake": HELPERS, "cmake/Project.cmake": PROJECT}))
    got = {(c.qualified_name, c.language, c.kind, c.start_line, c.end_line)
           for c in graph.callables if c.language == "cmake"}
    assert got == {
        ("add_warnings", "cmake", "function", 1, 3),
        ("set_default", "cmake", "function", 4, 6),
        ("configure_app", "cmake", "function", 2, 6),
        ("link_defaults", "cmake", "function", 7, 8),
    }
    sigs = {c.qualified_name: c.signature_hint for c in graph.callables if c.language == "cmake"}
    assert sigs["add_warnings"] == "function(add_warnings target)"
    edges = edges_by_name(graph)
    assert edges[("configure_app", "link_defaults")]["resolver"] == "intra-file"
    assert edges[("configure_app", "add_warnings")]["resolver"].startswith("cross-file")
    assert edges[("configure_app", "set_default")]["resolver"].startswith("cross-file")


DEFS = (
    'load("//tools:checks.bzl", "check_name")\n'          # 1
    "def my_macro(name, srcs = []):\n"                      # 2
    "    check_name(name)\n"                                # 3
    "    _expand(srcs)\n"                                   # 4
    "    native.cc_library(name = name, srcs = srcs)\n"     # 5
    "def _expand(srcs):\n"                                  # 6
    "    return srcs\n"                                     # 7
)

CHECKS = "def check_name(name):\n    if not name:\n        fail(\"no name\")\n"

BUILD = (
    'load("//:defs.bzl", "my_macro")\n'                     # 1
    'my_macro(name = "lib", srcs = ["a.cc"])\n'             # 2
)


def test_starlark_build_file_calls_a_macro(tmp_path):
    graph = _qov.analyze(write_tree(tmp_path, {
        "defs.bzl": DEFS, "tools/checks.bzl": CHECKS, "pkg/BUILD.bazel": BUILD}))
    got = {(c.qualified_name, c.kind, c.start_line, c.end_line, c.signature_hint)
           for c in graph.callables if c.language == "starlark"}
    assert got == {
        ("my_macro", "function", 2, 5, "def my_macro(name, srcs = [])"),
        ("_expand", "function", 6, 7, "def _expand(srcs)"),
        ("check_name", "function", 1, 3, "def check_name(name)"),
    }
    edges = edges_by_name(graph)
    assert edges[("my_macro", "_expand")]["resolver"] == "intra-file"
    assert edges[("my_macro", "check_name")]["resolver"].startswith("cross-file")
    # The BUILD file's call of the macro has no enclosing callable: it stays an unresolved
    # call of that file rather than an edge.
    doc = json.loads(graph.to_json())
    paths = {fid: f["path"] for fid, f in doc["files"].items()}
    assert [(u["name"], u["site_line"], u["src"]) for u in doc["unresolved"]
            if paths[u["file"]].endswith("BUILD.bazel")] == [("my_macro", 2, None)]
