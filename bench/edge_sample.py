"""Prints, per real project, a seeded random sample of the edges `_qov` finds, each with the
text of its call-site line and of its target's definition line, so that a reader can judge
every edge against the source; and the share of the project's edges that come from a call
site fanning out over several callables of one name.

The projects are listed in bench/edge_projects.py, each pinned: a Maven sources jar, an npm
tarball, a PyPI source distribution, a crate, a Go module or Debian binary packages.
Archives are checked against their SHA-256 sums (Go modules against the checksum database,
Debian packages by apt's signatures) and unpacked under the cache directory
($QOV_EDGE_CORPORA, by default ~/.cache/qov-edge-sample); nothing is fetched again once
there. Projects marked held out are left out unless --held-out is given (or one is named).

A reader's verdicts live in bench/edge_judgements/<language>.tsv, one line per judged edge:

    project <TAB> caller <TAB> site line <TAB> callee <TAB> ok|wrong|unsure <TAB> why

so a later run prints the counts of its sample at once, and marks the edges nobody judged.

    python bench/edge_sample.py [--size 30] [--seed 47] [--held-out] [--quiet] [language[:project] ...]

Per project, one line of figures:

    edge_sample <language> <project>: files=N callables=N edges=N fanout_edges=N fanout_share=S
                sampled=N ok=N wrong=N unsure=N unjudged=N

then (without --quiet) the sample, each edge with its verdict if it has one.
"""
import argparse
import collections
import hashlib
import json
import os
import random
import shutil
import subprocess
import sys
import tarfile
import zipfile
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import edge_projects  # noqa: E402

import _qov  # noqa: E402

CACHE = Path(os.environ.get("QOV_EDGE_CORPORA", Path.home() / ".cache" / "qov-edge-sample"))
JUDGEMENTS = Path(__file__).resolve().parent / "edge_judgements"
GO_ENV = dict(os.environ, CGO_ENABLED="0", GOFLAGS="-mod=mod", GOTOOLCHAIN="local")


def sha256(path):
    h = hashlib.sha256()
    with open(path, "rb") as f:
        for block in iter(lambda: f.read(1 << 20), b""):
            h.update(block)
    return h.hexdigest()


def checked(path, expected):
    got = sha256(path)
    if got != expected:
        raise SystemExit(f"{path}: sha256 {got}, expected {expected}")
    return path


def safe_extract_zip(archive, dest):
    with zipfile.ZipFile(archive) as z:
        for name in z.namelist():
            target = (dest / name).resolve()
            if not str(target).startswith(str(dest.resolve())):
                raise SystemExit(f"{archive}: member {name} leaves the folder")
        z.extractall(dest)


def safe_extract_tar(archive, dest):
    with tarfile.open(archive) as t:
        t.extractall(dest, filter="data")


def download(project, dest):
    """Fetches and unpacks one project into `dest` (which does not exist yet)."""
    kind, spec, digest = project.registry, project.spec, project.sha256
    archives = CACHE / "archives"
    archives.mkdir(parents=True, exist_ok=True)
    if kind == "maven":
        group, name, version = spec.split(":")
        subprocess.run(["mvn", "-q", "dependency:copy", f"-Dartifact={group}:{name}:{version}:jar:sources",
                        f"-DoutputDirectory={archives}"], check=True, stdout=subprocess.DEVNULL)
        jar = checked(archives / f"{name}-{version}-sources.jar", digest)
        dest.mkdir(parents=True)
        safe_extract_zip(jar, dest)
    elif kind == "npm":
        out = subprocess.run(["npm", "pack", "--silent", "--json", spec, "--pack-destination", str(archives)],
                             check=True, capture_output=True, text=True).stdout
        tgz = checked(archives / json.loads(out)[0]["filename"], digest)
        dest.mkdir(parents=True)
        safe_extract_tar(tgz, dest)
    elif kind == "pypi":
        name, version = spec.split("==")
        subprocess.run([sys.executable, "-m", "pip", "download", "-q", "--no-deps", "--no-binary", ":all:",
                        "-d", str(archives), spec], check=True)
        stem = f"{name}-{version}".lower().replace("_", "-")
        found = [p for p in archives.iterdir()
                 if p.name.lower().replace("_", "-").startswith(stem) and p.name.endswith((".tar.gz", ".zip"))]
        if not found:
            raise SystemExit(f"{spec}: no source distribution downloaded")
        archive = checked(found[0], digest)
        dest.mkdir(parents=True)
        (safe_extract_zip if archive.name.endswith(".zip") else safe_extract_tar)(archive, dest)
    elif kind == "crates":
        name, version = spec.split("@")
        crate = archives / f"{name}-{version}.crate"
        if not crate.exists():
            subprocess.run(["curl", "-sSfL", "-o", str(crate),
                            f"https://static.crates.io/crates/{name}/{name}-{version}.crate"], check=True)
        checked(crate, digest)
        dest.mkdir(parents=True)
        safe_extract_tar(crate, dest)
    elif kind == "go":
        # `go mod download` checks the module against the checksum database.
        info = json.loads(subprocess.run(["go", "mod", "download", "-json", spec], env=GO_ENV, check=True,
                                         capture_output=True, text=True).stdout)
        shutil.copytree(info["Dir"], dest)
        for p in dest.rglob("*"):
            p.chmod(p.stat().st_mode | 0o200)
    elif kind == "debsrc":
        # A Debian source package's upstream tarball, by `apt-get source` (needs a deb-src line
        # in apt's sources); spec is package=version.
        name, version = spec.split("=")
        srcs = CACHE / "debsrc"
        srcs.mkdir(parents=True, exist_ok=True)
        os.chmod(srcs, 0o777)
        upstream = version.split(":")[-1].rsplit("-", 1)[0]
        found = sorted(srcs.glob(f"{name}_{upstream}.orig.tar.*"))
        if not found:
            subprocess.run(["apt-get", "source", "--download-only", "-qq", spec], cwd=srcs,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            found = sorted(srcs.glob(f"{name}_{upstream}.orig.tar.*"))
        if not found:
            raise SystemExit(f"{spec}: no upstream tarball fetched")
        archive = checked(found[0], digest)
        dest.mkdir(parents=True)
        safe_extract_tar(archive, dest)
    elif kind == "debian":
        # apt checks the archive's signatures; the versions fetched are printed.
        debs = CACHE / "debs" / dest.name
        debs.mkdir(parents=True, exist_ok=True)
        os.chmod(debs, 0o777)  # apt fetches as its own user
        subprocess.run(["apt-get", "download", *spec.split()], cwd=debs, check=True, stdout=subprocess.DEVNULL)
        dest.mkdir(parents=True)
        for deb in sorted(debs.glob("*.deb")):
            print(f"  {deb.name}", file=sys.stderr)
            subprocess.run(["dpkg-deb", "-x", str(deb), str(dest)], check=True)
    else:
        raise SystemExit(f"{project.name}: unknown registry {kind!r}")


def tree_of(language, project):
    dest = CACHE / language / project.name
    if not dest.exists():
        tmp = dest.with_name(dest.name + ".partial")
        shutil.rmtree(tmp, ignore_errors=True)
        download(project, tmp)
        tmp.rename(dest)
    return dest / project.subdir if project.subdir else dest


def line_text(path, line, cache):
    if path not in cache:
        try:
            cache[path] = Path(path).read_bytes().decode("utf-8", errors="replace").split("\n")
        except OSError:
            cache[path] = []
    lines = cache[path]
    return lines[line - 1].strip() if 1 <= line <= len(lines) else "<no such line>"


def edges_of(tree, language):
    """The call edges of `language` in `tree`, with figures: (rows, files, callables,
    fan-out edges), a row being (edge, caller, callee, caller path, callee path)."""
    graph = _qov.analyze([str(tree)], lang=[language])
    files = {f.id: f for f in graph.files}
    callables = {c.id: c for c in graph.callables}

    def path_of(c):
        p = Path(files[c.file].path)
        return p if p.is_absolute() else tree / p

    rows = []
    by_site = collections.Counter()
    for e in graph.edges:
        src, dst = callables.get(e.src), callables.get(e.dst)
        if src is None or dst is None or src.synthetic or dst.synthetic or e.via == "reference":
            continue
        if src.language != language or dst.language != language:
            continue
        rows.append((e, src, dst, path_of(src), path_of(dst)))
        by_site[(e.src, e.site_byte, dst.simple_name)] += 1
    fanout = sum(n for n in by_site.values() if n >= 2)
    n_files = sum(1 for f in graph.files if f.language == language)
    n_callables = sum(1 for c in graph.callables if c.language == language and not c.synthetic)
    return rows, n_files, n_callables, fanout


def read_judgements(language):
    path = JUDGEMENTS / f"{language}.tsv"
    verdicts = {}
    if path.exists():
        for line in path.read_text(encoding="utf-8").splitlines():
            if not line.strip() or line.startswith("#"):
                continue
            parts = line.split("\t")
            if len(parts) < 5 or parts[4] not in ("ok", "wrong", "unsure"):
                raise SystemExit(f"{path}: bad line {line!r}")
            verdicts[(parts[0], parts[1], parts[2], parts[3])] = (parts[4], parts[5] if len(parts) > 5 else "")
    return verdicts


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--size", type=int, default=30)
    parser.add_argument("--seed", type=int, default=47)
    parser.add_argument("--held-out", action="store_true", help="also the projects held out")
    parser.add_argument("--quiet", action="store_true", help="figures only, no sample")
    parser.add_argument("selection", nargs="*", help="language or language:project; all languages by default")
    args = parser.parse_args()
    table = edge_projects.PROJECTS
    chosen = []
    for item in args.selection or list(table):
        language, _, name = item.partition(":")
        if language not in table:
            raise SystemExit(f"unknown language {language!r}; one of {', '.join(table)}")
        for project in table[language]:
            if (name and project.name == name) or (not name and (args.held_out or not project.held_out)):
                chosen.append((language, project))
        if name and not any(p.name == name for p in table[language]):
            raise SystemExit(f"no project {name!r} for {language}")
    for language, project in chosen:
        tree = tree_of(language, project)
        rows, n_files, n_callables, fanout = edges_of(tree, language)
        # The order before sampling is fixed, so that one seed picks the same edges every run.
        rows.sort(key=lambda r: (str(r[3]), r[0].site_line, r[0].site_byte, r[1].qualified_name,
                                 r[2].qualified_name))
        sample = rows if len(rows) <= args.size else random.Random(args.seed).sample(rows, args.size)
        verdicts = read_judgements(language)
        counts = collections.Counter()
        lines = []
        cache = {}
        for i, (e, src, dst, src_path, dst_path) in enumerate(sample, 1):
            key = (project.name, src.qualified_name, str(e.site_line), dst.qualified_name)
            verdict, why = verdicts.get(key, ("unjudged", ""))
            counts[verdict] += 1
            tabbed = "\t".join(key)
            lines.append(f"[{i}] {verdict}{': ' + why if why else ''}\n"
                         f"    {tabbed}\n"
                         f"    ({e.via}, {e.confidence})\n"
                         f"    call {src_path.relative_to(CACHE)}:{e.site_line}: {line_text(src_path, e.site_line, cache)}\n"
                         f"    def  {dst_path.relative_to(CACHE)}:{dst.start_line}: {line_text(dst_path, dst.start_line, cache)}")
        share = fanout / len(rows) if rows else 0.0
        held = " (held out)" if project.held_out else ""
        print(f"edge_sample {language} {project.name}{held}: files={n_files} callables={n_callables} "
              f"edges={len(rows)} fanout_edges={fanout} fanout_share={share:.3f} sampled={len(sample)} "
              f"ok={counts['ok']} wrong={counts['wrong']} unsure={counts['unsure']} unjudged={counts['unjudged']}",
              flush=True)
        if not args.quiet:
            print("\n".join(lines), flush=True)


if __name__ == "__main__":
    main()
