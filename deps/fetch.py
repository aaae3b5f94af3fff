#!/usr/bin/env python3
"""Fetch, verify and prepare the third-party C sources the build needs.

Every package named in deps/manifest.toml is fetched with its registry's own client
(`npm pack --ignore-scripts`, `cargo fetch`), checked against the pinned checksum,
unpacked into a cache outside the source tree, mended by the patches of our own that the
manifest lists for it (deps/patches/), and the grammars are compiled once into a static
archive that every build directory of the same flavour links. Nothing here runs a
package's own scripts, and a second run with a warm cache does no network work at all.

Pristine sources, patched copies and archives are all keyed by what they are made of
(checksums, patch texts, compiler, flags), so worktrees with different patches or flags
share one cache without disturbing each other.

Usage: fetch.py [--cache DIR] [--emit-cmake FILE] [--jobs N] [--no-grammars]
                [--flavor release|sanitize|fuzz]
"""
from __future__ import annotations

import argparse
import base64
import concurrent.futures
import hashlib
import json
import os
import pathlib
import shutil
import subprocess
import sys
import tarfile
import tempfile
import threading
import tomllib

HERE = pathlib.Path(__file__).resolve().parent
MANIFEST = HERE / "manifest.toml"
PATCHES = HERE / "patches"

# Flags for the grammar archive. The generated parsers are table driven; -O2 buys little
# over -O1 for them and costs minutes of compile time on small machines.
GRAMMAR_CFLAGS = ["-O1", "-fPIC", "-std=gnu11", "-w", "-fvisibility=default"]
# The grammars' C scanners are third-party code that reads hostile input: the sanitizer
# build instruments them like our own code, and the fuzz build adds the coverage hook the
# fuzz driver (bench/grammar_fuzz.cpp) steers by.
SANITIZE_CFLAGS = ["-fsanitize=address,undefined", "-fno-sanitize-recover=undefined",
                   "-fno-omit-frame-pointer", "-g1"]
FLAVOR_CFLAGS = {
    "release": [],
    "sanitize": SANITIZE_CFLAGS,
    "fuzz": SANITIZE_CFLAGS + ["-fsanitize-coverage=trace-pc"],
}
# The flavours whose generated parser tables (parser.c, and the symbol shims) are compiled
# with the plain flags: those units are generated data plus a table-driven lexer, and are
# most of the compile time. With the plain flags their objects are the release archive's
# (the per-unit object cache below finds them), so the sanitizer build compiles only the
# hand-written scanners again. The fuzz build keeps every unit instrumented: it steers by
# the coverage of the generated lexers too.
PLAIN_TABLE_FLAVORS = {"sanitize"}


class FetchError(Exception):
    pass


def default_cache() -> pathlib.Path:
    env = os.environ.get("QOV_CACHE_DIR")
    if env:
        return pathlib.Path(env)
    base = os.environ.get("XDG_CACHE_HOME") or os.path.join(os.path.expanduser("~"), ".cache")
    return pathlib.Path(base) / "qov"


def load_manifest() -> list[dict]:
    with MANIFEST.open("rb") as fh:
        data = tomllib.load(fh)
    packages = data.get("package", [])
    seen = set()
    for pkg in packages:
        for key in ("id", "role", "registry", "name", "version", "checksum"):
            if key not in pkg:
                raise FetchError(f"manifest entry {pkg.get('id', '?')} lacks '{key}'")
        if pkg["id"] in seen:
            raise FetchError(f"manifest names id {pkg['id']} twice")
        seen.add(pkg["id"])
        for patch in pkg.get("patches", []):
            if not isinstance(patch, dict) or not patch.get("file") or not patch.get("mends"):
                raise FetchError(f"manifest entry {pkg['id']}: every patch needs 'file' and 'mends'")
            if not patch_path(patch).is_file():
                raise FetchError(f"manifest entry {pkg['id']}: no patch file deps/patches/{patch['file']}")
    # Two grammars may come from one package (its folders); they must pin it alike.
    pinned: dict[tuple[str, str, str], str] = {}
    for pkg in packages:
        key = package_key(pkg)
        if pinned.setdefault(key, pkg["checksum"]) != pkg["checksum"]:
            raise FetchError(f"manifest pins {pkg['name']} {pkg['version']} with two checksums")
    return packages


def package_key(pkg: dict) -> tuple[str, str, str]:
    return (pkg["registry"], pkg["name"], pkg["version"])


def patch_path(patch: dict) -> pathlib.Path:
    path = (PATCHES / patch["file"]).resolve()
    if PATCHES.resolve() not in path.parents:
        raise FetchError(f"patch {patch['file']!r} lies outside deps/patches")
    return path


def file_digest(path: pathlib.Path, algo: str) -> bytes:
    h = hashlib.new(algo)
    with path.open("rb") as fh:
        for chunk in iter(lambda: fh.read(1 << 20), b""):
            h.update(chunk)
    return h.digest()


def verify(path: pathlib.Path, checksum: str) -> None:
    if checksum.startswith("sha512-"):
        got = "sha512-" + base64.b64encode(file_digest(path, "sha512")).decode()
    elif checksum.startswith("sha256:"):
        got = "sha256:" + file_digest(path, "sha256").hex()
    else:
        raise FetchError(f"unknown checksum form {checksum!r}")
    if got != checksum:
        raise FetchError(f"checksum mismatch for {path.name}: expected {checksum}, got {got}")


def run(cmd: list[str], **kw) -> subprocess.CompletedProcess:
    proc = subprocess.run(cmd, stdin=subprocess.DEVNULL, capture_output=True, text=True, **kw)
    if proc.returncode != 0:
        raise FetchError(f"{' '.join(cmd)} failed ({proc.returncode}):\n{proc.stderr.strip()}")
    return proc


def download_npm(pkg: dict, downloads: pathlib.Path) -> pathlib.Path:
    with tempfile.TemporaryDirectory(dir=downloads) as tmp:
        proc = run(["npm", "pack", "--ignore-scripts", "--json", "--pack-destination", tmp,
                    f"{pkg['name']}@{pkg['version']}"], cwd=tmp)
        info = json.loads(proc.stdout)[0]
        src = pathlib.Path(tmp) / info["filename"]
        verify(src, pkg["checksum"])
        dest = downloads / f"npm-{info['filename']}"
        shutil.move(str(src), dest)
    return dest


def download_crate(pkg: dict, downloads: pathlib.Path, cache: pathlib.Path) -> pathlib.Path:
    # cargo has no "download one crate" command; a throwaway package that depends on the
    # exact version lets `cargo fetch` do the download and its own checksum check.
    home = cache / "cargo-home"
    probe = cache / "cargo-probe" / f"{pkg['name']}-{pkg['version']}"
    probe.mkdir(parents=True, exist_ok=True)
    (probe / "lib.rs").write_text("")
    (probe / "Cargo.toml").write_text(
        "[package]\nname = \"qov-fetch-probe\"\nversion = \"0.0.0\"\nedition = \"2021\"\n"
        "[lib]\npath = \"lib.rs\"\n[dependencies]\n"
        f"{pkg['name']} = {{ version = \"={pkg['version']}\", default-features = false }}\n")
    env = dict(os.environ, CARGO_HOME=str(home))
    run(["cargo", "fetch", "--quiet"], cwd=probe, env=env)
    found = list((home / "registry" / "cache").glob(f"*/{pkg['name']}-{pkg['version']}.crate"))
    if not found:
        raise FetchError(f"cargo fetch did not leave {pkg['name']}-{pkg['version']}.crate")
    verify(found[0], pkg["checksum"])
    dest = downloads / f"crate-{pkg['name']}-{pkg['version']}.crate"
    shutil.copyfile(found[0], dest)
    return dest


def unpack(archive: pathlib.Path, dest: pathlib.Path) -> None:
    """Unpack a tarball with its single top folder stripped, refusing unsafe members."""
    tmp = pathlib.Path(tempfile.mkdtemp(dir=dest.parent, prefix=".unpack-"))
    try:
        with tarfile.open(archive, "r:gz") as tar:
            tar.extractall(tmp, filter="data")
        tops = list(tmp.iterdir())
        if len(tops) != 1 or not tops[0].is_dir():
            raise FetchError(f"{archive.name}: expected one top-level folder")
        if dest.exists():
            shutil.rmtree(dest)
        tops[0].rename(dest)
    finally:
        shutil.rmtree(tmp, ignore_errors=True)


def ensure_package(pkg: dict, cache: pathlib.Path) -> pathlib.Path:
    root = cache / "src" / pkg["registry"] / f"{pkg['name'].replace('/', '+')}-{pkg['version']}"
    stamp = root.with_name(root.name + ".ok")
    if stamp.exists() and stamp.read_text() == pkg["checksum"] and root.is_dir():
        return root
    downloads = cache / "downloads"
    downloads.mkdir(parents=True, exist_ok=True)
    root.parent.mkdir(parents=True, exist_ok=True)
    if pkg["registry"] == "npm":
        archive = download_npm(pkg, downloads)
    elif pkg["registry"] == "crates":
        archive = download_crate(pkg, downloads, cache)
    else:
        raise FetchError(f"{pkg['id']}: unsupported registry {pkg['registry']!r}")
    unpack(archive, root)
    stamp.write_text(pkg["checksum"])
    return root


class PatchError(FetchError):
    pass


def split_lines(text: str) -> list[str]:
    """Lines split at line feeds only, each keeping its line feed."""
    parts = text.split("\n")
    lines = [part + "\n" for part in parts[:-1]]
    if parts[-1]:
        lines.append(parts[-1])
    return lines


def parse_unified_diff(text: str, name: str) -> list[tuple[str, list[tuple[int, list[str], list[str]]]]]:
    """The files of a unified diff, each with its hunks as (old start, old lines, new lines)."""
    lines = split_lines(text)
    files: list[tuple[str, list]] = []
    i = 0
    while i < len(lines):
        line = lines[i]
        if not line.startswith("--- "):
            i += 1
            continue
        if i + 1 >= len(lines) or not lines[i + 1].startswith("+++ "):
            raise PatchError(f"{name}: '---' line {i + 1} is not followed by '+++'")
        target = lines[i + 1][4:].rstrip("\n").split("\t")[0]
        parts = target.split("/", 1)
        if len(parts) != 2 or not parts[1]:
            raise PatchError(f"{name}: target {target!r} has no leading component to strip")
        hunks = []
        i += 2
        while i < len(lines) and lines[i].startswith("@@ "):
            head = lines[i].split()
            old_start, _, old_len = head[1][1:].partition(",")
            _, _, new_len = head[2][1:].partition(",")
            want_old = int(old_len) if old_len else 1
            want_new = int(new_len) if new_len else 1
            old: list[str] = []
            new: list[str] = []
            i += 1
            while i < len(lines) and (len(old) < want_old or len(new) < want_new):
                body = lines[i]
                tag, rest = body[:1], body[1:]
                if tag == " ":
                    old.append(rest)
                    new.append(rest)
                elif tag == "-":
                    old.append(rest)
                elif tag == "+":
                    new.append(rest)
                else:
                    raise PatchError(f"{name}: unexpected line {i + 1} inside a hunk")
                i += 1
                # "\ No newline at end of file" belongs to the line just read.
                if i < len(lines) and lines[i].startswith("\\"):
                    if tag in " -":
                        old[-1] = old[-1].rstrip("\n")
                    if tag in " +":
                        new[-1] = new[-1].rstrip("\n")
                    i += 1
            if len(old) != want_old or len(new) != want_new:
                raise PatchError(f"{name}: a hunk of {target} is shorter than its header says")
            hunks.append((int(old_start), old, new))
        if not hunks:
            raise PatchError(f"{name}: no hunks for {target}")
        files.append((parts[1], hunks))
    if not files:
        raise PatchError(f"{name}: not a unified diff")
    return files


def apply_patch(tree: pathlib.Path, text: str, name: str) -> None:
    """Applies a unified diff (paths with one leading component) to `tree`, strictly:
    every hunk must match the file exactly at the line its header names. A patch that does
    not fit the verified source is an error, never a fuzzy guess."""
    base = tree.resolve()
    for rel, hunks in parse_unified_diff(text, name):
        target = (base / rel).resolve()
        if base not in target.parents:
            raise PatchError(f"{name}: target {rel!r} lies outside the package")
        if not target.is_file():
            raise PatchError(f"{name}: no file {rel} in the package")
        # Latin-1 maps every byte to one character, so the file is rewritten byte for byte.
        lines = split_lines(target.read_bytes().decode("latin-1"))
        out: list[str] = []
        pos = 0
        for start, old, new in hunks:
            at = start - 1 if old else start
            if at < pos or lines[at:at + len(old)] != old:
                raise PatchError(f"{name}: hunk at line {start} of {rel} does not match the source")
            out.extend(lines[pos:at])
            out.extend(new)
            pos = at + len(old)
        out.extend(lines[pos:])
        target.write_bytes("".join(out).encode("latin-1"))


def patches_key(pkg: dict) -> str:
    """A digest of the package's checksum and its patches' texts ("" without patches)."""
    patches = pkg.get("patches", [])
    if not patches:
        return ""
    h = hashlib.sha256(pkg["checksum"].encode())
    for patch in patches:
        h.update(b"\0" + patch["file"].encode() + b"\0" + patch_path(patch).read_bytes())
    return h.hexdigest()[:16]


def prepare_sources(pkg: dict, root: pathlib.Path, cache: pathlib.Path) -> pathlib.Path:
    """The package's sources as the build uses them: the pristine unpacked root when the
    manifest lists no patch, else a patched copy keyed by the patches' content (the
    pristine root is never modified, so other worktrees keep using it)."""
    key = patches_key(pkg)
    if not key:
        return root
    dest = cache / "patched" / f"{pkg['registry']}-{pkg['name'].replace('/', '+')}-{pkg['version']}-{key}"
    stamp = dest.with_name(dest.name + ".ok")
    if stamp.exists() and stamp.read_text() == key and dest.is_dir():
        return dest
    dest.parent.mkdir(parents=True, exist_ok=True)
    tmp = pathlib.Path(tempfile.mkdtemp(dir=dest.parent, prefix=".patch-"))
    try:
        work = tmp / "tree"
        shutil.copytree(root, work, symlinks=True)
        for patch in pkg["patches"]:
            apply_patch(work, patch_path(patch).read_text(encoding="latin-1"), patch["file"])
        if dest.exists():
            shutil.rmtree(dest)
        try:
            work.rename(dest)
        except OSError:
            if not dest.is_dir():  # not another run that got there first
                raise
    finally:
        shutil.rmtree(tmp, ignore_errors=True)
    stamp.write_text(key)
    return dest


def grammar_src(pkg: dict, root: pathlib.Path) -> pathlib.Path:
    src = root / pkg.get("dir", ".") / "src"
    if not (src / "parser.c").is_file():
        raise FetchError(f"{pkg['id']}: no src/parser.c under {src}")
    return src


def compiler() -> str:
    return os.environ.get("CC") or shutil.which("cc") or "gcc"


def build_grammars(grammars: list[tuple[dict, pathlib.Path]], cache: pathlib.Path, jobs: int,
                   flavor: str = "release") -> pathlib.Path:
    cc = compiler()
    cflags = GRAMMAR_CFLAGS + FLAVOR_CFLAGS[flavor]
    table_cflags = GRAMMAR_CFLAGS if flavor in PLAIN_TABLE_FLAVORS else cflags
    # The same compiler reached under another name (cc, gcc, $CC) must give the same key.
    version = [os.path.realpath(shutil.which(cc) or cc),
               run([cc, "-dumpfullversion"]).stdout.strip(), run([cc, "-dumpmachine"]).stdout.strip()]
    # Unpatched entries keep the key material they always had, so an archive built before
    # patches existed is still found by a worktree that has none.
    entries = []
    for p, _ in grammars:
        entry = [p["id"], p["checksum"], p.get("dir", "."), p.get("symbol", "")]
        if patches_key(p):
            entry.append(patches_key(p))
        entries.append(entry)
    flags = [version, cflags] if table_cflags == cflags else [version, cflags, ["tables", table_cflags]]
    key_material = json.dumps(entries + flags).encode()
    key = hashlib.sha256(key_material).hexdigest()[:20]
    out_dir = cache / "grammars" / key
    archive = out_dir / "libqov_grammars.a"
    if archive.is_file():
        return archive
    work = pathlib.Path(tempfile.mkdtemp(dir=cache, prefix=".grammars-"))
    try:
        units: list[tuple[pathlib.Path, pathlib.Path, pathlib.Path, list[str]]] = []
        for pkg, root in grammars:
            src = grammar_src(pkg, root)
            for name, flags in (("parser.c", table_cflags), ("scanner.c", cflags)):
                if (src / name).is_file():
                    units.append((src / name, src, work / f"{pkg['id']}-{name[:-2]}.o", flags))
            if (src / "scanner.cc").is_file() and not (src / "scanner.c").is_file():
                raise FetchError(f"{pkg['id']}: C++ scanners are not supported; pick a package with scanner.c")
            want = f"tree_sitter_{pkg['id']}"
            if pkg.get("symbol", want) != want:
                shim = work / f"{pkg['id']}-shim.c"
                shim.write_text(f"typedef struct TSLanguage TSLanguage;\n"
                                f"const TSLanguage *{pkg['symbol']}(void);\n"
                                f"const TSLanguage *{want}(void) {{ return {pkg['symbol']}(); }}\n")
                units.append((shim, src, work / f"{pkg['id']}-shim.o", table_cflags))

        # Objects are also kept one by one, by the digest of the compiler, the flags and the
        # preprocessed source (every header included), so an archive that differs from an
        # earlier one in a few units (a new patch, say) recompiles only those.
        objects = cache / "objects"
        objects.mkdir(parents=True, exist_ok=True)

        def compile_unit(unit):
            source, include, obj, flags = unit
            args = [*flags, "-I", str(include)]
            pre = subprocess.run([cc, *args, "-E", str(source)], stdin=subprocess.DEVNULL, capture_output=True)
            kept = None
            if pre.returncode == 0:
                digest = hashlib.sha256(json.dumps([version, args]).encode() + b"\0" + pre.stdout).hexdigest()
                kept = objects / f"{digest[:32]}.o"
                if kept.is_file():
                    shutil.copyfile(kept, obj)
                    return obj
            run([cc, *args, "-c", str(source), "-o", str(obj)])
            if kept is not None:
                tmp = kept.with_name(f".{kept.name}.{os.getpid()}.{threading.get_ident()}")
                shutil.copyfile(obj, tmp)
                os.replace(tmp, kept)
            return obj

        # Largest first, so the long parsers do not end up alone at the tail.
        units.sort(key=lambda u: -u[0].stat().st_size)
        with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as pool:
            objs = list(pool.map(compile_unit, units))
        tmp_archive = work / "libqov_grammars.a"
        run(["ar", "rcs", str(tmp_archive), *map(str, sorted(objs))])
        out_dir.mkdir(parents=True, exist_ok=True)
        os.replace(tmp_archive, archive)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return archive


def usable_cpus() -> int:
    """The processors this process may run on (a `taskset` limit counts), at least 1."""
    try:
        return max(1, len(os.sched_getaffinity(0)))
    except (AttributeError, OSError):
        return os.cpu_count() or 2


def cmake_list(items) -> str:
    return ";".join(str(i) for i in items)


def main() -> int:
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--cache", type=pathlib.Path, default=default_cache())
    ap.add_argument("--emit-cmake", type=pathlib.Path)
    ap.add_argument("--jobs", type=int, default=usable_cpus())
    ap.add_argument("--no-grammars", action="store_true", help="fetch only; do not compile grammars")
    ap.add_argument("--flavor", choices=sorted(FLAVOR_CFLAGS), default="release",
                    help="compile the grammar archive plain, with the sanitizers, or for the fuzz driver")
    args = ap.parse_args()
    cache = args.cache.resolve()
    cache.mkdir(parents=True, exist_ok=True)

    try:
        packages = load_manifest()
        # One fetch per package, however many grammars share it: two unpacks of one
        # package into one folder at once would race.
        unique = {package_key(p): p for p in reversed(packages)}
        fetched: dict[tuple[str, str, str], pathlib.Path] = {}
        with concurrent.futures.ThreadPoolExecutor(max_workers=4) as pool:
            futures = {pool.submit(ensure_package, p, cache): k for k, p in unique.items()}
            for fut in concurrent.futures.as_completed(futures):
                fetched[futures[fut]] = fut.result()
        roots = {p["id"]: prepare_sources(p, fetched[package_key(p)], cache) for p in packages}
        grammars = [(p, roots[p["id"]]) for p in packages if p["role"] == "grammar"]
        archive = None if args.no_grammars else build_grammars(grammars, cache, max(1, args.jobs), args.flavor)
    except FetchError as err:
        print(f"fetch.py: {err}", file=sys.stderr)
        return 1

    if args.emit_cmake:
        lines = [
            "# Generated by deps/fetch.py; do not edit.",
            f'set(QOV_TS_RUNTIME_DIR "{roots["tree-sitter"]}")',
            f'set(QOV_BLAKE3_DIR "{roots["blake3"] / "c"}")',
            f'set(QOV_GRAMMAR_IDS "{cmake_list(p["id"] for p, _ in grammars)}")',
        ]
        if archive is not None:
            lines.append(f'set(QOV_GRAMMAR_ARCHIVE "{archive}")')
        text = "\n".join(lines) + "\n"
        args.emit_cmake.parent.mkdir(parents=True, exist_ok=True)
        if not args.emit_cmake.exists() or args.emit_cmake.read_text() != text:
            args.emit_cmake.write_text(text)
    return 0


if __name__ == "__main__":
    sys.exit(main())
