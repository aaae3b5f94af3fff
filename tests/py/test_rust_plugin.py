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


def test_a_library_root_named_in_the_manifest_is_the_crate_root(tmp_path):
    # Cut down from the parsing runtime's own crate: [lib] path = "binding_rust/lib.rs".
    graph = _qov.analyze(write_tree(tmp_path, {
        "Cargo.toml": '[package]\nname = "tree-sitter"\n\n[lib]\npath = "binding_rust/lib.rs"\n',
        "binding_rust/lib.rs": "mod ffi;\npub fn language_version() -> usize { ffi::version() }\n",
        "binding_rust/ffi.rs": "pub fn version() -> usize { 14 }\n",
        "binding_rust/util/mod.rs": "pub fn clamp() {}\n",
    }))
    found = rust_callables(graph)
    assert sorted(found) == ["tree_sitter::ffi::version", "tree_sitter::language_version", "tree_sitter::util::clamp"]
    names = {c.id: c.qualified_name for c in graph.callables}
    assert ("tree_sitter::language_version", "tree_sitter::ffi::version") in {
        (names[e.src], names[e.dst]) for e in graph.edges}


def test_a_container_field_calls_the_containers_method(tmp_path):
    # A Vec or an Option field is not its element: `self.items.push(x)` is Vec's push, and
    # `self.conn.take()` Option's take, never a method of the same name on the element type.
    graph = _qov.analyze(write_tree(tmp_path, {
        "Cargo.toml": MANIFEST,
        "src/lib.rs": (
            "pub struct Item;\n"
            "impl Item { pub fn push(&self) {} pub fn touch(&self) {} }\n"
            "pub struct Conn;\n"
            "impl Conn { pub fn take(&self) {} }\n"
            "pub struct Stack { items: Vec<Item>, conn: Option<Conn>, head: Box<Item> }\n"
            "impl Stack {\n"
            "    pub fn add(&mut self, i: Item) { self.items.push(i); }\n"
            "    pub fn close(&mut self) { self.conn.take(); }\n"
            "    pub fn poke(&self) { self.head.touch(); }\n"
            "}\n"
        ),
    }))
    names = {c.id: c.qualified_name.removeprefix("my_crate::") for c in graph.callables}
    edges = {(names[e.src], names[e.dst]) for e in graph.edges}
    assert ("Stack::add", "Item::push") not in edges
    assert ("Stack::close", "Conn::take") not in edges
    assert ("Stack::poke", "Item::touch") in edges  # a Box is looked through


# Calls on receivers of a declared type reach that type's methods only, and none of the tree
# when the type is not the tree's; cut down from a diff library, a progress-bar library and a
# command-line parser: (case, the library's source, caller, every callee of the caller).
STYLED = (
    "pub struct StyledStr(String);\n"
    "impl StyledStr { pub fn push_str(&mut self, s: &str) {} }\n"
    "pub trait DiffableStr { fn as_bytes(&self) -> &[u8]; }\n"
    "impl DiffableStr for [u8] { fn as_bytes(&self) -> &[u8] { self } }\n"
)
FLAGS = (
    "pub struct ArgFlags(u32);\n"
    "impl ArgFlags { pub fn set(&mut self, f: u32) {} }\n"
    "pub struct AppFlags(u32);\n"
    "impl AppFlags { pub fn set(&mut self, f: u32) {} }\n"
    "pub struct Arg { settings: ArgFlags }\n"
    "pub struct Command { args: Vec<Arg>, settings: AppFlags, first: Arg }\n"
    "impl Command { pub fn set(&mut self, f: u32) {} }\n"
)
# Conversions into one type from several, cut down from a command-line parser's styled text.
FROM_IMPLS = (
    "pub struct StyledStr(String);\n"
    "impl From<String> for StyledStr { fn from(name: String) -> Self { StyledStr(name) } }\n"
    "impl From<&'_ String> for StyledStr { fn from(name: &'_ String) -> Self { StyledStr(name.clone()) } }\n"
    "impl From<&'static str> for StyledStr { fn from(name: &'static str) -> Self { StyledStr(name.to_owned()) } }\n"
    "impl From<usize> for StyledStr { fn from(n: usize) -> Self { StyledStr(n.to_string()) } }\n"
)
RUST_RESOLUTION = [
    ("a String parameter and a format! converted by From",
     FROM_IMPLS + ("pub fn format_error(msg: String, n: usize) -> StyledStr {\n"
                   "    let _ = StyledStr::from(format!(\"{n}\"));\n    StyledStr::from(msg)\n}\n"),
     "format_error", {"<StyledStr as From<String>>::from"}),
    ("locals converted by From: a written type, a literal's, one a later let shadows",
     FROM_IMPLS + ("pub fn header(width: usize) {\n    let title: String = String::new();\n"
                   "    let a = StyledStr::from(title);\n    let sep = \"-\";\n    let b = StyledStr::from(sep);\n"
                   "    let width: String = width.to_string();\n    let c = StyledStr::from(width);\n}\n"),
     "header", {"<StyledStr as From<String>>::from", "<StyledStr as From<&'static str>>::from"}),
    ("a literal, a reference and an unsuffixed integer converted by From",
     FROM_IMPLS + ("pub fn usage(name: String, n: usize) {\n    let a = StyledStr::from(\"Usage:\");\n"
                   "    let b = StyledStr::from(&name);\n    let c = StyledStr::from(7);\n}\n"),
     "usage", {"<StyledStr as From<&'static str>>::from", "<StyledStr as From<&'_ String>>::from",
               "<StyledStr as From<usize>>::from"}),
    ("a String parameter and a String local",
     STYLED + "pub fn render(out: &mut String) {\n    out.push_str(\"..\");\n"
              "    let mut result = String::with_capacity(4);\n    result.push_str(\"..\");\n}\n",
     "render", set()),
    ("a &str parameter, a String annotation and a string literal",
     STYLED + "pub fn indent(line: &str) -> usize {\n    let t: String = line.to_owned();\n"
              "    let a = \"  \";\n    line.as_bytes().len() + t.as_bytes().len() + a.as_bytes().len()\n}\n",
     "indent", set()),
    ("a field of a field",
     FLAGS + "impl Command { pub fn hide_first(&mut self) { self.first.settings.set(2); } }\n",
     "Command::hide_first", {"ArgFlags::set"}),
    ("a parameter's field",
     FLAGS + "pub fn hide(cmd: &mut Command) {\n    cmd.settings.set(1);\n    cmd.first.settings.set(2);\n}\n",
     "hide", {"AppFlags::set", "ArgFlags::set"}),
    ("a constructor function's declared return type",
     "pub trait DiffableStr { fn tokenize_lines(&self) -> Vec<&Self>; fn push_str(&self); }\n"
     "pub struct Config;\n"
     "impl Config { pub fn new() -> Self { Config } pub fn push_str(&self) {} }\n"
     "pub fn sizes(s: &str) {\n"
     "    let lines = DiffableStr::tokenize_lines(s);\n"
     "    let c = Config::new();\n"
     "    lines.push_str();\n    c.push_str();\n}\n",
     "sizes", {"DiffableStr::tokenize_lines", "Config::new", "Config::push_str"}),
    ("a generic parameter bound by a trait",
     "pub trait DiffHook { fn equal(&mut self) {} }\n"
     "pub struct Capture;\nimpl DiffHook for Capture { fn equal(&mut self) {} }\n"
     "pub struct Replace;\nimpl DiffHook for Replace { fn equal(&mut self) {} }\n"
     "pub fn run<D>(d: &mut D) where D: DiffHook + ?Sized {\n    d.equal();\n}\n",
     "run", {"DiffHook::equal"}),
    ("elements of declared sequences: indexing, a loop, an iterator's closure, if let, a method's result",
     "pub struct DiffOp;\nimpl DiffOp { pub fn old_range(&self) -> usize { 0 } pub fn tag(&self) -> u8 { 0 } }\n"
     "pub struct EditAction;\nimpl EditAction { pub fn old_range(&self) -> usize { 0 } pub fn tag(&self) -> u8 { 0 } }\n"
     "pub trait OpsStore { fn index(&self, i: usize) -> &DiffOp; }\n"
     "pub fn cleanup<S: OpsStore>(ops: &mut S, list: &mut Vec<DiffOp>, all: &[EditAction]) {\n"
     "    let this_op = *ops.index(0);\n    this_op.tag();\n"
     "    let prev = list[0];\n    prev.old_range();\n"
     "    for a in all { a.tag(); }\n"
     "    list.iter().filter(|x| true).map(|op| op.old_range());\n"
     "    if let Some(first) = all.first() { first.old_range(); }\n}\n",
     "cleanup", {"OpsStore::index", "DiffOp::tag", "DiffOp::old_range", "EditAction::tag", "EditAction::old_range"}),
    ("a built-in type's own method before a trait method of the tree",
     "pub trait DiffableStr { fn as_bytes(&self) -> &[u8]; fn len(&self) -> usize; }\n"
     "impl DiffableStr for str { fn as_bytes(&self) -> &[u8] { str::as_bytes(self) } fn len(&self) -> usize { 0 } }\n"
     "impl DiffableStr for [u8] { fn as_bytes(&self) -> &[u8] { self } fn len(&self) -> usize { 0 } }\n"
     "pub struct VisualLines(usize);\nimpl VisualLines { pub fn saturating_sub(&self, o: usize) -> usize { 0 } }\n"
     "pub fn count(bytes: &[u8], n: usize) -> usize {\n"
     "    assert_eq!(\"x\".as_bytes(), b\"x\");\n    bytes.len() + n.saturating_sub(1)\n}\n",
     "count", set()),
]


@pytest.mark.parametrize("case, source, caller, callees", RUST_RESOLUTION, ids=[c[0] for c in RUST_RESOLUTION])
def test_rust_resolution(tmp_path, case, source, caller, callees):
    graph = _qov.analyze(write_tree(tmp_path, {"Cargo.toml": MANIFEST, "src/lib.rs": source}))
    names = {c.id: c.qualified_name.removeprefix("my_crate::") for c in graph.callables}
    assert {names[e.dst] for e in graph.edges if names[e.src] == caller} == callees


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
