"""Prints a seeded random sample of the edges `_qov` finds in real libraries of Java,
Kotlin, JavaScript, PHP and C#, each with the text of its call-site line and of its target's
definition line, so that a reader can judge every edge against the source.

The libraries come from the registries this machine reaches, each pinned:
  java        commons-lang3 and commons-text sources jars (Maven Central, through `mvn`)
  kotlin      the okio-jvm sources jar, common and JVM sources (Maven Central, through `mvn`)
  javascript  express, body-parser and commander tarballs (npm, through `npm pack`)
  php         php-symfony-console, php-twig and php-monolog (Debian, through `apt-get download`;
              apt checks the archive's signatures, the versions used are printed)
  csharp      the pythonnet source distribution, which ships its C# runtime (PyPI, `pip download`)
Archives are checked against the SHA-256 sums below and unpacked under the cache directory
($QOV_EDGE_CORPORA, by default ~/.cache/qov-edge-sample); nothing is fetched again once there.

    python bench/edge_sample.py [--size 50] [--seed 47] [language ...]

For each language: one line of figures (files, callables, edges, sampled), then the sample.
"""
import argparse
import hashlib
import os
import random
import subprocess
import sys
import tarfile
import zipfile
from pathlib import Path

import _qov

CACHE = Path(os.environ.get("QOV_EDGE_CORPORA", Path.home() / ".cache" / "qov-edge-sample"))

# (artifact, version, sha256 of the fetched file)
MAVEN = [
    ("org.apache.commons:commons-lang3", "3.14.0", "ab3b86afb898f1026dbe43aaf71e9c1d719ec52d6e41887b362d86777c299b6f"),
    ("org.apache.commons:commons-text", "1.11.0", "6007de720fc51d7d110cdafe1419c9b1bc28c3e86b337bbae8f1860bf86cc609"),
]
MAVEN_KOTLIN = [
    ("com.squareup.okio:okio-jvm", "3.9.0", "b8ab886c9ed94b6d22fe177efab23f66b2fe0cbcfbf9902d226667038410e0b1"),
]
NPM = [
    ("express", "4.19.2", "1b18c90e7e9fc4cb3e4dfe6b5f11c21b85509162e88ca5c6b63b9c6b5ca085bf"),
    ("body-parser", "1.20.2", "56ec7e456b9e7089490b946059299016ba9991571d8a4605b0fbbf72dbabdca9"),
    ("commander", "12.0.0", "e19a54b43aace9fc5dd38eb9550dc69375359ae1ded32be61642730f21928787"),
]
DEBIAN_PHP = ["php-symfony-console", "php-twig", "php-monolog"]
PYPI_CSHARP = [("pythonnet", "3.0.5", "48e43ca463941b3608b32b4e236db92d8d40db4c58a75ace902985f76dac21cf")]

LANGUAGES = ("java", "kotlin", "javascript", "php", "csharp")


def sha256(path):
    h = hashlib.sha256()
    with open(path, "rb") as f:
        for block in iter(lambda: f.read(1 << 20), b""):
            h.update(block)
    return h.hexdigest()


def checked(path, expected):
    got = sha256(path)
    if expected is not None and got != expected:
        raise SystemExit(f"{path}: sha256 {got}, expected {expected}")
    print(f"  {path.name} sha256 {got}", file=sys.stderr)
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


def fetch_maven(folder, artifacts):
    root = CACHE / folder
    for artifact, version, digest in artifacts:
        group, name = artifact.split(":")
        dest = root / f"{name}-{version}"
        if dest.exists():
            continue
        jars = CACHE / "jars"
        jars.mkdir(parents=True, exist_ok=True)
        subprocess.run(["mvn", "-q", "dependency:copy", f"-Dartifact={artifact}:{version}:jar:sources",
                        f"-DoutputDirectory={jars}"], check=True, stdout=subprocess.DEVNULL)
        jar = checked(jars / f"{name}-{version}-sources.jar", digest)
        dest.mkdir(parents=True)
        safe_extract_zip(jar, dest)
    return [p for p in sorted(root.iterdir())]


def unpacked(folder, packages, fetch):
    """The trees of `packages` (name, version, sha256) under CACHE/folder; `fetch(name,
    version, digest)` gives the checked archive of one not there yet, unpacked then."""
    trees = []
    for name, version, digest in packages:
        dest = CACHE / folder / f"{name}-{version}"
        trees.append(dest)
        if dest.exists():
            continue
        archive = fetch(name, version, digest)
        dest.mkdir(parents=True)
        safe_extract_tar(archive, dest)
    return trees


def fetch_javascript():
    def pack(name, version, digest):
        packs = CACHE / "npm"
        packs.mkdir(parents=True, exist_ok=True)
        subprocess.run(["npm", "pack", "--silent", f"{name}@{version}", "--pack-destination", str(packs)],
                       check=True, stdout=subprocess.DEVNULL)
        return checked(packs / f"{name}-{version}.tgz", digest)
    return unpacked("javascript", NPM, pack)


def fetch_php():
    dest = CACHE / "php"
    if not dest.exists():
        debs = CACHE / "debs"
        debs.mkdir(parents=True, exist_ok=True)
        os.chmod(debs, 0o777)  # apt fetches as its own user
        subprocess.run(["apt-get", "download", *DEBIAN_PHP], cwd=debs, check=True, stdout=subprocess.DEVNULL)
        dest.mkdir(parents=True)
        for deb in sorted(debs.glob("*.deb")):
            print(f"  {deb.name}", file=sys.stderr)
            subprocess.run(["dpkg-deb", "-x", str(deb), str(dest)], check=True)
    return [p for p in sorted((dest / "usr" / "share" / "php").iterdir()) if p.is_dir()]


def fetch_csharp():
    def sdist(name, version, digest):
        sdists = CACHE / "sdist"
        sdists.mkdir(parents=True, exist_ok=True)
        subprocess.run([sys.executable, "-m", "pip", "download", "-q", "--no-deps", "--no-binary", ":all:",
                        "-d", str(sdists), f"{name}=={version}"], check=True)
        return checked(next(sdists.glob(f"{name}-{version}.tar.gz")), digest)
    return unpacked("csharp", PYPI_CSHARP, sdist)


FETCH = {"java": lambda: fetch_maven("java", MAVEN), "kotlin": lambda: fetch_maven("kotlin", MAVEN_KOTLIN),
         "javascript": fetch_javascript, "php": fetch_php, "csharp": fetch_csharp}


def line_text(path, line, cache):
    if path not in cache:
        try:
            cache[path] = Path(path).read_bytes().decode("utf-8", errors="replace").split("\n")
        except OSError:
            cache[path] = []
    lines = cache[path]
    return lines[line - 1].strip() if 1 <= line <= len(lines) else "<no such line>"


def edges_of(tree, language):
    """(edge, caller, callee, caller path, callee path) for the calls of `language` in `tree`."""
    graph = _qov.analyze(str(tree))
    files = {f.id: f for f in graph.files}
    callables = {c.id: c for c in graph.callables}

    def path_of(c):
        p = Path(files[c.file].path)
        return p if p.is_absolute() else tree / p

    out = []
    for e in graph.edges:
        src, dst = callables[e.src], callables[e.dst]
        if src.language != language or dst.language != language or e.via == "reference":
            continue
        out.append((e, src, dst, path_of(src), path_of(dst)))
    n_files = sum(1 for f in graph.files if f.language == language)
    n_callables = sum(1 for c in graph.callables if c.language == language and not c.synthetic)
    return out, n_files, n_callables


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--size", type=int, default=50)
    parser.add_argument("--seed", type=int, default=47)
    parser.add_argument("languages", nargs="*", default=list(LANGUAGES))
    args = parser.parse_args()
    for language in args.languages:
        if language not in FETCH:
            raise SystemExit(f"unknown language {language!r}; one of {', '.join(LANGUAGES)}")
        trees = FETCH[language]()
        pooled = []
        files = callables = 0
        for tree in trees:
            edges, n_files, n_callables = edges_of(tree, language)
            pooled += [(tree.name, *row) for row in edges]
            files += n_files
            callables += n_callables
        # The order before sampling is fixed, so that one seed picks the same edges every run.
        pooled.sort(key=lambda r: (r[0], str(r[4]), r[1].site_line, r[2].qualified_name, r[3].qualified_name))
        sample = pooled if len(pooled) <= args.size else random.Random(args.seed).sample(pooled, args.size)
        print(f"edge_sample {language}: {len(trees)} libraries, {files} files, {callables} callables, "
              f"{len(pooled)} edges, {len(sample)} sampled (seed {args.seed})")
        cache = {}
        for i, (lib, e, src, dst, src_path, dst_path) in enumerate(sample, 1):
            print(f"[{i}] {lib}: {src.qualified_name} -> {dst.qualified_name} ({e.via}, {e.confidence})")
            print(f"    call {src_path.relative_to(CACHE)}:{e.site_line}: {line_text(src_path, e.site_line, cache)}")
            print(f"    def  {dst_path.relative_to(CACHE)}:{dst.start_line}: {line_text(dst_path, dst.start_line, cache)}")


if __name__ == "__main__":
    main()
