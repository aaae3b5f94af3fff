"""Runs `vulture` beside `_qov.analyze(..., dead_code=True)` on Python source trees and
compares the callables each reports unused.

vulture is installed, pinned by version and sha256, into a throwaway virtual environment
under the cache directory (--venv) the first time; it runs there as a separate process.
Its functions, methods and properties found unused (at --vulture-confidence or more) are
matched to `_qov`'s findings at `medium` and `high` by file and definition line.

    python bench/python_deadcode_check.py [--venv DIR] [--out FILE] DIR...

One line per DIR: both sides' finding counts, the overlap, and the number of `_qov`-only
findings at `high`. Every disagreement goes to --out (default python_deadcode_diff.txt),
with the source line, to read and classify.
"""
import argparse
import collections
import re
import subprocess
import sys
import venv
from pathlib import Path

import _qov

VULTURE = "vulture==2.16"
VULTURE_SHA256 = "6e0f1c312cef1c87856957e5c2ca9608834a7c794c2180477f30bf0e4cc58eee"
LINE = re.compile(r"^(?P<path>.+?):(?P<line>\d+): unused (?P<kind>function|method|property) '(?P<name>[^']+)' "
                  r"\((?P<conf>\d+)% confidence")


def vulture_python(venv_dir: Path) -> Path:
    python = venv_dir / "bin" / "python"
    if not (venv_dir / ".vulture-installed").exists():
        venv.EnvBuilder(with_pip=True, clear=True).create(venv_dir)
        pins = venv_dir / "requirements.txt"
        pins.write_text(f"{VULTURE} --hash=sha256:{VULTURE_SHA256}\n")
        subprocess.run([str(python), "-m", "pip", "install", "--quiet", "--disable-pip-version-check",
                        "--require-hashes", "--only-binary", ":all:", "--no-deps", "-r", str(pins)], check=True)
        (venv_dir / ".vulture-installed").write_text(VULTURE + "\n")
    return python


def vulture_findings(python: Path, root: Path, confidence: int):
    run = subprocess.run([str(python), "-m", "vulture", "--min-confidence", str(confidence), str(root)],
                         capture_output=True, text=True)
    out = {}
    for line in run.stdout.splitlines():
        m = LINE.match(line)
        if m:
            path = Path(m["path"])
            if not path.is_absolute():
                path = Path.cwd() / path
            path = path.resolve()
            out[(path, def_line(path, int(m["line"])))] = (m["name"], m["kind"], int(m["conf"]))
    return out


def def_line(path: Path, line: int) -> int:
    # vulture names a decorated function by its first decorator's line; `_qov` by its `def` line.
    lines = source_lines(path)
    if not (0 < line <= len(lines)) or not lines[line - 1].lstrip().startswith("@"):
        return line
    indent = len(lines[line - 1]) - len(lines[line - 1].lstrip())
    for n in range(line + 1, min(len(lines), line + 60) + 1):
        text = lines[n - 1]
        if len(text) - len(text.lstrip()) == indent and re.match(r"(async\s+)?def\b", text.lstrip()):
            return n
    return line


def qov_findings(root: Path):
    # Medium findings are withheld at the default threshold: ask for them too.
    graph = _qov.analyze(str(root), dead_code=True, dead_code_confidence="medium")
    files = {f.id: Path(f.path) for f in graph.files}
    out = {}
    for c in graph.callables:
        if c.language != "python" or c.unreferenced not in ("medium", "high"):
            continue
        path = files[c.file]
        if not path.is_absolute():
            path = root / path
        out[(path.resolve(), c.start_line)] = (c.qualified_name, c.kind, c.unreferenced)
    return out


_LINES = {}


def source_lines(path: Path):
    if path not in _LINES:
        try:
            _LINES[path] = path.read_text(errors="replace").splitlines()
        except OSError:
            _LINES[path] = []
    return _LINES[path]


def source_line(path: Path, line: int) -> str:
    lines = source_lines(path)
    return lines[line - 1].strip() if 0 < line <= len(lines) else ""


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--venv", default=str(Path.home() / ".cache" / "qov-bench" / "vulture-venv"))
    parser.add_argument("--out", default="python_deadcode_diff.txt")
    parser.add_argument("--vulture-confidence", type=int, default=60)
    parser.add_argument("dirs", nargs="+")
    args = parser.parse_args()
    python = vulture_python(Path(args.venv))
    total = collections.Counter()
    with open(args.out, "w") as out:
        for d in args.dirs:
            root = Path(d).resolve()
            theirs = vulture_findings(python, root, args.vulture_confidence)
            ours = qov_findings(root)
            both = theirs.keys() & ours.keys()
            only_ours = sorted(ours.keys() - theirs.keys(), key=lambda k: (str(k[0]), k[1]))
            only_theirs = sorted(theirs.keys() - ours.keys(), key=lambda k: (str(k[0]), k[1]))
            bands = collections.Counter(ours[k][2] for k in only_ours)
            print(f"{root.name}: vulture {len(theirs)}, qov {len(ours)} (high {sum(v[2] == 'high' for v in ours.values())}),"
                  f" both {len(both)}, qov only {len(only_ours)} (high {bands['high']}, medium {bands['medium']}),"
                  f" vulture only {len(only_theirs)}", flush=True)
            total.update(vulture=len(theirs), qov=len(ours), both=len(both), qov_only=len(only_ours),
                         qov_only_high=bands["high"], vulture_only=len(only_theirs))
            out.write(f"# {root}\n")
            for k in only_ours:
                name, kind, band = ours[k]
                out.write(f"qov-only\t{band}\t{k[0].relative_to(root)}:{k[1]}\t{name}\t{kind}\t{source_line(*k)}\n")
            for k in only_theirs:
                name, kind, conf = theirs[k]
                out.write(f"vulture-only\t{conf}%\t{k[0].relative_to(root)}:{k[1]}\t{name}\t{kind}\t{source_line(*k)}\n")
    print(f"total over {len(args.dirs)} trees: vulture {total['vulture']}, qov {total['qov']}, both {total['both']},"
          f" qov only {total['qov_only']} (high {total['qov_only_high']}), vulture only {total['vulture_only']}")


if __name__ == "__main__":
    sys.exit(main())
