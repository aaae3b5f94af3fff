"""Small source trees written into a directory, for the tests."""
from pathlib import Path

SAMPLE_FILES = {
    "app.py": "from greet import hello\n\n\ndef main():\n    hello('world')\n\n\nmain()\n",
    "greet.py": "def hello(name):\n    print(shout(name))\n\n\ndef shout(text):\n    return text.upper()\n",
    "web/index.js": "function start() {\n  render();\n}\n\nfunction render() {}\n",
    "lib/util.rs": "pub fn add(a: i32, b: i32) -> i32 {\n    a + b\n}\n\nfn main() {\n    add(1, 2);\n}\n",
}

# Python callables in two modules of a package with a manifest, a lone module, and a
# JavaScript script without callables of its own (its calls name nothing of the tree); the
# views and rollup tests use it.
VIEW_FILES = {
    "app/main.py": (
        "class Server:\n"
        "    def start(self):\n        self.handle()\n\n"
        "    def handle(self):\n        return None\n\n\n"
        "def main():\n    run()\n\n\n"
        "def run():\n    return 0\n"
    ),
    "app/util.py": (
        "def helper():\n    return shout()\n\n\n"
        "def shout():\n    return 1\n\n\n"
        "def unused_thing():\n    return 2\n"
    ),
    "app/pyproject.toml": "[project]\nname = 'app'\n",
    "lib/test_tools.py": "def make():\n    return 3\n",
    "web/index.js": "start();\nrender();\n",
}


def id_text(cid: int) -> str:
    """A callable id as the JSON document writes it: "C" and its base-36 digits."""
    digits = "0123456789abcdefghijklmnopqrstuvwxyz"
    out = ""
    while True:
        cid, r = divmod(cid, 36)
        out = digits[r] + out
        if cid == 0:
            return "C" + out


def write_tree(root: Path, files: dict) -> Path:
    for rel, text in files.items():
        path = root / rel
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_text(text)
    return root


def write_python_tree(root: Path, packages: int, modules: int, functions: int = 40) -> Path:
    """A generated tree of packages * modules Python files, each with `functions` functions."""
    body = "".join(f"def f{j}(x):\n    return g{j}(x) + {j}\n\n\n" for j in range(functions))
    for p in range(packages):
        pkg = root / f"pkg{p}"
        pkg.mkdir(parents=True, exist_ok=True)
        for m in range(modules):
            (pkg / f"mod{m}.py").write_text(body)
    return root


def python_tree_copies(base: Path, seconds: float, most: int = 200) -> list:
    """Roots of copies of one generated Python tree, enough for a one-worker analysis of
    about `seconds` on this machine (at most `most`), so a test's margin does not shrink as
    the analysis gets faster. Copies, not one root repeated: a file reached twice is
    analysed once."""
    import time

    import _qov

    root = write_python_tree(base / "t0", packages=2, modules=50)
    start = time.perf_counter()
    _qov.analyze(root, jobs=1)
    once = max(time.perf_counter() - start, 0.001)
    count = min(most, max(2, round(seconds / once)))
    return [root] + [write_python_tree(base / f"t{i}", packages=2, modules=50) for i in range(1, count)]


def keep_editing(victims: list, stop) -> None:
    """Until `stop` is set, removes each victim in turn and puts a file back, on the way
    turning it into a directory or a FIFO for a moment: a tree edited while it is analysed."""
    import os

    n = 0
    while not stop.is_set():
        path = victims[n % len(victims)]
        try:
            path.unlink()
            if n % 3 == 1:
                path.mkdir()
                path.rmdir()
            elif n % 3 == 2:
                os.mkfifo(path)
                path.unlink()
            path.write_text("def back():\n    pass\n")
        except OSError:
            pass
        n += 1


def analysis_cost(root) -> float:
    """The least processor time of three analyses of `root` on one worker: what the tests of
    growth compare between two sizes of one shape, never against a time of their own."""
    import time

    import _qov

    best = float("inf")
    for _ in range(3):
        start = time.process_time()
        _qov.analyze(root, jobs=1)
        best = min(best, time.process_time() - start)
    return best
