"""What starting an analysis from Python costs over the run itself.

For each benchmark tree (the interpreter's standard library directory and, when a Go
toolchain is installed, `$(go env GOROOT)/src`), runs `_qov.analyze` a few times after one
warm-up run and prints, per tree, the median time of the whole call as Python sees it
(argument conversion, the host thread, the run, building the `Graph`) beside the median
wall time the driver measured inside the same runs, and their ratio.

    python bench/python_overhead.py [runs] [extra-tree ...]
"""
import shutil
import statistics
import subprocess
import sys
import sysconfig
import time
from pathlib import Path

import _qov


def benchmark_trees(extra):
    trees = [("python-stdlib", Path(sysconfig.get_paths()["stdlib"]))]
    go = shutil.which("go")
    if go:
        goroot = subprocess.run([go, "env", "GOROOT"], capture_output=True, text=True).stdout.strip()
        if goroot and (Path(goroot) / "src").is_dir():
            trees.append(("go-src", Path(goroot) / "src"))
    trees += [(str(p), Path(p)) for p in extra]
    return trees


def measure(tree, runs):
    _qov.analyze(tree)  # warm the file cache and the shared tables
    outside, inside = [], []
    graph = None
    for _ in range(runs):
        del graph  # free the previous result outside the timed region
        start = time.perf_counter()
        graph = _qov.analyze(tree)
        outside.append((time.perf_counter() - start) * 1000.0)
        inside.append(graph.metrics.wall_ms)
    return statistics.median(outside), statistics.median(inside), graph


def main(argv):
    runs = int(argv[1]) if len(argv) > 1 else 5
    print(f"_qov {_qov.__version__}, {runs} runs per tree, medians")
    print(f"{'tree':<16} {'files':>7} {'python ms':>10} {'driver ms':>10} {'ratio':>7}")
    for name, tree in benchmark_trees(argv[2:]):
        outside, inside, graph = measure(tree, runs)
        files = graph.metrics.files_analyzed
        print(f"{name:<16} {files:>7} {outside:>10.1f} {inside:>10.1f} {outside / inside:>7.3f}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
