"""Rust crates through `analyze`: crate names and module paths from Cargo.toml, the callables
the Rust plugin finds with their kinds, visibility, lines and attributes, the calls that
connect them, and what it survives."""
import json

import pytest

import _qov
from trees import write_tree

MANIFEST = '[package]\nname = "my-crate"\nversion = "0.1.0"\n'

LIB = (
    "pub mod net;\n"                                   # 1
    "pub fn start() {\n"                               # 2
    "    net::tcp::connect();\n"                       # 3
    "}\n"                                              # 4
)

TCP = (
    "use std::fmt;\n"                                  # 1
    "pub struct Conn { peer: Arc<Peer> }\n"            # 2
    "impl Conn {\n"                                    # 3
    "    pub fn open() -> Self { Self::new() }\n"      # 4
    "    fn new() -> Self { todo!() }\n"               # 5
    "    pub(crate) async fn send(&self) {}\n"         # 6
    "}\n"                                              # 7
    "impl fmt::Display for Conn {\n"                   # 8
    "    fn fmt(&self, f: &mut fmt::Formatter) -> fmt::Result {\n"  # 9
    "        Ok(())\n"                                 # 10
    "    }\n"                                          # 11
    "}\n"                                              # 12
    "pub fn connect() {\n"                             # 13
    "    let c = Conn::open();\n"                      # 14
    "    helper();\n"                                  # 15
    "    std::thread::spawn(move || helper());\n"      # 16
    "}\n"                                              # 17
    "fn helper() {}\n"                                 # 18
    "macro_rules! twice { ($e:expr) => { $e; $e } }\n"  # 19
)

CRATE = {
    "Cargo.toml": MANIFEST,
    "src/lib.rs": LIB,
    "src/net/mod.rs": "pub mod tcp;\npub fn up() {}\n",
    "src/net/tcp.rs": TCP,
    "tests/api.rs": "#[test]\nfn it_connects() {}\n",  # a test file: analyzed with include_tests
    "benches/speed.rs": "#[bench]\nfn fast() {}\n",
}

# qualified name, kind, visibility text, start line, end line, attributes
EXPECTED = [
    ("my_crate::start", "function", "pub", 2, 4, []),
    ("my_crate::net::up", "function", "pub", 2, 2, []),
    ("my_crate::net::tcp::Conn::open", "method", "pub", 4, 4, []),
    ("my_crate::net::tcp::Conn::new", "method", "", 5, 5, []),
    ("my_crate::net::tcp::Conn::send", "function", "pub(crate)", 6, 6, []),
    ("my_crate::net::tcp::<Conn as fmt::Display>::fmt", "method", "", 9, 11, []),
    ("my_crate::net::tcp::connect", "function", "pub", 13, 17, []),
    ("my_crate::net::tcp::connect::closure_at_16", "closure", "", 16, 16, ["spawned"]),
    ("my_crate::net::tcp::helper", "function", "", 18, 18, []),
    ("my_crate::net::tcp::twice", "function", "", 19, 19, ["macro"]),
    ("my_crate::tests::api::it_connects", "function", "", 2, 2, ["#[test]"]),
    ("my_crate::fast", "function", "", 2, 2, ["#[bench]"]),
]


def rust_callables(graph):
    files = {f.id for f in graph.files if f.language == "rust"}
    return {c.qualified_name: c for c in graph.callables if c.file in files and not c.synthetic}


def test_crate_fixture_names_modules_and_callables(tmp_path):
    graph = _qov.analyze(write_tree(tmp_path, CRATE), include_tests=True)
    found = rust_callables(graph)
    got = sorted((name, c.kind, c.visibility, c.start_line, c.end_line, list(c.attributes))
                 for name, c in found.items())
    assert got == sorted(EXPECTED)
    fmt = found["my_crate::net::tcp::<Conn as fmt::Display>::fmt"]
    assert fmt.signature_hint == "fn fmt(&self, f: &mut fmt::Formatter) -> fmt::Result"
    records = json.loads(graph.to_json())["callables"].values()
    assert [r.get("trait_impl_target") for r in records if r["qualified_name"] == fmt.qualified_name] == ["Display"]


def test_calls_in_a_crate_become_edges(tmp_path):
    graph = _qov.analyze(write_tree(tmp_path, CRATE))
    names = {c.id: c.qualified_name.removeprefix("my_crate::net::tcp::") for c in graph.callables}
    edges = {(names[e.src], names[e.dst]) for e in graph.edges}
    assert ("connect", "helper") in edges
    assert ("connect", "Conn::open") in edges
    assert ("Conn::open", "Conn::new") in edges  # Self::new() names the impl's own type
    assert ("connect", "connect::closure_at_16") in edges
    assert ("connect::closure_at_16", "helper") in edges


def test_without_manifest_the_crate_is_named_crate(tmp_path):
    found = rust_callables(_qov.analyze(write_tree(tmp_path, {"loose/x.rs": "fn f() {}\n"})))
    assert list(found) == ["crate::f"]


def generated(size):
    body = "".join(f"pub fn f{i}(x: u32) -> u32 {{ g{i}(x) }}\n" for i in range(size))
    return body


@pytest.mark.parametrize("source, expect", [
    # A syntax error: the functions around it are still found.
    ("fn ok() {}\nfn broken( {\nfn after() {}\n", lambda names: "crate::ok" in names),
    # About 1 MB of generated functions.
    (generated(25000), lambda names: len(names) == 25000 and "crate::f24999" in names),
    # Deeply nested expressions and token trees.
    ("fn deep() { let x = " + "(" * 1500 + "1" + ")" * 1500 + "; m!(" + "[" * 1500 + "]" * 1500 + "); }\n"
     "fn next() {}\n", lambda names: names == {"crate::deep", "crate::next"}),
    # Bytes that are not UTF-8: a name made of them reads as empty and records nothing.
    (b"fn ok() {}\nfn \xff\xfe() {}\nfn also() { s(\"\xff\") }\n", lambda names: {"crate::ok", "crate::also"} <= names),
])
def test_robust_inputs(tmp_path, source, expect):
    path = tmp_path / "x.rs"
    path.write_bytes(source if isinstance(source, bytes) else source.encode())
    graph = _qov.analyze(tmp_path)
    assert [f.path.name for f in graph.files] == ["x.rs"]
    assert expect(set(rust_callables(graph)))
