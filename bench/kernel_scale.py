"""Figures of the analysis at scale, one line per tree and mode (see kernel_scale.sh).

For each tree: driver_bench runs the analysis beside pure parsing of the same files in one
process (wall and CPU ratios, peak resident memory, bytes of peak per input byte, the time
from the run's own measured end to the analysis's return, numeric-label callables, the
widest call site); then a fresh Python process times `_qov.analyze` on the same tree and
reports how long after the run's measured end the call returned. Each figure carries the
machine's load average, read just before it: the machine may be shared."""
import argparse
import json
import os
import re
import subprocess
import sys

CHILD = r"""
import json, resource, sys, time
import _qov
tree, jobs, dead = sys.argv[1], int(sys.argv[2]), sys.argv[3] == "1"
start = time.perf_counter()
g = _qov.analyze([tree], jobs=jobs, dead_code=dead)
wall = (time.perf_counter() - start) * 1e3
m = g.metrics
print(json.dumps({"wall_ms": wall, "run_ms": m.wall_ms,
                  "peak_mb": resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024}))
"""


def load() -> str:
    with open("/proc/loadavg") as f:
        return " ".join(f.read().split()[:3])


def bench(args, tree: str, dead: bool) -> dict:
    cmd = [args.bench, "--jobs", str(args.jobs), "--runs", "1", tree]
    if dead:
        cmd.insert(1, "--dead-code")
    if args.profile:
        cmd.insert(1, "--profile")
    out = subprocess.run(cmd, check=True, stdout=subprocess.PIPE, text=True).stdout
    row = re.search(r"^\S+\s+(\d+)\s+(\S+)\s+([\d.]+)\s+([\d.]+)\s+([\d.]+)$", out, re.M)
    cpu = re.search(r"cpu: analyze ([\d.]+) ms, parse ([\d.]+) ms, ratio ([\d.]+); .*?, ([\d.]+) MB after the analysis",
                    out)
    scale = re.search(r"scale: (\d+) callables, (\d+) input bytes, peak ([\d.]+) bytes per input byte; run wall "
                      r"([\d.]+) ms, ([-\d.]+) ms more to the return \(([-\d.]+)%\); (\d+) numeric-label callables, "
                      r"widest call site (\d+) targets \((\d+) at one position\)", out)
    edges = re.search(r"edges (\d+)", out)
    if not (row and cpu and scale and edges):
        sys.exit(f"kernel_scale: unreadable driver_bench output:\n{out}")
    return {"files": int(row[1]), "same": row[2], "wall": float(row[3]), "parse": float(row[4]),
            "ratio": float(row[5]), "cpu": float(cpu[1]), "cpu_ratio": float(cpu[3]), "peak_mb": float(cpu[4]),
            "callables": int(scale[1]), "edges": int(edges[1]), "input": int(scale[2]), "per_byte": float(scale[3]),
            "gap": float(scale[5]), "gap_pct": float(scale[6]), "labels": int(scale[7]), "widest": int(scale[8]),
            "widest_position": int(scale[9])}


def from_python(args, tree: str, dead: bool) -> dict:
    out = subprocess.run([args.python, "-c", CHILD, tree, str(args.jobs), "1" if dead else "0"], check=True,
                         stdout=subprocess.PIPE, text=True).stdout
    return json.loads(out.strip().splitlines()[-1])


def main() -> int:
    p = argparse.ArgumentParser()
    p.add_argument("--bench", required=True)
    p.add_argument("--jobs", type=int, default=8)
    p.add_argument("--root", required=True)
    p.add_argument("--python", default=sys.executable)
    p.add_argument("--profile", action="store_true")
    p.add_argument("--no-python", action="store_true", help="leave out the timing through the module")
    p.add_argument("subtrees", nargs="*")
    args = p.parse_args()
    trees = [os.path.join(args.root, s) for s in args.subtrees] or [args.root]
    for tree in trees:
        name = os.path.relpath(tree, os.path.dirname(args.root))
        walls = {}
        cpus = {}
        ratios = {}  # each run's own ratios to the pure parse it ran beside: (wall, cpu)
        for dead in (False, True):
            mode = "dead_code" if dead else "plain"
            before = load()
            b = bench(args, tree, dead)
            walls[mode] = b["wall"]
            cpus[mode] = b["cpu"]
            ratios[mode] = (b["ratio"], b["cpu_ratio"])
            line = (f"{name} {mode}: {b['files']} files ({b['input'] / 1e6:.0f} MB, same {b['same']}), "
                    f"{b['callables']} callables, {b['edges']} edges; wall {b['wall'] / 1e3:.1f} s vs parse "
                    f"{b['parse'] / 1e3:.1f} s = {b['ratio']:.2f}, cpu ratio {b['cpu_ratio']:.2f}; peak "
                    f"{b['peak_mb']:.0f} MB = {b['per_byte']:.2f} B/input B; end of run to return "
                    f"{b['gap'] / 1e3:.1f} s ({b['gap_pct']:.1f}%); numeric-label callables {b['labels']}, "
                    f"widest call site {b['widest']} ({b['widest_position']} at one position); load {before}")
            print(line, flush=True)
            if not args.no_python:
                before = load()
                py = from_python(args, tree, dead)
                gap = py["wall_ms"] - py["run_ms"]
                print(f"{name} {mode} through _qov.analyze: {py['wall_ms'] / 1e3:.1f} s, returned {gap / 1e3:.1f} s "
                      f"after the run's end ({100 * gap / py['run_ms']:.1f}% of the run), peak {py['peak_mb']:.0f} "
                      f"MB; load {before}", flush=True)
        # The two runs are minutes apart on a machine that may be shared: besides the raw
        # quotient, the quotient of each run's ratio to its own pure parse, which the machine's
        # drift between the runs leaves alone.
        print(f"{name}: dead_code / plain wall {walls['dead_code'] / walls['plain']:.2f}, cpu "
              f"{cpus['dead_code'] / cpus['plain']:.2f}; each against its own parse: wall "
              f"{ratios['dead_code'][0] / ratios['plain'][0]:.2f}, cpu {ratios['dead_code'][1] / ratios['plain'][1]:.2f}; "
              f"load {load()}", flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
