"""The mixed tree (tests/fixtures/mixed) analysed end to end in one run: a small program in
every language and document kind, one directory each, with the links that cross languages
(C calling an assembly label and a Rust export, Python calling a Rust export through its stub,
a Kivy rule file calling Python methods, Protocol Buffers and Smithy operations beside their
implementations). The tree is read once, with the dead-code analysis on at the lowest band so
that every finding shows; each test reads that one result."""
import json
import shutil
from pathlib import Path

import pytest

import _qov

FIXTURE = Path(__file__).resolve().parent.parent / "fixtures" / "mixed"


@pytest.fixture(scope="module")
def result(tmp_path_factory):
    # Copied out of the source tree: below a directory named "tests" every file would count
    # as a test file, and test code is left out of the dead-code report.
    root = Path(shutil.copytree(FIXTURE, tmp_path_factory.mktemp("mixed") / "mixed"))
    graph = _qov.analyze(root, dead_code=True, dead_code_confidence="low")
    doc = json.loads(graph.to_json())
    nodes = doc["callables"]
    edges = {(nodes[e["src"]]["language"], nodes[e["src"]]["qualified_name"],
              nodes[e["dst"]]["language"], nodes[e["dst"]]["qualified_name"],
              e["via"]["kind"], e["via"].get("family"))
             for e in doc["edges"]}
    return graph, edges, root


def test_every_language_gives_callables(result):
    graph, _, root = result
    assert {c.language for c in graph.callables if not c.synthetic} == set(_qov.languages())
    # Every file is read by the plugin its name or content calls for; Cargo.toml, by none.
    read = {f.path.relative_to(root).as_posix(): f.language for f in graph.files
            if not str(f.path).startswith("<")}  # not the files of the synthesized entry nodes
    written = {p.relative_to(FIXTURE).as_posix() for p in FIXTURE.rglob("*") if p.is_file()}
    assert written - set(read) == {"rust/Cargo.toml"}
    assert (read["openapi/petstore.yaml"], read["asyncapi/events.yaml"], read["c/include/checksum.h"]) == (
        "openapi", "asyncapi", "c")


# Calls within one language, by qualified name: calls inside a file and, where the language
# resolves them, calls across files (the other file is named where it is not plain).
CALLS = {
    "asm": [("asm_entry", "asm_clear"), ("asm_entry", "asm_fill"), ("asm_fill", "asm_clear")],  # global labels
    "asyncapi": [("onPetAdded", "petAdded"), ("petAdded", "PetAdded"), ("PetAdded", "Pet")],
    "bash": [("main", "helper"), ("main", "greet")],
    "c": [("checksum", "rotate"), ("main", "checksum"), ("main", "asm_add"), ("main", "rust_crc")],
    "clojure": [("shop.core/total", "shop.core/add"), ("shop.till/ring", "shop.core/total")],
    "cmake": [("configure_app", "link_defaults"), ("configure_app", "set_default"),
              ("configure_app", "add_warnings")],
    "cpp": [("main", "total_area"), ("Circle::area", "radius_squared"), ("total_area", "Shape::area")],
    "csharp": [("Shop.Order.Order", "Shop.Order.Validate"), ("Shop.Order.Total", "Shop.Order.Sum"),
               ("Shop.Order.Total", "Shop.Pricing.TaxFor")],
    "dart": [("App::run", "App::helper"), ("App::run", "render")],
    "elixir": [("Shop::total", "Shop::total"), ("Till::ring", "Shop::total")],
    "erlang": [("shop:total", "shop:total"), ("till:ring", "shop:total")],
    "fortran": [("linalg::solve", "linalg::factor"), ("main", "linalg::solve")],
    "fsharp": [("run", "helper"), ("run", "render")],
    "go": [("main.main", "main.parseArgs"), ("main.main", "main.serve")],
    "graphql": [("Query", "User"), ("Account", "User")],
    "groovy": [("app.Main.run", "app.Main.helper"), ("app.Main.run", "util.Format.render")],
    "haskell": [("Shop.total", "Shop.go"), ("Till.ring", "Shop.total")],
    "hcl": [],  # blocks are callables; a block refers to no other block here
    "java": [("com.acme.shop.Order.pay", "com.acme.shop.Order.validate"),
             ("com.acme.AcmeWeatherHandler.lookup", "com.acme.shop.Order.audit")],
    "javascript": [("main", "label"), ("label", "formatPrice")],
    "julia": [("main", "helper"), ("main", "Util.greet")],
    "kivy": [],  # its calls all reach Python: see CROSS_LANGUAGE
    "kotlin": [("com.acme.Repo.find", "com.acme.Repo.load"), ("com.acme.bootstrap", "com.acme.greet")],
    "lean": [("Shop.total", "Shop.add"), ("ring", "Shop.total")],
    "lua": [("main", "helper"), ("main", "greet")],
    "nix": [("total", "add"), ("ring", "total")],
    "objc": [("Store::reload", "Store::insert:atIndex:"),
             ("AppDelegate::applicationDidFinishLaunching:", "Store::shared")],
    "ocaml": [("run", "helper"), ("run", "render")],
    "openapi": [("listPets", "Pets"), ("Pets", "Pet"), ("listPets", "Error")],   # Error: common.yaml
    "perl": [("main", "helper"), ("main", "Greeter::greet")],
    "php": [("Cart::total", "cart_sum"), ("Cart::total", "Money::format")],
    "powershell": [("Main", "Helper"), ("Main", "Greet")],
    "proto": [("helloworld.Greeter.SayHello", "helloworld.HelloRequest"),
              ("helloworld.Greeter.Ping", "helloworld.Empty")],                  # Empty: common.proto
    "python": [("greet.hello", "greet.shout"), ("app.main", "greet.hello"), ("app.main", "fastmath.fast_sum")],
    "r": [("main", "helper"), ("main", "greet")],
    "ruby": [("Shop::Order::total", "Shop::Order::subtotal"), ("Shop::Order::total", "Pricing::tax_for")],
    "rust": [("mixed_core::main", "mixed_core::report"), ("mixed_core::main", "mixed_core::util::split_words")],
    "scala": [("Main::run", "Main::helper"), ("Main::run", "Format::render")],
    "smithy": [("acme.weather#GetCity", "acme.weather#GetCityInput"),
               ("acme.weather#GetCityOutput", "acme.weather#City")],             # City: city.smithy
    "solidity": [("Token.transfer", "Token._move"), ("Token._move", "square")],
    "starlark": [("my_macro", "_expand"), ("my_macro", "check_name")],
    "swift": [("App.init", "App.setup"), ("App.setup", "format")],
    "typescript": [("main", "stamp"), ("stamp", "formatDate")],
    "verilog": [("top", "counter"), ("top", "alu")],  # alu: another file's module
    "vhdl": [("rtl", "counter"), ("fast", "alu")],
    "zig": [("main", "helper"), ("main", "render")],
}

# Links between languages: (caller language, caller, callee language, callee, via, family).
CROSS_LANGUAGE = [
    ("c", "main", "asm", "asm_add", "ffi", "c-asm"),
    ("c", "rust_crc", "rust", "mixed_core::ffi::rust_crc", "ffi", "c-abi"),        # #[no_mangle]
    ("python", "fastmath.fast_sum", "rust", "mixed_core::ffi::fast_sum", "ffi", "pyo3"),  # #[pyfunction]
    ("kivy", "MainLayout.on_press:3", "python", "main.MainLayout.pressed", "ffi", "kv-python"),
    ("kivy", "MainLayout.on_release:5", "python", "main.NotesApp.on_start", "ffi", "kv-python"),
    ("kivy", "MainLayout.on_release:5", "python", "main.MainLayout.reload", "ffi", "kv-python"),
    ("kivy", "MainLayout.kv_rule:1", "python", "main.refresh", "ffi", "kv-python"),
    ("proto", "helloworld.Greeter.SayHello", "python", "greeter_server.GreeterServicer.SayHello", "descriptor", "grpc"),
    ("proto", "helloworld.Greeter.SayHello", "go", "main.greeterServer.SayHello", "descriptor", "grpc"),
    ("smithy", "acme.weather#GetCity", "java", "com.acme.AcmeWeatherHandler.getCity", "descriptor", "smithy"),
]

# Calls the fixture makes that no edge answers: the languages give no cross-file edge for
# them. Each fails loudly once it resolves.
KNOWN_GAPS = [
]


def test_calls_within_each_language(result):
    _, edges, _ = result
    assert set(CALLS) == set(_qov.languages())
    pairs = {(sl, s, d) for sl, s, dl, d, via, _ in edges if sl == dl and via in ("direct", "dynamic")}
    missing = [(language, caller, callee) for language, rows in sorted(CALLS.items())
               for caller, callee in rows if (language, caller, callee) not in pairs]
    assert missing == []


def test_links_between_languages(result):
    _, edges, _ = result
    assert [row for row in CROSS_LANGUAGE if row not in edges] == []
    # Nothing else crosses a language border.
    crossing = {row for row in edges if row[0] != row[2]}
    assert crossing == set(CROSS_LANGUAGE)


@pytest.mark.parametrize("gap", [pytest.param(g, marks=pytest.mark.xfail(strict=True, reason="known gap"))
                                 for g in KNOWN_GAPS], ids=lambda g: f"{g[1]}->{g[3]}")
def test_known_gaps(result, gap):
    _, edges, _ = result
    assert any(row[:4] == gap for row in edges)


# Every finding of the dead-code report, with its band. A root is an entry point by name
# ("main"), a test, an exported or foreign-callable function, a Kivy binding, a lifecycle
# name, a framework entry or a call from top-level code; everything a root reaches is live.
DEAD = {
    # Never referenced, private, in a language whose facts are complete: the only high ones.
    ("python", "app._unused_banner"): "high",
    ("rust", "mixed_core::util::stale_helper"): "high",
    # Never referenced, or reached only from such code; the language's facts or the
    # callable's visibility leave room for a caller the tree does not show.
    ("c", "legacy_sum"): "medium",
    ("go", "main.unusedFlag"): "medium",
    ("solidity", "Token.unused"): "medium",
    ("clojure", "shop.till/ring"): "medium",
    ("csharp", "Shop.Order.Order"): "medium",
    ("csharp", "Shop.Order.Total"): "medium",
    ("dart", "App::run"): "medium",
    ("elixir", "Shop::total"): "medium",
    ("elixir", "Till::ring"): "medium",
    ("erlang", "till:ring"): "medium",          # its -export list records nothing
    ("fsharp", "run"): "medium",
    ("groovy", "app.Main.run"): "medium",
    ("haskell", "Shop.go"): "medium",
    ("haskell", "Till.ring"): "medium",
    ("java", "com.acme.shop.Order.audit"): "low",      # reached only from the public getCity below
    ("kotlin", "com.acme.bootstrap"): "medium",
    ("kotlin", "com.acme.Repo"): "medium",
    ("kotlin", "com.acme.Repo.find"): "medium",
    ("kotlin", "com.acme.shout"): "medium",
    ("lean", "ring"): "medium",
    ("ocaml", "run"): "medium",
    ("php", "Cart::total"): "medium",
    ("ruby", "Shop::Order::total"): "medium",
    ("ruby", "Shop::Order::subtotal"): "low",   # reached only from total, itself medium
    ("ruby", "Pricing::tax_for"): "low",
    ("scala", "Main::run"): "medium",
    ("swift", "App.init"): "medium",
    ("objc", "Store::init"): "medium",
    ("objc", "Store::reload"): "medium",
    # Reached only from reload (medium), so low. The app delegate's callback is a root (the
    # lifecycle name is the selector's first keyword), so Objective-C has roots and this
    # finding is reported.
    ("objc", "Store::insert:atIndex:"): "low",
    # A global label is no root. What the unreferenced asm_entry and top reach (asm_fill in
    # another file, the alu module of another file) is withheld: these languages have no roots.
    ("asm", "asm_entry"): "medium",
    ("verilog", "top"): "medium",
    ("verilog", "alu.add"): "medium",
    ("vhdl", "rtl"): "medium",
    ("vhdl", "fast"): "medium",
    ("vhdl", "fast.step"): "medium",
    # The implementations of descriptor operations: the operation is no root, so its link
    # does not keep them.
    ("go", "main.greeterServer.SayHello"): "medium",
    ("python", "greeter_server.GreeterServicer.SayHello"): "medium",
    ("java", "com.acme.AcmeWeatherHandler.getCity"): "medium",
    ("java", "com.acme.AcmeWeatherHandler.lookup"): "low",     # called only by the public getCity
    # Script-driven languages: only never-referenced callables are reported, and at low.
    ("cmake", "configure_app"): "low",
    ("hcl", "module::vpc"): "low",
    ("hcl", "resource::aws_instance::web"): "low",
    ("nix", "ring"): "low",
    ("powershell", "Main"): "low",              # the entry-point name is "main", case included
    # The BUILD file's call sits outside every callable, but the call resolves to a macro
    # of another file, so it is recorded as such and never counted as a top-level call.
    ("starlark", "my_macro"): "low",
}


def test_dead_code_report(result):
    graph, _, _ = result
    marked = {(c.language, c.qualified_name): c.unreferenced for c in graph.callables if c.unreferenced}
    assert marked == DEAD
    # Live through the cross-language links: each is reached only from another language.
    for language, name in [("asm", "asm_add"), ("rust", "mixed_core::ffi::rust_crc"),
                           ("rust", "mixed_core::ffi::fast_sum"), ("python", "main.MainLayout.pressed"),
                           ("python", "main.refresh")]:
        assert (language, name) not in marked
