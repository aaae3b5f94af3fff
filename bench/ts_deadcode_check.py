"""Runs `knip` beside `_qov.analyze(..., dead_code=True)` on TypeScript packages that ship
their sources, and compares what each reports unused.

knip and its dependencies are installed with `npm ci --ignore-scripts` from the lock file in
bench/knip (exact versions, each checked against its integrity hash) into the cache
directory; the packages are fetched with `npm pack` and their tarballs checked against the
sha512 pinned below before they are unpacked there. Nothing is downloaded into the checkout.

knip reports at export and file granularity: an export that nothing imports, a file that no
entry reaches. `_qov` reports callables; a finding is matched to knip by its file and its
top-level name (the function, or the class of a method), and every callable of a file knip
finds unused matches that file. One line per package:

    ts-deadcode <package> knip=N qov=N (high=N) overlap=N only_qov=N (exported=N) only_knip=N

knip=N counts knip's unused exports that name a function or class `_qov` sees, plus its
unused files that hold callables; qov=N counts `_qov`'s findings at --band or above;
overlap counts the `_qov` findings knip also reports; only_qov those it does not (of them,
exported=N are declared `export`; knip does not look at file-local names); only_knip the
knip units with no `_qov` finding. Every disagreement goes to --out with its source line.

    python bench/ts_deadcode_check.py [--cache DIR] [--out FILE] [--band medium] [package ...]
"""
import argparse
import base64
import hashlib
import json
import os
import shutil
import subprocess
import sys
import tarfile
from pathlib import Path

import _qov

HERE = Path(__file__).resolve().parent

# name@version: (sha512 of the tarball as npm's integrity field writes it, entry files under src/)
PACKAGES = {
    "immer@10.1.1": ("s2MPrmjovJcoMaHtx6K11Ra7oD05NT97w1IC5zpMkT6Atjr7H8LjaDd81iIxUYpMKSRRNMJE703M1Fhr/TctHw==",
                     ["immer.ts"]),
    "mobx@6.13.5": ("/HTWzW2s8J1Gqt+WmUj5Y0mddZk+LInejADc79NJadrWla3rHzmRHki/mnEUH1AvOmbNTZ1BRbKxr8DSgfdjMA==",
                    ["mobx.ts"]),
    "rxjs@7.8.1": ("AA3TVj+0A2iuIoQkWEK/tqFjBq2j+6PO6Y0zJcvzLAFhEFIO3HL0vls9hWLncZbAAbK0mar7oZ4V079I/qPMxg==",
                   ["index.ts", "operators/index.ts", "ajax/index.ts", "fetch/index.ts", "testing/index.ts",
                    "webSocket/index.ts"]),
}


def run(args, cwd=None):
    return subprocess.run(args, cwd=cwd, capture_output=True, text=True, check=True).stdout


def knip_binary(cache: Path) -> Path:
    tools = cache / "tools"
    lock = (HERE / "knip" / "package-lock.json").read_bytes()
    stamp = tools / ".installed-lock"
    if not stamp.exists() or stamp.read_bytes() != lock:
        shutil.rmtree(tools, ignore_errors=True)
        tools.mkdir(parents=True)
        shutil.copy(HERE / "knip" / "package.json", tools)
        shutil.copy(HERE / "knip" / "package-lock.json", tools)
        run(["npm", "ci", "--ignore-scripts", "--no-audit", "--no-fund"], cwd=tools)
        stamp.write_bytes(lock)
    return tools / "node_modules" / ".bin" / "knip"


def package_tree(cache: Path, spec: str, integrity: str) -> Path:
    """The unpacked package of spec, fetched once and checked against its pinned sha512."""
    dest = cache / "trees" / spec / "package"
    if dest.exists():
        return dest
    pack = cache / "pack"
    pack.mkdir(parents=True, exist_ok=True)
    info = json.loads(run(["npm", "pack", spec, "--ignore-scripts", "--json", "--pack-destination", str(pack)]))
    tarball = pack / info[0]["filename"]
    digest = base64.b64encode(hashlib.sha512(tarball.read_bytes()).digest()).decode()
    if digest != integrity:
        tarball.unlink()
        raise SystemExit(f"{spec}: sha512 {digest} does not match the pinned {integrity}")
    with tarfile.open(tarball) as tar:
        tar.extractall(dest.parent, filter="data")
    return dest


def knip_findings(knip: Path, tree: Path, entries, cache: Path, name: str):
    """(unused exports as {(file, name): line}, unused files as a set), paths relative to tree."""
    config = cache / f"knip-{name}.json"
    config.write_text(json.dumps({"entry": [f"src/{e}" for e in entries], "project": ["src/**/*.ts"]}))
    text = run([str(knip), "--config", str(config), "--reporter", "json", "--include", "exports,nsExports,files",
                "--no-exit-code", "--no-config-hints", "--no-gitignore"], cwd=tree)
    exports, files = {}, set()
    for issue in json.loads(text)["issues"]:
        for kind in ("exports", "nsExports"):
            for e in issue.get(kind, []):
                exports[(issue["file"], e["name"])] = e["line"]
        if issue.get("files"):
            files.add(issue["file"])
    return exports, files


def qov_findings(tree: Path, band: str):
    """{(file, line): (qualified name, top-level name, band)} of the TypeScript findings."""
    graph = _qov.analyze([str(tree / "src")], dead_code=True, dead_code_confidence=band)
    files = {f.id: Path(f.path) for f in graph.files}
    callables, found = {}, {}
    for c in graph.callables:
        if c.language != "typescript" or c.synthetic or c.file not in files:
            continue
        rel = os.path.relpath(files[c.file].resolve(), tree.resolve())
        top = c.qualified_name.split(".")[0]
        callables.setdefault(rel, set()).add(top)
        if c.unreferenced:
            found[(rel, c.start_line)] = (c.qualified_name, top, c.unreferenced)
    return callables, found


def source_line(path: Path, line: int) -> str:
    try:
        return path.read_text(errors="replace").splitlines()[line - 1].strip()[:120]
    except (OSError, IndexError):
        return ""


def main(argv):
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--cache", default=os.environ.get("QOV_TS_CORPUS", str(Path.home() / ".cache/qov-bench/ts")))
    ap.add_argument("--out", default="ts_deadcode_diff.txt")
    ap.add_argument("--band", default="medium", choices=["high", "medium", "low"])
    ap.add_argument("packages", nargs="*", default=list(PACKAGES))
    args = ap.parse_args(argv)
    cache = Path(args.cache)
    cache.mkdir(parents=True, exist_ok=True)
    knip = knip_binary(cache)
    with open(args.out, "w") as out:
        for spec in args.packages:
            integrity, entries = PACKAGES[spec]
            tree = package_tree(cache, spec, integrity)
            exports, unused_files = knip_findings(knip, tree, entries, cache, spec.split("@")[0])
            callables, ours = qov_findings(tree, args.band)
            theirs = {key: line for key, line in exports.items() if key[1] in callables.get(key[0], ())}
            theirs.update({(f, "*"): 1 for f in unused_files if callables.get(f)})
            both = {k for k, (_, top, _) in ours.items() if (k[0], top) in theirs or (k[0], "*") in theirs}
            only_ours = sorted(ours.keys() - both)
            matched = {(k[0], ours[k][1]) for k in both} | {(k[0], "*") for k in both}
            only_theirs = sorted(k for k in theirs if k not in matched)
            exported = [k for k in only_ours if source_line(tree / k[0], k[1]).startswith("export")]
            high = sum(1 for v in ours.values() if v[2] == "high")
            print(f"ts-deadcode {spec} knip={len(theirs)} qov={len(ours)} (high={high}) overlap={len(both)} "
                  f"only_qov={len(only_ours)} (exported={len(exported)}) only_knip={len(only_theirs)}", flush=True)
            out.write(f"## {spec}\n# only qov reports (band, file:line, name, source line)\n")
            for k in only_ours:
                out.write(f"{ours[k][2]:6} {k[0]}:{k[1]} {ours[k][0]} | {source_line(tree / k[0], k[1])}\n")
            out.write("# only knip reports (file:line, export, source line; * = unused file)\n")
            for k in only_theirs:
                line = theirs[k]
                out.write(f"       {k[0]}:{line} {k[1]} | {source_line(tree / k[0], line) if k[1] != '*' else ''}\n")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
