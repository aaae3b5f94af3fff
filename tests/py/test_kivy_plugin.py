"""Kivy rule files through `analyze`: a small app whose .kv file calls the Python classes it
names, the root widget and the App; the kv->Python edges carry the confidences the linker
decides. Robust inputs: deep parentheses, ragged indentation, syntax errors, bad bytes."""
import json

import pytest

import _qov
from trees import write_tree

APP = {
    "main.py": (
        "from kivy.app import App\n"                          # 1
        "from kivy.uix.boxlayout import BoxLayout\n"          # 2
        "class MainLayout(BoxLayout):\n"                      # 3
        "    def reload(self):\n"                             # 4
        "        return 1\n"                                  # 5
        "    def pressed(self):\n"                            # 6
        "        return 2\n"                                  # 7
        "class Other(BoxLayout):\n"                           # 8
        "    def reload(self):\n"                             # 9
        "        return 3\n"                                  # 10
        "class MyApp(App):\n"                                 # 11
        "    def build(self):\n"                              # 12
        "        return MainLayout()\n"                       # 13
        "    def on_start(self):\n"                           # 14
        "        return 4\n"                                  # 15
        "def refresh():\n"                                    # 16
        "    return 5\n"                                      # 17
    ),
    "my.kv": (
        "<MainLayout>:\n"                                     # 1
        "    Button:\n"                                       # 2
        "        on_press: root.pressed()\n"                  # 3
        "    Button:\n"                                       # 4
        "        on_release:\n"                               # 5
        "            app.on_start()\n"                        # 6
        "            app.root.reload()\n"                     # 7
        "    Label:\n"                                        # 8
        "        text: str(refresh())\n"                      # 9
        "        on_touch_down: missing_everywhere()\n"       # 10
    ),
}


def kv_rows(graph):
    """(src, dst, confidence, line) of every kv-python edge."""
    doc = json.loads(graph.to_json())
    names = {cid: c["qualified_name"] for cid, c in doc["callables"].items()}
    return [(names[e["src"]], names[e["dst"]], e["confidence"], e["site_line"])
            for e in doc["edges"] if e["via"].get("family") == "kv-python"]


def test_rule_file_calls_reach_python(tmp_path):
    graph = _qov.analyze(write_tree(tmp_path, APP))
    assert kv_rows(graph) == [
        ("MainLayout.on_press:3", "main.MainLayout.pressed", "high", 3),     # root in a rule of MainLayout
        ("MainLayout.on_release:5", "main.MyApp.on_start", "high", 6),       # app: an App class
        ("MainLayout.on_release:5", "main.MainLayout.reload", "high", 7),    # app.root: what build returns
        ("MainLayout.kv_rule:1", "main.refresh", "medium", 9),                # no handler encloses it: its rule does
    ]
    doc = json.loads(graph.to_json())
    unresolved = [(u["name"], u["reason"]["stage"]) for u in doc["unresolved"] if u["name"] == "missing_everywhere"]
    assert unresolved == [("missing_everywhere", "no-candidate-cross-file")]
    kv = [c for c in graph.callables if c.language == "kivy"]
    assert all(c.attributes == ["kv-binding"] for c in kv)


def test_app_calls_prefer_a_class_named_like_an_app(tmp_path):
    # No App class defines build here; of the two on_start methods, the one whose class
    # name ends in "App" is the one app.on_start() means (medium: no App class confirms it).
    graph = _qov.analyze(write_tree(tmp_path, {
        "main.py": ("class SettingsApp:\n    def on_start(self):\n        return 1\n"
                    "class Panel:\n    def on_start(self):\n        return 2\n"),
        "my.kv": "<Panel>:\n    Button:\n        on_press: app.on_start()\n",
    }))
    assert kv_rows(graph) == [("Panel.on_press:3", "main.SettingsApp.on_start", "medium", 3)]


def test_same_edges_whatever_the_worker_count(tmp_path):
    root = write_tree(tmp_path, APP)
    runs = [kv_rows(_qov.analyze(root, jobs=n)) for n in (1, 4)]
    assert runs[0] == runs[1] != []


def deep_parentheses(n, per_line=10_000):
    lines = ["f(" * per_line for _ in range(n // per_line)] + [")" * per_line for _ in range(n // per_line)]
    return ("<W>:\n    on_press:\n" + "".join("        " + line + "\n" for line in lines)).encode()


@pytest.mark.parametrize("source", [
    deep_parentheses(100_000),
    b"<W>:\n    on_press:\n" + b"        (((((((((( x\n" * 10_000,                # never closed
    b"W:\n" + b"".join(b" " * (i % 37) + b"X:\n" for i in range(3000)),        # ragged indentation
    b"<W:\n  on_press: root.a(\n\t\t)) : :\n<<>>\n",                            # syntax errors
    b"<W>:\n    on_press: root.\xff\xfe(x); root.ok()\n    text: b'\x80'\n",  # bytes that are not UTF-8
], ids=["nested-parentheses", "unclosed", "indentation", "syntax-errors", "not-utf8"])
def test_robust_inputs(tmp_path, source):
    path = tmp_path / "w.kv"
    path.write_bytes(source)
    graph = _qov.analyze([str(path)])
    assert [f.language for f in graph.files] in ([], ["kivy"])
