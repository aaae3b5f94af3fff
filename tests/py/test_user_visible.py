"""What a user reads off one analysis, guarded end to end through `analyze`: the edges that
resolution finds for the common ways of naming a callable (one table), the visibility and
dead-code band of Java and Ruby methods with the imports that link their files, and the
order of the unresolved-call summary."""
import json
from pathlib import Path

import pytest

import _qov
from trees import write_tree


def edge_rows(graph, root):
    """(caller, callee, resolver) of every edge between two callables of the tree; a callee
    is written as "file:qualified name", since two files may define the same name."""
    doc = json.loads(graph.to_json())
    paths = {fid: Path(f["path"]).relative_to(root).as_posix() for fid, f in doc["files"].items()}
    names = {cid: c["qualified_name"] for cid, c in doc["callables"].items()}
    files = {cid: paths[c["file"]] for cid, c in doc["callables"].items()}
    return {(names[e["src"]], f"{files[e['dst']]}:{names[e['dst']]}", e["resolver"]) for e in doc["edges"]}


def unresolved_rows(graph):
    doc = json.loads(graph.to_json())
    return [(u["name"], u["reason"]["stage"], u["reason"].get("detail", {}).get("candidates"))
            for u in doc["unresolved"]]


def savers(count):
    """`count` classes with a `save` method, one per module, and a caller that cannot tell them apart."""
    files = {f"pkg/s{i}.py": f"class S{i}:\n    def save(self):\n        return {i}\n" for i in range(count)}
    files["pkg/__init__.py"] = ""
    files["app.py"] = "def store(obj):\n    obj.save()\n"
    return files


PYTHON_UTIL = {"pkg/__init__.py": "", "pkg/util.py": "def helper():\n    return 1\n"}

JAVA_HELPER = "package {0};\npublic class Helper {{\n  public static void go() {{}}\n}}\n"
RUBY_HELPER = "class Helper\n  def self.go\n  end\nend\n"
RUBY_CALLER = "require_relative 'lib/helper'\nclass A\n  def run\n    Helper.go\n  end\nend\n"

# (case, files, the caller, every edge that leaves it, every unresolved record of the tree)
RESOLUTION = [
    ("from-import with an alias", {**PYTHON_UTIL, "app.py": "from pkg.util import helper as h\n\n\ndef main():\n    h()\n"},
     "app.main", {("pkg/util.py:pkg.util.helper", "cross-file:imports")}, []),
    ("module imported with an alias", {**PYTHON_UTIL, "app.py": "from pkg import util as u\n\n\ndef main():\n    u.helper()\n"},
     "app.main", {("pkg/util.py:pkg.util.helper", "cross-file:imports")}, []),
    ("cls in a classmethod",
     {"k.py": ("class K:\n    @classmethod\n    def make(cls):\n        return cls.build()\n\n"
               "    @classmethod\n    def build(cls):\n        return 2\n")},
     "k.K.make", {("k.py:k.K.build", "intra-file")}, []),
    ("fan-out of exactly the cap", savers(5),
     "app.store", {(f"pkg/s{i}.py:pkg.s{i}.S{i}.save", "cross-file:imports") for i in range(5)}, []),
    ("fan-out one past the cap", savers(6), "app.store", set(), [("save", "fanout-cap-exceeded", 6)]),
    # Two classes of one name: the import says which.
    ("Java import of a class",
     {"a/C.java": "package a;\nimport b.Helper;\npublic class C {\n  public void f() { Helper.go(); }\n}\n",
      "b/Helper.java": JAVA_HELPER.format("b"), "c/Helper.java": JAVA_HELPER.format("c")},
     "a.C.f", {("b/Helper.java:b.Helper.go", "cross-file:imports")}, []),
    ("Ruby require_relative", {"a.rb": RUBY_CALLER, "lib/helper.rb": RUBY_HELPER},
     "A::run", {("lib/helper.rb:Helper::go", "cross-file:imports")}, []),
    ("Ruby require_relative of one of two files", {"a.rb": RUBY_CALLER, "lib/helper.rb": RUBY_HELPER,
                                                   "other/helper.rb": RUBY_HELPER},
     "A::run", {("lib/helper.rb:Helper::go", "cross-file:imports")}, []),
]


@pytest.mark.parametrize("case, files, caller, edges, unresolved", RESOLUTION, ids=[getattr(r, "values", r)[0] for r in RESOLUTION])
def test_resolution(tmp_path, case, files, caller, edges, unresolved):
    graph = _qov.analyze(write_tree(tmp_path, files))
    assert {(dst, resolver) for src, dst, resolver in edge_rows(graph, tmp_path) if src == caller} == edges
    assert unresolved_rows(graph) == unresolved


JAVA_AND_RUBY = {
    "a/C.java": ("package a;\nimport b.Helper;\npublic class C {\n"
                 "  public void f() { Helper.go(); g(); }\n  private void g() {}\n  protected void h() {}\n"
                 "  void k() {}\n  private void unused() {}\n}\n"),
    "b/Helper.java": "package b;\npublic class Helper {\n  public static void go() {}\n}\n",
    "a.rb": "require_relative 'lib/helper'\nclass A\n  def run\n    Helper.go\n  end\n  private\n  def hidden\n  end\nend\n",
    "lib/helper.rb": "class Helper\n  def self.go\n  end\nend\n",
}

# qualified name: (visibility in the graph document, dead-code band at the lowest threshold)
VISIBILITY = {
    "a.C.f": ("public", "medium"),
    "a.C.g": ("private", None),          # called by f
    "a.C.h": ("protected", "high"),
    "a.C.k": ("internal", "high"),       # no modifier: package-private
    "a.C.unused": ("private", "high"),
    "b.Helper.go": ("public", None),      # called through the import
    "A::run": (None, "medium"),           # Ruby methods carry no visibility
    "A::hidden": (None, "medium"),
    "Helper::go": (None, None),           # called through require_relative
}


def test_java_and_ruby_visibility_and_dead_code_bands(tmp_path):
    graph = _qov.analyze(write_tree(tmp_path, JAVA_AND_RUBY), dead_code=True, dead_code_confidence="low")
    doc = json.loads(graph.to_json())
    got = {c["qualified_name"]: (c.get("vis"), c.get("unreferenced")) for c in doc["callables"].values()}
    assert got == VISIBILITY


def test_unresolved_summary_largest_first(tmp_path):
    graph = _qov.analyze(write_tree(tmp_path, {"m.py": (
        "import numpy as np\nimport requests\nimport yaml\nimport boto3\n\n\n"
        "def main():\n    np.array(1)\n    requests.get(1)\n    requests.post(1)\n    requests.put(1)\n"
        "    yaml.load(1)\n    yaml.dump(1)\n    boto3.client(1)\n")}))
    # Largest first; a tie keeps the modules' name order.
    assert [n for n in graph.notices if " unresolved call(s) across " in n] == [
        "qov: 7 unresolved call(s) across 4 module(s) \u2014 largest: requests (3) yaml (2) boto3 (1) \u2026 "
        "[full list in the audit log]"]
