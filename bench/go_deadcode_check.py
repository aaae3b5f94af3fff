"""Compares the Go dead-code findings with Go's own `deadcode` tool (golang.org/x/tools).

Installs `deadcode` (pinned below; `go install` checks the module against the checksum
database), copies each module from the module proxy under the corpus directory, runs
`deadcode -test ./...` there beside `_qov.analyze(dir, dead_code=True,
dead_code_confidence=<band>)`, matches the findings by file and declaration line, and prints
one line per module:

    go-deadcode <module> deadcode=N qov=N (high=N) overlap=N only_qov=N only_deadcode=N

Findings in test files and of test functions are left out on both sides. With --write DIR
the disagreements of each module go to DIR/<module>.txt, to read and classify.

    python bench/go_deadcode_check.py [--corpus DIR] [--write DIR] [--band medium] [module@version ...]
"""
import argparse
import json
import os
import sys
from pathlib import Path

import _qov

sys.path.insert(0, str(Path(__file__).resolve().parent))
from go_callgraph_check import ENV, module_copy, run, tool  # noqa: E402

DEFAULT_MODULES = ["github.com/spf13/cobra@v1.8.1", "github.com/BurntSushi/toml@v1.4.0",
                   "github.com/gorilla/mux@v1.8.1", "github.com/spf13/pflag@v1.0.5", "github.com/google/uuid@v1.6.0"]


def deadcode_findings(dc, cwd):
    out = {}
    text = run([dc, "-test", "-json", "./..."], cwd=cwd)
    for pkg in json.loads(text or "[]"):
        for f in pkg.get("Funcs", []):
            pos = f["Position"]
            path = str((Path(cwd) / pos["File"]).resolve())
            if path.endswith("_test.go"):
                continue
            out[(path, pos["Line"])] = f["Name"]
    return out


def qov_findings(root, band):
    graph = _qov.analyze([str(root)], dead_code=True, dead_code_confidence=band)
    files = {f.id: str(Path(f.path).resolve()) for f in graph.files}
    out = {}
    for c in graph.callables:
        if not c.unreferenced or c.synthetic or c.file not in files:
            continue
        path = files[c.file]
        if path.endswith("_test.go") or not path.endswith(".go"):
            continue
        out[(path, c.start_line)] = (c.qualified_name, c.kind)
    return out


def main(argv):
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--corpus", default=os.environ.get("QOV_GO_CORPUS", str(Path.home() / ".cache/qov-bench/go")))
    ap.add_argument("--write", default=None)
    ap.add_argument("--band", default="medium", choices=["high", "medium", "low"])
    ap.add_argument("modules", nargs="*", default=DEFAULT_MODULES)
    args = ap.parse_args(argv)
    corpus = Path(args.corpus)
    corpus.mkdir(parents=True, exist_ok=True)
    dc = tool("deadcode")
    for spec in args.modules:
        root, _ = module_copy(spec, corpus)
        theirs = deadcode_findings(dc, root)
        ours = qov_findings(root, args.band)
        high = qov_findings(root, "high")
        both = theirs.keys() & ours.keys()
        only_ours = sorted(ours.keys() - theirs.keys())
        only_theirs = sorted(theirs.keys() - ours.keys())
        print(f"go-deadcode {spec} deadcode={len(theirs)} qov={len(ours)} (high={len(high)}) overlap={len(both)} "
              f"only_qov={len(only_ours)} only_deadcode={len(only_theirs)}", flush=True)
        if args.write:
            out = Path(args.write)
            out.mkdir(parents=True, exist_ok=True)
            with open(out / (spec.replace("/", "_") + ".txt"), "w") as fh:
                fh.write("# only qov reports (high marked with !)\n")
                for key in only_ours:
                    mark = "!" if key in high else " "
                    fh.write(f"{mark} {os.path.relpath(key[0], root)}:{key[1]} {ours[key][0]}\n")
                fh.write("# only deadcode reports\n")
                for key in only_theirs:
                    fh.write(f"  {os.path.relpath(key[0], root)}:{key[1]} {theirs[key]}\n")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
