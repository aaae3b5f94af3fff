"""The sample tree under examples/ and the script that runs the module on it."""
import os
import subprocess
import sys
from pathlib import Path

import _qov

EXAMPLES = Path(__file__).resolve().parents[2] / "examples"


def test_sample_tree_analyzes():
    graph = _qov.analyze(EXAMPLES / "sample")
    assert sorted(f.path.name for f in graph.files) == ["app.py", "greet.py", "index.js", "util.rs"]
    assert {f.language for f in graph.files} == {"python", "javascript", "rust"}
    assert graph.metrics.files_errored == 0


def test_run_sample_prints_mermaid():
    env = dict(os.environ)
    module_dir = str(Path(_qov.__file__).parent)
    env["PYTHONPATH"] = os.pathsep.join(p for p in (module_dir, env.get("PYTHONPATH")) if p)
    out = subprocess.run([sys.executable, str(EXAMPLES / "run_sample.py")], capture_output=True, text=True,
                         env=env, check=True).stdout
    lines = out.splitlines()
    assert lines[0].startswith("_qov 0.10.1: ")
    assert lines[1].startswith("4 files (javascript, python, rust)")
    assert lines[2].startswith("flowchart")
