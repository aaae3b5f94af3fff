"""CMake modules through `analyze`: the functions and macros their plugins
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

