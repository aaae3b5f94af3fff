"""Cross-file resolution through `analyze`: calls that reach callables of other Python files
through from-imports, module aliases, relative imports, a package's re-exports and base
classes, with the records of the calls that stay unresolved and their reasons."""
import json

import pytest

import _qov
from trees import write_tree

TREE = {
    "pkg/__init__.py": "from .core import compute\n",
    "pkg/core.py": (
        "def compute(x):\n"                    # 1
        "    return x\n"                       # 2
        "def helper(x):\n"                     # 3
        "    return x\n"                       # 4
        "class Base:\n"                        # 5
        "    def __init__(self):\n"            # 6
        "        pass\n"                       # 7
        "    def greet(self):\n"               # 8
        "        return 1\n"                   # 9
        "    def save(self):\n"                # 10
        "        return 2\n"                   # 11
    ),
    "pkg/util.py": (
        "from .core import helper\n"           # 1
        "from . import core\n"                 # 2
        "def run():\n"                         # 3
        "    helper(1)\n"                      # 4
        "    core.compute(2)\n"                # 5
    ),
    "app.py": (
        "import pkg.core as pc\n"              # 1
        "from pkg import compute\n"            # 2
        "from pkg.core import Base\n"          # 3
        "from pkg.util import run\n"           # 4
        "class Child(Base):\n"                 # 5
        "    def save(self):\n"                # 6
        "        super().save()\n"             # 7
        "        return self.greet()\n"        # 8
        "def main():\n"                        # 9
        "    compute(1)\n"                     # 10
        "    pc.helper(2)\n"                   # 11
        "    run()\n"                          # 12
        "    c = Child()\n"                    # 13
        "    c.greet()\n"                      # 14
        "    missing.thing()\n"                # 15
    ),
}

# src, dst, confidence, line: every cross-file edge, in the order the pass makes them (file
# order, then site order).
CROSS_FILE = [
    ("app.Child.save", "pkg.core.Base.save", "medium", 7),     # super(): the base's method, not its own
    ("app.main", "pkg.core.compute", "high", 10),              # re-exported by pkg/__init__.py
    ("app.main", "pkg.core.helper", "high", 11),               # import pkg.core as pc; pc.helper()
    ("app.main", "pkg.util.run", "high", 12),                  # from pkg.util import run
    ("app.main", "pkg.core.Base.__init__", "medium", 13),      # Child() runs its base's constructor
    ("app.main", "pkg.core.Base.greet", "medium", 14),         # c: Child, greet inherited from Base
    ("pkg.util.run", "pkg.core.helper", "high", 4),            # from .core import helper
    ("pkg.util.run", "pkg.core.compute", "medium", 5),         # from . import core; core.compute()
]


def analyze(tmp_path, **options):
    return _qov.analyze(write_tree(tmp_path, TREE), **options)


def cross_file_rows(graph):
    by_id = {c.id: c.qualified_name for c in graph.callables}
    return [(by_id[e.src], by_id[e.dst], e.confidence, e.site_line)
            for e in graph.edges if e.resolver == "cross-file:imports"]


def test_python_calls_across_files(tmp_path):
    graph = analyze(tmp_path)
    assert cross_file_rows(graph) == CROSS_FILE
    assert all(e.via == "direct" for e in graph.edges if e.resolver == "cross-file:imports")
    assert graph.metrics.cross_file_edges == len(CROSS_FILE)


def test_records_of_calls_that_stay_unresolved(tmp_path):
    graph = analyze(tmp_path)
    doc = json.loads(graph.to_json())
    names = {c.id: c.qualified_name for c in graph.callables}
    audits = {f["path"]: f for f in doc["files"]}
    # self.greet() is left to the dispatch passes: a self receiver never fans out here, and the
    # name is defined in another file.
    app = [(u["name"], u["reason"]["stage"], u["reason"].get("candidates"))
           for u in audits["app.py"]["unresolved_calls"]]
    assert ("greet", "candidates-in-other-files", 1) in app


def test_same_edges_whatever_the_worker_count(tmp_path):
    runs = [analyze(tmp_path, jobs=n) for n in (1, 2, 8)]
    rows = [[(e.src, e.dst, e.site_byte, e.resolver, e.confidence) for e in g.edges] for g in runs]
    unresolved = [json.loads(g.to_json())["unresolved"] for g in runs]
    assert rows[0] == rows[1] == rows[2]
    assert unresolved[0] == unresolved[1] == unresolved[2]
