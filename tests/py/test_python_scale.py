"""Python shapes whose analysis once grew faster than their size: each is analysed at two
sizes, and the larger's processor time over the smaller's must stay near the size ratio
(what grew by its square or exponentially went far past it). No time is asserted on its
own: only how the cost grows."""
import pytest

from trees import analysis_cost as cost, write_tree


def functions(n: int) -> dict:
    # One file of one-line functions, each calling the next by name: every bare call asked
    # whether a parameter of some callable around it bore the name, over all of the file's
    # callables (a file of 100,000 took two minutes, the same in 100 files a second).
    return {"m.py": "".join(f"def f{i}(x): return f{i + 1}(x)\n" for i in range(n))}


def super_chain(n: int) -> dict:
    # Each class derives from the one before and calls super().m(): every site looked at the
    # `m` of every class of the file, in the in-file pass and in the class look-ups.
    out = ["class C0:\n    def m(self):\n        return 0\n"]
    for i in range(1, n):
        out.append(f"class C{i}(C{i - 1}):\n    def m(self):\n        return super().m()\n")
    return {"m.py": "".join(out)}


def class_lattice(width: int) -> dict:
    # Towers of nine levels in which each class derives from every class of the level above
    # and calls a method none defines: the in-file base walk took every path up, width to the
    # eighth per class, for want of a record of the classes it had explored.
    out = []
    for t in range(120):
        for level in range(9):
            for w in range(width):
                bases = ", ".join(f"T{t}L{level - 1}W{k}" for k in range(width)) if level else ""
                out.append(f"class T{t}L{level}W{w}({bases}):\n    def f(self):\n        return self.missing()\n")
    return {"m.py": "".join(out)}


def typed_locals(n: int) -> dict:
    # Every function binds the same name to a class and calls a method on it: the type of a
    # name at a site is read from the bindings of the functions around the site, not from
    # every binding of the name in the file.
    head = "class C:\n    def m(self):\n        return 0\n"
    return {"m.py": head + "".join(f"def f{i}():\n    x = C()\n    return x.m()\n" for i in range(n))}


@pytest.mark.parametrize("shape, small, large, size_ratio", [
    (functions, 5_000, 20_000, 4),
    (super_chain, 1_000, 4_000, 4),
    (class_lattice, 2, 3, 2.25),
    (typed_locals, 5_000, 20_000, 4),
])
def test_cost_grows_with_the_size(tmp_path, shape, small, large, size_ratio):
    costs = [cost(write_tree(tmp_path / str(n), shape(n))) for n in (small, large)]
    assert costs[1] / costs[0] < size_ratio * 2, costs
