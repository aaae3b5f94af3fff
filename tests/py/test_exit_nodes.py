"""The steps after resolution through `analyze`: the exit nodes for library calls and the
unresolved-call summary, on a file whose calls resolution classifies."""
import pytest

import _qov
from trees import write_tree

SOURCE = (
    "import os\n"              # 1
    "import numpy as np\n"     # 2
    "\n"                       # 3
    "\n"                       # 4
    "def main():\n"            # 5
    "    os.path.join('a')\n"  # 6
    "    np.array([1])\n"      # 7
    "    np.array([2])\n"      # 8
    "    helper()\n"           # 9
    "    len([])\n"            # 10
    "\n"                       # 11
    "\n"                       # 12
    "def helper():\n"          # 13
    "    os.getcwd()\n"        # 14
    "\n"                       # 15
    "\n"                       # 16
    "np.zeros(3)\n"            # 17: no caller, so no exit edge
)


@pytest.fixture(scope="module")
def tree(tmp_path_factory):
    return write_tree(tmp_path_factory.mktemp("exits"), {"m.py": SOURCE})


def edge_rows(graph):
    by_id = {c.id: c for c in graph.callables}
    return [(by_id[e.src].qualified_name, by_id[e.dst].qualified_name, e.via, e.confidence, e.site_line, e.weight)
            for e in graph.edges]


def test_exit_nodes(tree):
    graph = _qov.analyze(tree, include_external=True, include_stdlib=True)
    # File by file, external calls before standard-library calls; one callable per name and
    # receiver hint, one edge per call.
    assert edge_rows(graph) == [
        ("m.main", "m.helper", "direct", "high", 9, 1),
        ("m.main", "<external>::np::array", "external", "low", 7, 1),
        ("m.main", "<external>::np::array", "external", "low", 8, 1),
        ("m.main", "<stdlib>::os.path::join", "stdlib", "low", 6, 1),
        ("m.main", "<stdlib>::len", "stdlib", "low", 10, 1),
        ("m.helper", "<stdlib>::os::getcwd", "stdlib", "low", 14, 1),
    ]
    assert [str(f.path) for f in graph.files][1:] == ["<external>", "<stdlib>"]
    exits = [c for c in graph.callables if c.synthetic]
    assert [c.language for c in exits] == ["python"] * 4
    assert graph.metrics.callables == 6 and graph.metrics.edges == 6
    assert graph.metrics.cross_file_edges == 5  # every exit edge leaves its file


@pytest.mark.parametrize("options, pseudo_files", [
    ({}, []),
    ({"include_stdlib": True}, ["<stdlib>"]),
    ({"include_external": True}, ["<external>"]),
    ({"include_external": True, "include_stdlib": True, "dead_code": True}, []),  # dead code turns them off
])
def test_exit_node_options(tree, options, pseudo_files):
    graph = _qov.analyze(tree, **options)
    assert [str(f.path) for f in graph.files][1:] == pseudo_files
    assert {e.via for e in graph.edges} <= {"direct", *(p.strip("<>") for p in pseudo_files)}


def test_unresolved_summary_notice(tree):
    graph = _qov.analyze(tree)
    assert "qov: 3 unresolved call(s) across 1 module(s) \u2014 largest: numpy (3) [full list in the audit log]" \
        in graph.notices
