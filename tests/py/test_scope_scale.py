"""Shapes of the block-scoped languages whose resolution once grew with the square of their
size (or faster): each is analysed at two sizes, and the larger's processor time over the
smaller's must stay near the size ratio. No time is asserted on its own."""
import pytest

from trees import analysis_cost, write_tree

# Functions that each declare a local of one name and call a method on it: the type of the
# local at a site was chosen among every binding of the name in the file.
TYPED_LOCALS = {
    "m.js": ("class C { m() { return 0 } }\n", "function f{i}() {{ const x = new C(); return x.m(); }}\n", ""),
    "m.ts": ("class C { m(): number { return 0 } }\n",
             "function f{i}(): number {{ const x: C = new C(); return x.m(); }}\n", ""),
    "m.java": ("class C { int m() { return 0; } }\nclass D {\n", "int f{i}() {{ C x = new C(); return x.m(); }}\n", "}\n"),
    "m.kt": ("class C { fun m() = 0 }\n", "fun f{i}(): Int {{ val x = C(); return x.m() }}\n", ""),
    "m.cs": ("class C { public int m() { return 0; } }\nclass D {\n",
             "int f{i}() {{ var x = new C(); return x.m(); }}\n", "}\n"),
    "m.rs": ("struct C; impl C { fn m(&self) -> i32 { 0 } }\n", "fn f{i}() -> i32 {{ let x = C; x.m() }}\n", ""),
    "m.swift": ("class C { func m() -> Int { 0 } }\n", "func f{i}() -> Int {{ let x = C(); return x.m() }}\n", ""),
}

# Functions calling the next by name: each candidate's scope was found by a scan of the file,
# at every site (Scala), and every Kotlin candidate's enclosing callable likewise.
BARE_CHAINS = {
    "m.scala": ("object D {\n", "def f{i}(): Int = f{j}()\n", "def f{n}(): Int = 0\n}\n"),
    "m.kt": ("", "fun f{i}(): Int = f{j}()\n", "fun f{n}(): Int = 0\n"),
}


def text(parts, n: int) -> str:
    head, each, tail = parts
    return head + "".join(each.format(i=i, j=i + 1) for i in range(n)) + tail.replace("{n}", str(n))


@pytest.mark.parametrize("name, parts, small", [
    *[pytest.param(name, parts, 5_000, id=f"typed-locals-{name}") for name, parts in TYPED_LOCALS.items()],
    *[pytest.param(name, parts, 8_000, id=f"bare-chain-{name}") for name, parts in BARE_CHAINS.items()],
])
def test_cost_grows_with_the_size(tmp_path, name, parts, small):
    costs = [analysis_cost(write_tree(tmp_path / str(n), {name: text(parts, n)})) for n in (small, 4 * small)]
    assert costs[1] / costs[0] < 4 * 2, costs
