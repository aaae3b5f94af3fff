"""Python files and notebooks through `analyze`: the callables the Python plugin finds, with
their names, kinds, lines, signatures and decorators, and what it survives."""
import json
from pathlib import Path

import pytest

import _qov
from trees import write_tree


def callables_of(root: Path):
    graph = _qov.analyze(root)
    return {c.qualified_name: c for c in graph.callables if not c.synthetic}


DEFINITIONS = (
    "import functools\n"                          # 1
    "class Service(Base):\n"                      # 2
    "    def __init__(self):\n"                   # 3
    "        self.repo = Repo()\n"                # 4
    "    def __del__(self):\n"                    # 5
    "        pass\n"                              # 6
    "    @functools.cached_property\n"            # 7
    "    def size(self):\n"                       # 8
    "        return 1\n"                          # 9
    "    @staticmethod\n"                         # 10
    "    def build(a, b=2):\n"                    # 11
    "        return a\n"                          # 12
    "    @classmethod\n"                          # 13
    "    def make(cls): pass\n"                   # 14
    "    async def fetch(self):\n"                # 15
    "        def inner(): pass\n"                 # 16
    "        class Local: pass\n"                 # 17
    "    def run(self): pass\n"                   # 18
    "def _private(x,\n"                           # 19
    "             y):\n"                          # 20
    "    return x\n"                              # 21
    "square = lambda x: x * x\n"                  # 22
    "holder.fn = lambda: 0\n"                     # 23
)

# qualified name, kind, start line, end line, signature, decorators
EXPECTED = [
    ("Service.__init__", "constructor", 3, 4, "def __init__(self)", []),
    ("Service.__del__", "destructor", 5, 6, "def __del__(self)", []),
    ("Service.size", "property", 8, 9, "def size(self)", ["@functools.cached_property"]),
    ("Service.build", "method", 11, 12, "def build(a, b=2)", ["@staticmethod"]),
    ("Service.make", "method", 14, 14, "def make(cls)", ["@classmethod"]),
    ("Service.fetch", "function", 15, 17, "async def fetch(self)", []),
    ("Service.fetch.inner", "function", 16, 16, "def inner()", []),
    ("Service.run", "method", 18, 18, "def run(self)", []),
    ("_private", "function", 19, 21, "def _private(x, y)", []),
    ("square", "closure", 22, 22, "square = lambda x: x * x", []),
]


@pytest.mark.parametrize("layout, prefix", [
    ({"svc.py": DEFINITIONS}, "svc."),
    ({"pkg/__init__.py": "", "pkg/sub/__init__.py": "", "pkg/sub/svc.py": DEFINITIONS}, "pkg.sub.svc."),
    # A directory without "__init__.py" inside a package is a namespace package of it ...
    ({"top/__init__.py": "", "top/plain/svc.py": DEFINITIONS}, "top.plain.svc."),
    # ... and the package walk stops at one that is inside none.
    ({"top/__init__.py": "", "top/outer/plain/svc.py": DEFINITIONS}, "svc."),
])
def test_definitions(tmp_path, layout, prefix):
    found = callables_of(write_tree(tmp_path, layout))
    python = {name: c for name, c in found.items() if c.language == "python" and name.startswith(prefix)}
    got = [(name[len(prefix):], c.kind, c.start_line, c.end_line, c.signature_hint, list(c.attributes))
           for name, c in python.items()]
    assert sorted(got) == sorted(EXPECTED)


def test_package_init_module_path(tmp_path):
    found = callables_of(write_tree(tmp_path, {"a/__init__.py": "", "a/b/__init__.py": "def setup():\n    pass\n"}))
    assert "a.b.__init__.setup" in found


def test_notebook_lines_refer_to_the_converted_text(tmp_path):
    notebook = {
        "cells": [
            {"cell_type": "code", "source": ["import os\n", "def load():\n", "    return os.getcwd()"]},
            {"cell_type": "markdown", "source": ["# Notes\n", "def not_code():\n"]},
            {"cell_type": "code", "source": ["%matplotlib inline\n", "def plot():\n", "    return load()\n"]},
        ],
        "metadata": {},
        "nbformat": 4,
        "nbformat_minor": 5,
    }
    (tmp_path / "analysis.ipynb").write_text(json.dumps(notebook))
    found = callables_of(tmp_path)
    # Cell one takes lines 1-3 and a blank line 4; the magic keeps line 5 (blanked).
    assert {name: (c.start_line, c.end_line) for name, c in found.items()} == {
        "analysis.load": (2, 3),
        "analysis.plot": (6, 7),
    }
    assert found["analysis.load"].language == "python"


def test_robust_inputs(tmp_path):
    # Nesting below the driver's tree-depth limit is extracted; beyond it the file is skipped.
    deep = "y = " + "f(" * 600 + "1" + ")" * 600 + "\n" + "x = " + "[" * 600 + "1" + "]" * 600 + "\n"
    too_deep = "x = " + "(" * 5000 + "1" + ")" * 5000 + "\ndef lost():\n    pass\n"
    generated = "".join(f"class C{i}(Base):\n    def m{i}(self, a, b=2):\n        return helper(a, b, key={i})\n\n"
                        for i in range(12000))
    assert len(generated) > 1_000_000
    write_tree(tmp_path, {
        "broken.py": "def ok():\n    pass\n\ndef broken(:\n    x = (\nclass\n",
        "deep.py": deep + "def after():\n    pass\n",
        "big.py": generated,
        "too_deep.py": too_deep,
    })
    (tmp_path / "latin1.py").write_bytes(b"def caf\xe9():\n    pass\n\ndef fine():\n    return 1\n")
    graph = _qov.analyze(tmp_path)
    names = {c.qualified_name for c in graph.callables}
    assert {"broken.ok", "deep.after", "latin1.fine", "big.C0.m0", "big.C11999.m11999"} <= names
    assert sum(1 for n in names if n.startswith("big.")) == 12000
    assert "too_deep.lost" not in names
    statuses = {f.path.name: f.parse_status for f in graph.files}
    assert statuses["big.py"] == "ok" and statuses["broken.py"] == "error" and "too_deep.py" not in statuses
    assert "1 too-deep" in graph.notices[-1]
