// The Rust plugin where a corpus case cannot show it: its text helpers over tables of
// cases, the crate name and module path from real manifests on disk, and generated,
// malformed and non-UTF-8 inputs. Its facts on small sources are the corpus under
// tests/fixtures/plugins/rust.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "lang/plugins/rust_names.hpp"
#include "lang/plugins/rust_visitor.hpp"
#include "lang_fixture.hpp"
#include "plugin_helpers_fixture.hpp"

namespace qov {
namespace {

namespace fs = std::filesystem;
using lang_testing::ScratchDir;
using testing::Parsed;

// The context holds a pointer to `empty`, so the set has to outlive the call. The default path
// lies in a directory that does not exist, so no manifest gives a crate name and qualified names
// start with `crate::`, as in `crate::ok` further down.
FileExtraction extract(const std::string& source, const std::string& path = "/nonexistent/m.rs") {
  static const NameSet empty;
  const ExtractContext ctx{&empty, "rust", false};
  Parsed parsed("rust", source);
  return lang_testing::plugin("rust").extract(ctx, FileId{0}, path, parsed.tree(), parsed.source());
}

// Writes the paths in order as "(path,alias)", with nothing after the comma when there is no
// alias. One string comparison then checks the count, the order and both fields.
std::string paths_text(const std::vector<UsePath>& paths) {
  std::string out;
  for (const UsePath& p : paths) out += "(" + p.path + "," + p.alias + ")";
  return out;
}

// A group's prefix is carried into its items: in `a::{self, b::{c, d as e}, *}` the bare `self`
// stands for `a` itself, the inner items get `a::b::`, and `*` stays as the last segment. `self`
// with an alias is not folded into the prefix, giving `a::self`. A group that is not closed stays
// whole as one path, `a::{b, c`, comma included. Blank text and empty groups give no path, while
// `{self}` gives one empty path.
TEST(RustNames, FlattenUseTree) {
  const struct {
    std::string text;
    std::string paths;
  } cases[] = {
      {"std::io::Read", "(std::io::Read,)"},
      {"std::io::Result as IoResult", "(std::io::Result,IoResult)"},
      {"std::collections::{HashMap, HashSet}", "(std::collections::HashMap,)(std::collections::HashSet,)"},
      {"a::{self, b::{c, d as e}, *}", "(a,)(a::b::c,)(a::b::d,e)(a::*,)"},
      {"{x, y}", "(x,)(y,)"},
      {"a::{b, c", "(a::{b, c,)"},
      {"crate::m::*", "(crate::m::*,)"},
      {"   ", ""},
      {"a::{b, c,}", "(a::b,)(a::c,)"},
      {"a::{}", ""},
      {"{self}", "(,)"},
      {"a::{self as io}", "(a::self,io)"},
      {"a::{b}::ignored", "(a::b,)"},
      // Colons are dropped before the trim, so blanks in between keep them.
      {"a:: {b}", "(a::::b,)"},
      // The first " as " splits.
      {"a as b as c", "(a,b as c)"},
  };
  for (const auto& c : cases) EXPECT_EQ(paths_text(flatten_use_tree(c.text)), c.paths) << c.text;
}

// The groups nest 500 deep around one leaf, so a limit on depth or a lost level would show in the
// length of the single path.
TEST(RustNames, DeeplyNestedUseTreeKeepsEveryLevel) {
  std::string text;
  for (int i = 0; i < 500; ++i) text += "m::{";
  text += "leaf";
  for (int i = 0; i < 500; ++i) text += "}";
  const std::vector<UsePath> paths = flatten_use_tree(text);
  ASSERT_EQ(paths.size(), 1u);
  // 500 prefixes of three bytes (`m::`) and the four bytes of `leaf` make 1504.
  EXPECT_EQ(paths[0].path.size(), 500 * 3 + 4);
  EXPECT_TRUE(paths[0].path.ends_with("m::m::leaf"));
}

// Macro names match whole and by case, so `printlnx` and `ASSERT` fail. A crate prefix does not
// decide the answer: `tracing::info` passes and `sqlx::query` does not. Wrapper types match by
// bare name, which is why `Arc` passes and `std::sync::Arc` fails; `Option` and `Vec` are not
// wrappers.
TEST(RustNames, MacroAndWrapperNameLists) {
  for (const char* name : {"vec", "println", "tracing::info", "log::warn", "debug_assert_ne", "anyhow", "json"}) {
    EXPECT_TRUE(is_well_known_macro(name)) << name;
  }
  for (const char* name : {"my_macro", "Vec", "ASSERT", "info::", "", "printlnx", "sqlx::query"}) {
    EXPECT_FALSE(is_well_known_macro(name)) << name;
  }
  for (const char* name : {"Rc", "Arc", "Box", "Pin", "Cow", "Cell", "Mutex", "RwLock", "RefCell"}) {
    EXPECT_TRUE(is_wrapper_type(name)) << name;
  }
  for (const char* name : {"Option", "Vec", "std::sync::Arc", "arc", "Weak"}) EXPECT_FALSE(is_wrapper_type(name)) << name;
}

// Parts are joined with `::` and empty ones are not skipped, so an empty name leaves a trailing
// `::` and an empty first scope entry a leading one.
TEST(RustNames, QualifiedName) {
  const std::vector<std::string> none;
  EXPECT_EQ(rust_qualified_name(none, "main"), "main");
  const std::vector<std::string> scope = {"app", "<Point as Display>"};
  EXPECT_EQ(rust_qualified_name(scope, "fmt"), "app::<Point as Display>::fmt");
  EXPECT_EQ(rust_qualified_name(scope, ""), "app::<Point as Display>::");
  const std::vector<std::string> empty_entry = {"", "m"};
  EXPECT_EQ(rust_qualified_name(empty_entry, "f"), "::m::f");
}

// The exported name is the alias if there is one (`c`), otherwise the last path segment (`q::r`
// gives `r`, `solo` itself). Globs and paths ending in `::` offer no name and are passed over, as
// are imports of another kind.
TEST(RustNames, PubUseReexports) {
  const std::vector<ImportFact> imports = {
      {"crate-root", "c", "", 1, 0}, {"pub-use", "a::b", "c", 2, 5},  {"use", "x::y", "", 3, 9},
      {"pub-use", "a::*", "", 4, 12}, {"pub-use", "q::r", "", 5, 20}, {"pub-use", "solo", "", 6, 30},
      {"pub-use", "a::", "", 7, 40},
  };
  std::vector<std::string> got;
  // `next` is the cursor that the function moves forward; it must be kept between calls, or the
  // loop would find the first re-export again.
  std::size_t next = 0;
  while (const auto r = next_pub_use_reexport(imports, next)) got.push_back(r->name + "=" + r->kind + ":" + r->target);
  EXPECT_EQ(got, (std::vector<std::string>{"c=pub-use:a::b", "r=pub-use:q::r", "solo=pub-use:solo"}));
  // The last entry, `a::`, yields nothing, so the final call has to scan past it before it reports
  // the end.
  EXPECT_EQ(next, imports.size());
}

// The header must be a line holding `[package]` and nothing but blanks around it, and the next
// header ends the section. The value must run from a double quote to a double quote at the end of
// the line, so a trailing comment or single quotes give no name. The text between the outer quotes
// is returned raw: escapes stay, `"""` gives one quote, and `""` gives an empty name, which
// differs from none.
TEST(RustNames, CargoPackageName) {
  const struct {
    std::string manifest;
    std::optional<std::string> name;
  } cases[] = {
      {"[package]\nname = \"my-tool\"\n", "my-tool"},
      {"[package]\r\nname=\"x\"\r\n", "x"},
      {"[package]\nname \t = \"tabs\"\n", "tabs"},
      {"[package]\nname = 'single'\n", std::nullopt},
      {"[package]\nname = \"x\" # comment\n", std::nullopt},
      {"[dependencies]\nname = \"dep\"\n[package]\nversion = \"1\"\n", std::nullopt},
      {"[package]\nversion = \"1\"\n[lib]\nname = \"lib\"\n", std::nullopt},
      {"[package.metadata]\nname = \"meta\"\n", std::nullopt},
      {"[package] # c\nname = \"x\"\n", std::nullopt},
      {"[workspace]\nmembers = [\"a\"]\n", std::nullopt},
      {"[package]\nnamex = \"no\"\nname\n = \"no\"\nname = \"\"\n", ""},
      {"[package]\nname = \"\"\"\n", "\""},
      {"  [package]  \n  # name = \"c\"\n  name = \"late\"  \n", "late"},
      {"[package]\nname = \"esc\\\"aped\"\n", "esc\\\"aped"},
  };
  for (const auto& c : cases) EXPECT_EQ(cargo_package_name(c.manifest), c.name) << c.manifest;
}

// A leading `src` is dropped, and `mod.rs` takes its directory's name: `src/net/mod.rs` is `net`.
// `lib.rs` is special at the root alone, so `src/net/lib.rs` is `net::lib`. Below `tests` the
// directories in between vanish: `tests/a/b/c.rs` is `tests::c`, and a nested `main.rs` takes the
// directory above it, `tests::b`. Files under `src/bin`, `bin`, `benches` and `examples` have no
// module path. Just the last extension goes, so `a.b.rs` is `a.b`.
TEST(RustNames, ModulePath) {
  const struct {
    std::string rel;
    std::string modules;
  } cases[] = {
      {"src/lib.rs", ""},         {"src/main.rs", ""},        {"lib.rs", ""},
      {"main.rs", ""},            {"src/mod.rs", ""},         {"src/net/mod.rs", "net"},
      {"src/net/tcp.rs", "net::tcp"}, {"src/net/lib.rs", "net::lib"}, {"src/bin/tool.rs", ""},
      {"src/bin/tool/main.rs", ""}, {"bin/x.rs", ""},         {"build.rs", "build"},
      {"tools/gen.rs", "tools::gen"}, {"tests/api.rs", "tests::api"}, {"tests/api/main.rs", "tests::api"},
      {"tests/main.rs", "tests::main"}, {"tests/a/b/c.rs", "tests::c"}, {"tests/a/b/main.rs", "tests::b"},
      {"tests", ""},              {"benches/x.rs", ""},       {"examples/demo.rs", ""},
      {"src/my-mod/.hidden", "my-mod::.hidden"}, {"src/a.b.rs", "a.b"}, {"src/x", "x"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> segs;
    // Iterating a path gives its components, so `src/net/tcp.rs` becomes `src`, `net`, `tcp.rs`.
    for (const auto& part : fs::path(c.rel)) segs.push_back(part.string());
    std::string got;
    for (const std::string& m : rust_module_path(segs)) got += (got.empty() ? "" : "::") + m;
    EXPECT_EQ(got, c.modules) << c.rel;
  }
}

// The `path` under `[lib]` names the crate root, and its directory takes the place of `src`: with
// `binding_rust/lib.rs` as root, `binding_rust/ffi.rs` is `ffi`. The root file itself has an empty
// path even under another name, such as `src/parser.rs`. Files outside that directory follow the
// usual rules, a root reached through `..` changes nothing for `src/a.rs`, and a `path` under
// `[package]` does not count.
TEST(RustNames, ModulePathBelowANamedLibraryRoot) {
  const struct {
    std::string manifest;
    std::string rel;
    std::string modules;
  } cases[] = {
      {"[package]\nname = \"x\"\n[lib]\npath = \"binding_rust/lib.rs\"\n", "binding_rust/lib.rs", ""},
      {"[lib]\npath = \"binding_rust/lib.rs\"\n", "binding_rust/ffi.rs", "ffi"},
      {"[lib]\npath = \"./binding_rust/lib.rs\"\n", "binding_rust/util/mod.rs", "util"},
      {"[lib]\npath = \"binding_rust/lib.rs\"\n", "src/other.rs", "other"},
      {"[lib]\npath = \"src/parser.rs\"\n", "src/parser.rs", ""},
      {"[lib]\npath = \"src/parser.rs\"\n", "src/parser/token.rs", "parser::token"},
      {"[lib]\npath = \"lib.rs\"\n", "ast.rs", "ast"},
      {"[lib]\npath = \"../shared/lib.rs\"\n", "src/a.rs", "a"},
      {"[lib]\nname = \"x\"\n", "src/lib.rs", ""},
      {"[package]\npath = \"binding_rust/lib.rs\"\n", "binding_rust/lib.rs", "binding_rust::lib"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> segs;
    for (const auto& part : fs::path(c.rel)) segs.push_back(part.string());
    const std::vector<std::string> root = cargo_lib_root(c.manifest);
    std::string got;
    for (const std::string& m : rust_module_path(segs, root)) got += (got.empty() ? "" : "::") + m;
    EXPECT_EQ(got, c.modules) << c.manifest << c.rel;
  }
}

// One wrapper layer is removed and the head of what is inside is kept: `Arc<Mutex<Db>>` gives
// `Mutex`, not `Db`, and `Box<Vec<Item>>` gives `Vec`. The brackets must balance for that, so
// `Rc<A<B>` stays `Rc`. `mut` goes directly after `&` but stays after a lifetime, as in `mut X`.
TEST(RustNames, FieldTypeHead) {
  const struct {
    std::string type;
    std::string head;
  } cases[] = {
      {"Arc<Mutex<Db>>", "Mutex"},   {"&'a str", "str"},          {"Box<dyn Handler>", "Handler"},
      {"Option<Vec<T>>", "Option"},     {"&mut Engine", "Engine"},   {"&&'static mut X", "mut X"},
      {"'a", "'a"},                  {"Arc<", "Arc"},             {"Rc<A<B>", "Rc"},
      {"Vec<>", "Vec"},              {"dyn Fn()", "Fn()"},        {"  HashMap<K, V> ", "HashMap"},
      {"Mutex<Pool>", "Pool"},      {"Vec<Item>", "Vec"},        {"Box<Vec<Item>>", "Vec"},
      {"RefCell<Inner>", "Inner"},   {"std::sync::Arc<X>", "std::sync::Arc"}, {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(rust_field_type_head(c.type), c.head) << c.type;
}

std::string crate_root_of(const FileExtraction& fx) {
  return !fx.imports.empty() && fx.imports[0].kind == "crate-root" ? fx.imports[0].target : "<none>";
}

// The nearest `Cargo.toml` decides even when it gives no usable name: `shop/ws` falls back to
// `crate` and does not climb to `my-shop`. Hyphens in the package name become underscores, as Rust
// identifiers need.
TEST(RustPlugin, CrateNameAndModulePathFromTheNearestManifest) {
  ScratchDir t;
  t.write("shop/Cargo.toml", "[package]\nname = \"my-shop\"\n");
  t.write("shop/ws/Cargo.toml", "[workspace]\nmembers = [\"x\"]\n");
  fs::create_directories(t.path() / "shop/odd/Cargo.toml");  // a directory: found, unreadable
  t.write("shop/bad/Cargo.toml", std::string("[package]\nname = \"b\xff\"\n"));
  const struct {
    std::string rel;
    std::string qualified;
  } cases[] = {
      {"shop/src/net/tcp.rs", "my_shop::net::tcp::f"},
      {"shop/src/lib.rs", "my_shop::f"},
      {"shop/tests/api.rs", "my_shop::tests::api::f"},
      {"shop/benches/b.rs", "my_shop::f"},
      {"shop/ws/src/lib.rs", "crate::f"},  // the nearest manifest names no package
      {"shop/odd/src/x.rs", "crate::f"},
      {"shop/bad/src/x.rs", "crate::f"},
      {"elsewhere/x.rs", "crate::f"},
  };
  for (const auto& c : cases) {
    // The manifests are on disk, but the source files are not: the text is passed in, and the path
    // serves to find the manifest and the modules.
    const FileExtraction fx = extract("fn f() {}\n", (t.path() / c.rel).string());
    ASSERT_EQ(fx.callables.size(), 1u) << c.rel;
    EXPECT_EQ(fx.callables[0].qualified_name, c.qualified) << c.rel;
    // The crate is the text before the first `::`, so `my_shop::net::tcp::f` also requires a
    // crate-root import of `my_shop`.
    const std::string crate = c.qualified.substr(0, c.qualified.find("::"));
    EXPECT_EQ(crate_root_of(fx), crate) << c.rel;
    EXPECT_EQ(fx.imports[0].line, 1u);
    EXPECT_EQ(fx.imports[0].byte, 0u);
  }
}

TEST(RustPlugin, RelativePathsAreNotCanonicalised) {
  ScratchDir t;
  t.write("c/Cargo.toml", "[package]\nname = \"rel\"\n");
  const fs::path cwd = fs::current_path();
  // The working directory belongs to the whole process, so it is put back at the end for the tests
  // that follow.
  fs::current_path(t.path() / "c");
  EXPECT_EQ(extract("fn f() {}", "src/a/b.rs").callables.at(0).qualified_name, "rel::a::b::f");
  EXPECT_EQ(extract("fn f() {}", "./src/a.rs").callables.at(0).qualified_name, "rel::a::f");
  fs::current_path(cwd);
}

// Generated and malformed inputs: the extraction finishes with the facts it can see.
TEST(RustPlugin, MegabyteOfGeneratedFunctions) {
  std::string big;
  for (int i = 0; big.size() < (1u << 20); ++i) big += "pub fn f" + std::to_string(i) + "(x: u32) -> u32 { g(x) + h!(k(x)) }\n";
  const FileExtraction large = extract(big);
  // A function with a five-digit number takes 49 bytes, so the megabyte holds somewhat over 21,000
  // of them, well above this bound.
  EXPECT_GT(large.callables.size(), 15000u);
  // Per function: the call g, the value reference x, the macro h and the call k inside it.
  EXPECT_EQ(large.calls.size(), 4 * large.callables.size());
  // One function per line and lines counted from 1 make the last start line equal to the number of
  // functions.
  EXPECT_EQ(large.callables.back().start_line, large.callables.size());
}

TEST(RustPlugin, DeeplyNestedCallsAndTokenTrees) {
  std::string deep = "fn d() { ";
  for (int i = 0; i < 2000; ++i) deep += "f(";
  for (int i = 0; i < 2000; ++i) deep += ")";
  deep += "; m!(";
  for (int i = 0; i < 5000; ++i) deep += "g(";
  for (int i = 0; i < 5000; ++i) deep += ")";
  deep += "); }\n";
  const FileExtraction nested = extract(deep);
  ASSERT_EQ(nested.callables.size(), 1u);
  std::size_t macro_calls = 0;
  // The flag adds 0 or 1. The 2000 nested `f` calls outside the macro, and `m!` itself, must not
  // carry it for the sum to be exactly 5000.
  for (const CallSite& c : nested.calls) macro_calls += c.in_macro;
  EXPECT_EQ(macro_calls, 5000u);
}

TEST(RustPlugin, SyntaxErrorsAndBytesThatAreNotUtf8) {
  // The second function's parameter list is never closed. Just the function before the error is
  // pinned down, since what follows depends on how the parser recovers.
  const FileExtraction broken = extract("fn ok() {}\nfn broken( {\nimpl X { fn m(&self) { call(); } }\n");
  EXPECT_FALSE(broken.callables.empty());
  EXPECT_EQ(broken.callables[0].qualified_name, "crate::ok");

  // Bytes that are not UTF-8 read as empty text: the name vanishes, its neighbours stay.
  const FileExtraction bytes = extract(std::string("fn ok() { x(\"\xff\"); }\nfn b\xc3(a: u8) {}\nfn after() {}\n"));
  std::vector<std::string> names;
  for (const ExtractedCallable& c : bytes.callables) names.push_back(c.name);
  EXPECT_EQ(names.front(), "ok");
  EXPECT_EQ(names.back(), "after");
}

}  // namespace
}  // namespace qov
