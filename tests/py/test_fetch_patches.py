"""deps/fetch.py applies our grammar patches strictly: exactly where their hunks say, to the
verified sources only, never outside the package."""
import importlib.util
import subprocess
from pathlib import Path

import pytest

ROOT = Path(__file__).resolve().parents[2]
spec = importlib.util.spec_from_file_location("qov_fetch", ROOT / "deps" / "fetch.py")
fetch = importlib.util.module_from_spec(spec)
spec.loader.exec_module(fetch)

ORIGINAL = "one\ntwo\nthree\nfour\nfive\nsix\nseven\n"


def diff(tmp_path, before, after, name="src/a.c"):
    (tmp_path / "a").mkdir(exist_ok=True)
    (tmp_path / "b").mkdir(exist_ok=True)
    (tmp_path / "a" / "x").write_bytes(before.encode("latin-1"))
    (tmp_path / "b" / "x").write_bytes(after.encode("latin-1"))
    proc = subprocess.run(["diff", "-u", "--label", f"a/{name}", "--label", f"b/{name}", str(tmp_path / "a" / "x"),
                           str(tmp_path / "b" / "x")], capture_output=True)
    return proc.stdout.decode("latin-1")


def package(tmp_path, text=ORIGINAL):
    tree = tmp_path / "pkg"
    (tree / "src").mkdir(parents=True)
    (tree / "src" / "a.c").write_bytes(text.encode("latin-1"))
    return tree


@pytest.mark.parametrize("after", [
    "one\nTWO\nthree\nfour\nfive\nsix\nseven\n",              # a change
    "zero\none\ntwo\nthree\nfour\nfive\nsix\nseven\neight\n",  # lines added at both ends
    "one\nthree\nfour\nfive\nsix\n",                           # lines removed, two hunks
    "one\ntwo\nthree\nfour\nfive\nsix\nseven",                 # the last line feed dropped
    "one\ntwo\xff\xfe\nthree\r\nfour\x0cfive\nsix\nseven\n",   # arbitrary bytes, kept as bytes
])
def test_a_patch_gives_exactly_the_patched_file(tmp_path, after):
    tree = package(tmp_path)
    fetch.apply_patch(tree, diff(tmp_path, ORIGINAL, after), "t.patch")
    assert (tree / "src" / "a.c").read_bytes() == after.encode("latin-1")


def test_a_patch_that_does_not_fit_the_source_is_refused(tmp_path):
    patch = diff(tmp_path, ORIGINAL, ORIGINAL.replace("four", "FOUR"))
    tree = package(tmp_path, ORIGINAL.replace("three", "3"))
    with pytest.raises(fetch.PatchError, match="does not match"):
        fetch.apply_patch(tree, patch, "t.patch")
    # Shifted by one line, the same hunk is not searched for elsewhere either.
    tree2 = tmp_path / "shifted"
    (tree2 / "src").mkdir(parents=True)
    (tree2 / "src" / "a.c").write_text("extra\n" + ORIGINAL)
    with pytest.raises(fetch.PatchError, match="does not match"):
        fetch.apply_patch(tree2, patch, "t.patch")


def test_a_patch_cannot_reach_outside_the_package(tmp_path):
    tree = package(tmp_path)
    patch = diff(tmp_path, ORIGINAL, ORIGINAL.replace("two", "2"), name="../outside.c")
    (tmp_path / "outside.c").write_text(ORIGINAL)
    with pytest.raises(fetch.PatchError, match="outside the package"):
        fetch.apply_patch(tree, patch, "t.patch")
    assert (tmp_path / "outside.c").read_text() == ORIGINAL


def test_every_manifest_patch_names_a_file_and_what_it_mends():
    packages = fetch.load_manifest()
    patched = {p["id"]: p["patches"] for p in packages if p.get("patches")}
    assert {"python", "yaml", "kotlin", "perl", "swift"} <= set(patched)
    listed = {patch["file"] for patches in patched.values() for patch in patches}
    assert listed == {p.name for p in (ROOT / "deps" / "patches").glob("*.patch")}
