"""The dynamic-dispatch passes through `analyze`: a Rust trait's method reaches the methods
that implement it, a Python base method reaches its overrides in other files, and with
`dynamic_dispatch` off neither pass adds an edge."""
import json

import _qov
from trees import write_tree

TREE = {
    "shapes/Cargo.toml": "[package]\nname = 'shapes'\nversion = '0.1.0'\n",
    "shapes/src/lib.rs": (
        "pub trait Shape {\n"                                              # 1
        "    fn area(&self) -> f64;\n"                                     # 2
        "}\n"                                                              # 3
        "pub struct Sq(f64);\n"                                            # 4
        "pub struct Circle(f64);\n"                                        # 5
        "impl Shape for Sq {\n"                                            # 6
        "    fn area(&self) -> f64 { self.0 * self.0 }\n"                  # 7
        "}\n"                                                              # 8
        "impl Shape for Circle {\n"                                        # 9
        "    fn area(&self) -> f64 { 3.14 * self.0 * self.0 }\n"           # 10
        "}\n"                                                              # 11
        "pub fn total(s: &dyn Shape) -> f64 { s.area() }\n"                # 12
    ),
    "views/base.py": (
        "class View:\n"                                                    # 1
        "    def render(self):\n"                                          # 2
        "        return ''\n"                                              # 3
        "    def show(self):\n"                                            # 4
        "        return self.render()\n"                                   # 5
    ),
    "views/pages.py": (
        "from views.base import View\n"                                    # 1
        "class Home(View):\n"                                              # 2
        "    def __init__(self):\n"                                        # 3
        "        super().__init__()\n"                                     # 4
        "    def render(self):\n"                                          # 5
        "        return 'home'\n"                                          # 6
    ),
    "views/admin.py": (
        "from views.base import View\n"                                    # 1
        "class Admin(View):\n"                                             # 2
        "    def render(self):\n"                                          # 3
        "        return 'admin'\n"                                         # 4
    ),
}


def dispatch_rows(graph):
    """(resolver, src, dst, confidence, line) of every dispatch edge, in graph order."""
    doc = json.loads(graph.to_json())
    names = {cid: c["qualified_name"] for cid, c in doc["callables"].items()}
    return [(e["resolver"], names[e["src"]], names[e["dst"]], e["confidence"], e["site_line"])
            for e in doc["edges"] if e["resolver"].startswith("dispatch:")]


def test_trait_and_inheritance_dispatch(tmp_path):
    root = write_tree(tmp_path, TREE)
    graph = _qov.analyze(root, dynamic_dispatch=True)
    rows = dispatch_rows(graph)
    # The fan-out pass comes first, implementations in graph order; the inheritance edges
    # follow, ordered by ids (hashes of the paths), so they are compared as a set.
    assert rows[:2] == [
        ("dispatch:fanout", "crate::Shape::area", "crate::<Sq as Shape>::area", "low", 2),
        ("dispatch:fanout", "crate::Shape::area", "crate::<Circle as Shape>::area", "low", 2),
    ]
    assert sorted(rows[2:]) == [
        ("dispatch:inheritance", "base.View.render", "admin.Admin.render", "low", 2),
        ("dispatch:inheritance", "base.View.render", "pages.Home.render", "low", 2),
    ]
    doc = json.loads(graph.to_json())
    dispatch = [e for e in doc["edges"] if e["resolver"].startswith("dispatch:")]
    assert all(e["via"] == {"kind": "dynamic"} for e in dispatch)


def test_an_override_reaches_the_nearest_ancestor_that_defines_the_method(tmp_path):
    # Three levels of overrides with a class between them that defines nothing: each
    # override is reached from the nearest ancestor with the method, however far up.
    root = write_tree(tmp_path, {
        "a.py": "class A:\n    def run(self):\n        return 0\n",
        "b.py": "from a import A\nclass B(A):\n    def other(self):\n        return 1\n",
        "c.py": "from b import B\nclass C(B):\n    def run(self):\n        return 2\n",
        "d.py": "from c import C\nclass D(C):\n    def run(self):\n        return 3\n",
    })
    assert sorted(dispatch_rows(_qov.analyze(root, dynamic_dispatch=True))) == [
        ("dispatch:inheritance", "a.A.run", "c.C.run", "low", 2),
        ("dispatch:inheritance", "c.C.run", "d.D.run", "low", 3),
    ]


def test_no_dispatch_edges_when_off(tmp_path):
    graph = _qov.analyze(write_tree(tmp_path, TREE))
    assert dispatch_rows(graph) == []


def test_same_dispatch_edges_whatever_the_worker_count(tmp_path):
    root = write_tree(tmp_path, TREE)
    runs = [dispatch_rows(_qov.analyze(root, dynamic_dispatch=True, jobs=n)) for n in (1, 3, 8)]
    assert runs[0] and runs[0] == runs[1] == runs[2]


def test_dead_code_run_keeps_overrides_of_a_called_base_method(tmp_path):
    # A dead-code run turns dispatch on: the override is reached through the base method.
    root = write_tree(tmp_path, {
        "base.py": ("class View:\n    def render(self):\n        return 0\n    def show(self):\n"
                    "        return self.render()\n\ndef main():\n    v = View()\n    v.show()\n\n"
                    "if __name__ == '__main__':\n    main()\n"),
        "kid.py": "from base import View\nclass Home(View):\n    def render(self):\n        return 1\n",
    })
    graph = _qov.analyze(root, dead_code=True, dead_code_confidence="low")
    assert {c.qualified_name: c.unreferenced for c in graph.callables}["kid.Home.render"] is None
