"""Erlang, Elixir, Haskell, Clojure, Nix and Lean trees through `analyze`: the callables their
plugins find (qualified as each language writes it, at the lines of their definitions), a call
inside a file and a call across files, and for the clause languages the choice of the clause
whose arity matches the call."""
import pytest

import _qov
from trees import write_tree

TREES = {
    "erlang": {
        "src/shop.erl": (
            "-module(shop).\n"                          # 1
            "-export([total/1, total/2]).\n"            # 2
            "total(L) -> total(L, 0).\n"                # 3
            "total([], Acc) -> Acc;\n"                  # 4
            "total([H | T], Acc) -> total(T, Acc + H).\n"  # 5
        ),
        "src/till.erl": (
            "-module(till).\n"                          # 1
            "ring(Items) -> shop:total(Items).\n"       # 2
        ),
    },
    "elixir": {
        "lib/shop.ex": (
            "defmodule Shop do\n"                       # 1
            "  def total(list), do: total(list, 0)\n"   # 2
            "  def total([], acc), do: acc\n"           # 3
            "  def total([h | t], acc), do: total(t, acc + h)\n"  # 4
            "  def twice(list), do: list |> total(0)\n"  # 5
            "end\n"                                     # 6
        ),
        "lib/till.ex": (
            "defmodule Till do\n"                       # 1
            "  alias Shop\n"                            # 2
            "  def ring(items), do: Shop.total(items)\n"  # 3
            "end\n"                                     # 4
        ),
    },
    "haskell": {
        "src/Shop.hs": (
            "module Shop (total) where\n"               # 1
            "total :: [Int] -> Int\n"                   # 2
            "total xs = go xs 0\n"                      # 3
            "go [] acc = acc\n"                         # 4
            "go (x:rest) acc = go rest (acc + x)\n"     # 5
        ),
        "src/Till.hs": (
            "module Till where\n"                       # 1
            "import Shop (total)\n"                     # 2
            "ring items = total items\n"                # 3
        ),
    },
    "clojure": {
        "src/shop/core.clj": (
            "(ns shop.core)\n"                          # 1
            "(defn add [acc x] (+ acc x))\n"            # 2
            "(defn total [xs] (reduce add 0 xs) (add 0 1))\n"  # 3
        ),
        "src/shop/till.clj": (
            "(ns shop.till (:require [shop.core :as core]))\n"  # 1
            "(defn ring [items] (total items))\n"       # 2
        ),
    },
    "nix": {
        "lib/shop.nix": (
            "{\n"                                       # 1
            "  add = a: b: a + b;\n"                    # 2
            "  total = xs: add 0 xs;\n"                 # 3
            "}\n"                                       # 4
        ),
        "default.nix": (
            "let shop = import ./lib/shop.nix; in {\n"  # 1
            "  ring = items: total items;\n"            # 2
            "}\n"                                       # 3
        ),
    },
    "lean": {
        "Shop/Basic.lean": (
            "namespace Shop\n"                          # 1
            "def add (a b : Nat) : Nat := a + b\n"      # 2
            "def total (xs : List Nat) : Nat := add 0 xs.length\n"  # 3
            "end Shop\n"                                # 4
        ),
        "Shop/Till.lean": (
            "import Shop.Basic\n"                       # 1
            "open Shop\n"                               # 2
            "def ring (items : List Nat) : Nat := total items\n"  # 3
        ),
    },
}

# qualified name -> start line, per language
CALLABLES = {
    "erlang": {"shop:total": [3, 4, 5], "till:ring": [2]},
    "elixir": {"Shop::total": [2, 3, 4], "Shop::twice": [5], "Till::ring": [3]},
    "haskell": {"Shop.total": [3], "Shop.go": [4, 5], "Till.ring": [3]},
    "clojure": {"shop.core/add": [2], "shop.core/total": [3], "shop.till/ring": [2]},
    "nix": {"add": [2], "total": [3], "ring": [2]},
    "lean": {"Shop.add": [2], "Shop.total": [3], "ring": [3]},
}

# (caller, callee) pairs that must be edges: one in a file, one across files
EDGES = {
    "erlang": [("shop:total", "shop:total"), ("till:ring", "shop:total")],
    "elixir": [("Shop::total", "Shop::total"), ("Till::ring", "Shop::total")],
    "haskell": [("Shop.total", "Shop.go"), ("Till.ring", "Shop.total")],
    "clojure": [("shop.core/total", "shop.core/add"), ("shop.till/ring", "shop.core/total")],
    "nix": [("total", "add"), ("ring", "total")],
    "lean": [("Shop.total", "Shop.add"), ("ring", "Shop.total")],
}


def analyze(tmp_path, language):
    graph = _qov.analyze(write_tree(tmp_path / language, TREES[language]))
    callables = [c for c in graph.callables if not c.synthetic and c.language == language]
    return graph, callables


@pytest.mark.parametrize("language", sorted(TREES))
def test_callables_and_calls(tmp_path, language):
    graph, callables = analyze(tmp_path, language)
    found = {}
    for c in callables:
        found.setdefault(c.qualified_name, []).append(c.start_line)
    assert {name: sorted(lines) for name, lines in found.items()} == CALLABLES[language]
    by_id = {c.id: c.qualified_name for c in graph.callables}
    edges = {(by_id[e.src], by_id[e.dst]) for e in graph.edges}
    for edge in EDGES[language]:
        assert edge in edges, edge


# The clause languages: a call links to the clause whose parameter count matches its
# argument count (a piped value counts in Elixir); in Haskell, where neither side is
# counted, to the first equation only.
@pytest.mark.parametrize("language, caller, callee, lines", [
    ("erlang", ("shop:total", 3), "shop:total", {4}),   # total(L, 0): the two-argument clauses
    ("erlang", ("shop:total", 5), "shop:total", {4}),
    ("elixir", ("Shop::total", 2), "Shop::total", {3}),
    ("elixir", ("Shop::twice", 5), "Shop::total", {3}),  # the piped value is the first argument
    ("haskell", ("Shop.total", 3), "Shop.go", {4}),      # equations count no parameters: the first
])
def test_arity_picks_the_clause(tmp_path, language, caller, callee, lines):
    graph, _ = analyze(tmp_path, language)
    by_id = {c.id: c for c in graph.callables}
    targets = {by_id[e.dst].start_line for e in graph.edges
               if (by_id[e.src].qualified_name, by_id[e.src].start_line) == caller
               and by_id[e.dst].qualified_name == callee}
    assert targets == lines


@pytest.mark.parametrize("text", [
    # LaTeX style, cut down from an interpreter's bundled libraries
    "This module sorts.\n\n\\begin{code}\nmodule Sort (sort) where\n\nsort xs = insertAll xs\n"
    "insertAll = foldr insert []\n\\end{code}\n\nThe helper:\n\\begin{code}\ninsert x ys = x : ys\n\\end{code}\n",
    # bird tracks
    "This module sorts.\n\n> module Sort (sort) where\n\n> sort xs = insertAll xs\n"
    "> insertAll = foldr insert []\n\nThe helper:\n\n> insert x ys = x : ys\n\n",
], ids=["latex", "bird"])
def test_literate_haskell_is_unliterated(tmp_path, text):
    graph = _qov.analyze(write_tree(tmp_path, {"lib/Sort.lhs": text}))
    assert [f.parse_status for f in graph.files] == ["ok"]
    found = {c.qualified_name: c.start_line for c in graph.callables if c.language == "haskell"}
    assert found == {"Sort.sort": 6 if "begin" in text else 5, "Sort.insertAll": 7 if "begin" in text else 6,
                     "Sort.insert": 12 if "begin" in text else 10}
    names = {c.id: c.qualified_name for c in graph.callables}
    assert ("Sort.sort", "Sort.insertAll") in {(names[e.src], names[e.dst]) for e in graph.edges}
