// Root collection: the attribute helpers, the FFI markers, each stage's rules and the
// order in which the stages decide a callable's kind.
#include <gtest/gtest.h>

#include "deadcode_fixture.hpp"
#include "resolve/deadcode/language_table.hpp"
#include "resolve/deadcode/roots.hpp"
#include "resolve/ffi_marker.hpp"

namespace qov {
namespace {

using deadcode_fixture::GraphBuilder;
using Opt = std::optional<std::string>;

// Pins three attribute helpers: the head is the name at the front of an attribute, the first
// string argument is the raw text between quotes, and the lookup returns the first attribute whose
// head is among the given names.
TEST(DeadCodeAttributes, HeadAndFirstStringArgument) {
  // The head ends at an opening parenthesis or at the blank before `=`. A wrapper is not looked
  // through, so `#[unsafe(no_mangle)]` gives `unsafe`. Stripping is not balanced: `#[[x]]` loses
  // both opening brackets but one closing bracket and leaves `x]`, while `@@x` loses one `@`.
  const std::pair<const char*, const char*> heads[] = {
      {"#[test]", "test"}, {"#[cfg(test)]", "cfg"}, {"@app.route('/users')", "app.route"},
      {"[TestMethod]", "TestMethod"}, {"@pytest.mark.parametrize(...)", "pytest.mark.parametrize"},
      {"#[unsafe(no_mangle)]", "unsafe"}, {"  #[export_name = \"f\"] ", "export_name"}, {"", ""}, {"#[", ""},
      {"@", ""}, {"#[[x]]", "x]"}, {"@@x", "@x"}, {"[HttpGet(\"a\")]", "HttpGet"}};
  for (const auto& [text, want] : heads) EXPECT_EQ(attribute_head(text), want) << text;

  // The text comes back undecoded: an escaped quote does not end the string, and its backslash
  // stays in the result. The other kind of quote is ordinary text inside a string. An unclosed
  // string gives no value, whereas `""` gives an empty one, so callers can tell the two apart. The
  // search is not limited to the parentheses: `get(x) "later"` yields `later`.
  const std::pair<const char*, Opt> args[] = {
      {"route('a\\'b')", "a\\'b"}, {"route(x)", std::nullopt}, {"route", std::nullopt},
      {"get(\"/x\", 'y')", "/x"}, {"get(x) \"later\"", "later"}, {"get('open", std::nullopt},
      {"get(\"a'b\")", "a'b"}, {"get(\"\")", ""}, {"get(\"a\\\\\")", "a\\\\"}};
  for (const auto& [text, want] : args) EXPECT_EQ(attribute_first_string_arg(text), want) << text;

  const std::vector<std::string> attrs = {"@staticmethod", "  @app.route('/') ", "#[test]"};
  const std::string_view names[] = {"test", "app.route"};
  // `names` lists `test` first, yet the route wins because it stands earlier in `attrs`. The
  // result has its outer blanks trimmed, unlike the stored attribute.
  EXPECT_EQ(find_attribute_by_head(attrs, names), Opt("@app.route('/')"));  // attribute order decides
  EXPECT_EQ(find_attribute_by_head(attrs, {}), std::nullopt);
  EXPECT_EQ(find_attribute_by_head({}, names), std::nullopt);
}

TEST(FfiMarker, FirstRecognisedAttributeDecides) {
  using M = std::optional<FfiMarker>;
  // Unknown attributes are skipped until one is recognised, so `native` before `#[no_mangle]`
  // gives `jni`. The flag is true for the forms that bind to foreign code (`native`, `DllImport`,
  // `link`) and false for exports. Matching ignores case and outer blanks. `unsafe(...)` is looked
  // through for `no_mangle`, but a bare `export_name` inside it gives no marker.
  const std::pair<std::vector<std::string>, M> cases[] = {
      {{}, std::nullopt},
      {{"#[derive(Debug)]", "#[inline]"}, std::nullopt},
      {{"#[derive(Debug)]", "#[no_mangle]"}, FfiMarker{"c-abi", false}},
      {{"native", "#[no_mangle]"}, FfiMarker{"jni", true}},
      {{"  #[NO_MANGLE]  "}, FfiMarker{"c-abi", false}},
      {{"#[export_name = \"f\"]"}, FfiMarker{"c-abi", false}},
      {{"#[wasm_bindgen(js_name = doThing)]"}, FfiMarker{"wasm-bindgen", false}},
      {{"#[uniffi::export]"}, FfiMarker{"uniffi", false}},
      {{"[DllImport(\"user32.dll\")]"}, FfiMarker{"pinvoke", true}},
      {{"[UnmanagedCallersOnly(EntryPoint = \"f\")]"}, FfiMarker{"c-abi", false}},
      {{"@native"}, FfiMarker{"jni", true}},
      {{"JNIEXPORT"}, FfiMarker{"jni", false}},
      {{"extern:C"}, FfiMarker{"c-abi", false}},
      {{"#[link(name = \"m\")]"}, FfiMarker{"c-abi", true}},
      {{"#[unsafe(no_mangle)]"}, FfiMarker{"c-abi", false}},
      {{"#[unsafe(export_name)]"}, std::nullopt},
      {{"#[#[pyfunction]]"}, FfiMarker{"pyo3", false}},
      {{"@napi", "module_exports"}, FfiMarker{"napi", false}},
      {{"#[pymethods]"}, FfiMarker{"pyo3", false}},
  };
  for (const auto& [attrs, want] : cases) {
    // The last attribute serves as the failure label; the empty case needs its own text because
    // `back()` on an empty vector is undefined.
    EXPECT_EQ(ffi_export_marker(attrs), want) << (attrs.empty() ? "(none)" : attrs.back());
  }
}

TEST(DeadCodeLanguageTable, RowsAreSortedRegistryIds) {
  const auto rows = deadcode_language_rows();
  const std::vector<std::string_view> ids = list_plugin_ids();
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (i > 0) {
      // The comparison is strict, so it rules out duplicate ids as well as a wrong order.
      EXPECT_LT(rows[i - 1].id, rows[i].id);
    }
    EXPECT_NE(std::find(ids.begin(), ids.end(), rows[i].id), ids.end()) << rows[i].id;
    // Compares addresses, not contents: the lookup has to return a reference into the table
    // itself, so a copy of the row would fail here.
    EXPECT_EQ(&deadcode_language_row(rows[i].id), &rows[i]);
  }
  // An unknown id yields a row with an empty id instead of an error, so callers can use the result
  // without a check.
  EXPECT_TRUE(deadcode_language_row("Bash").id.empty());  // exact, case-sensitive
}

// The kind and test flag of every root, in node order, as "name kind [test]".
std::vector<std::string> describe(const GraphBuilder& b, const RootSet& set) {
  std::vector<std::string> out;
  for (const RootRecord& r : set.roots) {
    // Roots carry callable ids while `test_roots` holds node positions, so the id is translated
    // before the search. The position is dereferenced unchecked: `set` must have been collected
    // from the graph in `b`.
    const auto node = static_cast<std::uint32_t>(*b.graph.callables.position(r.callable));
    const bool test = std::find(set.test_roots.begin(), set.test_roots.end(), node) != set.test_roots.end();
    out.push_back(r.qualified_name + " " + r.kind + (test ? " test" : ""));
  }
  return out;
}

// Puts one callable at a time into a fresh graph, so a case ends with either no root or exactly
// one, and no other callable can influence it.
TEST(DeadCodeRoots, BuiltInRulesPerCallable) {
  struct Case {
    const char* language;
    const char* name;
    std::vector<std::string> attributes;
    const char* kind;  // "" for no root
    bool test;
    // Compared only when `kind` is not empty; the cases without a root leave it blank.
    const char* reason;
  };
  // Several cases match two rules and so fix their precedence: a Rust `main` with `#[test]` stays
  // an entry point, `#[no_mangle]` beats `#[test]`, and the name `test_x` beats a route attribute.
  // Near misses mark the edges: Go's bare `Test` and `Fuzz` are no roots although bare `Benchmark`
  // and `Example` are, and `____` has nothing between its underscores. For `n`, the import marker
  // `@native` comes first, yet the later `#[no_mangle]` still makes a root and is cited, trimmed,
  // as the reason.
  const Case cases[] = {
      {"python", "main", {}, "builtin:main", false, "entry point `main`"},
      {"javascript", "main", {}, "builtin:main", false, "entry point `main`"},
      {"go", "init", {}, "builtin:main", false, "entry point `init`"},
      {"go", "TestMain", {}, "builtin:main", false, "entry point `TestMain`"},
      {"c", "DllMain", {}, "builtin:main", false, "entry point `DllMain`"},
      {"python", "_start", {}, "", false, ""},
      {"go", "TestParse", {}, "builtin:test-name", true, "name `TestParse` matches a test convention"},
      {"go", "Test", {}, "", false, ""},
      {"go", "Fuzz", {}, "", false, ""},
      {"go", "FuzzX", {}, "builtin:test-name", true, "name `FuzzX` matches a test convention"},
      {"go", "Benchmark", {}, "builtin:test-name", true, "name `Benchmark` matches a test convention"},
      {"go", "Example", {}, "builtin:test-name", true, "name `Example` matches a test convention"},
      {"python", "test_parse", {}, "builtin:test-name", true, "name `test_parse` matches a test convention"},
      {"python", "setUp", {}, "builtin:test-name", true, "name `setUp` matches a test convention"},
      {"python", "TestParser", {}, "", false, ""},
      {"java", "TestParser", {}, "builtin:test-name", true, "name `TestParser` matches a test convention"},
      {"java", "test_parse", {}, "builtin:test-name", true, "name `test_parse` matches a test convention"},
      {"ruby", "TestX", {}, "", false, ""},
      {"rust", "test_x", {}, "", false, ""},
      {"rust", "check", {"#[test]"}, "builtin:test-attr", true, "#[test]"},
      {"csharp", "Check", {"[Fact]"}, "builtin:test-attr", true, "[Fact]"},
      {"python", "index", {"@app.route('/')"}, "builtin:framework-attr", false, "@app.route('/')"},
      {"python", "conf", {"@pytest.fixture"}, "builtin:framework-attr", false, "@pytest.fixture"},
      {"rust", "f", {"#[no_mangle]"}, "ffi:export", false, "exported over c-abi"},
      {"rust", "g", {"#[pyfunction]"}, "ffi:export", false, "exported over pyo3"},
      {"java", "n", {"@native", " #[no_mangle] "}, "ffi:export", false, "#[no_mangle]"},
      {"java", "m", {"@native"}, "", false, ""},
      {"rust", "main", {"#[test]"}, "builtin:main", false, "entry point `main`"},
      {"rust", "t", {"#[no_mangle]", "#[test]"}, "ffi:export", false, "exported over c-abi"},
      {"python", "test_x", {"@app.route('/')"}, "builtin:test-name", true, "name `test_x` matches a test convention"},
      {"python", "__init__", {}, "builtin:lifecycle", false, "`__init__` is invoked by the runtime"},
      {"php", "__construct", {}, "", false, ""},
      {"python", "____", {}, "", false, ""},
      {"python", "__", {}, "", false, ""},
      {"lua", "__index__", {}, "builtin:lifecycle", false, "`__index__` is invoked by the runtime"},
      {"go", "__x__", {}, "", false, ""},
      {"go", "initialize", {}, "builtin:lifecycle", false, "`initialize` is invoked by the runtime"},
      {"java", "onCreate", {}, "builtin:lifecycle", false, "`onCreate` is invoked by the runtime"},
      {"kotlin", "call", {}, "", false, ""},
      {"csharp", "ToString", {}, "builtin:lifecycle", false, "`ToString` is invoked by the runtime"},
      {"elixir", "handle_call", {}, "builtin:lifecycle", false, "`handle_call` is invoked by the runtime"},
      {"kivy", "on_press", {"@anything"}, "kivy:kv-binding", false, "KV event binding invoked by the Kivy runtime"},
  };
  for (const Case& c : cases) {
    GraphBuilder b;
    // The `m.` prefix gives each callable a qualified name, while the expected reasons quote only
    // the last part, such as `main`: the name rules look at the simple name.
    const auto n = b.add(std::string("m.") + c.name, c.language);
    b.node(n).attributes = c.attributes;
    // Extractions, user matches and framework matches are all empty, so a root can come only from
    // the callable's own name, language and attributes.
    const RootSet set = collect_roots(b.graph, {}, {}, {});
    const std::string label = std::string(c.language) + " " + c.name;
    if (std::string_view(c.kind).empty()) {
      // The kind is read only when a root exists, because the message would otherwise index an
      // empty vector.
      EXPECT_TRUE(set.roots.empty()) << label << " -> " << (set.roots.empty() ? "" : set.roots[0].kind);
      continue;
    }
    // Has to be an ASSERT: the checks below index `roots[0]`, which does not exist if the rule
    // failed to fire.
    ASSERT_EQ(set.roots.size(), 1u) << label;
    EXPECT_EQ(set.roots[0].kind, c.kind) << label;
    EXPECT_EQ(set.roots[0].reason, c.reason) << label;
    // A root counts as either test or live, not both, so the two sizes are always 1 and 0 or 0 and
    // 1 here.
    EXPECT_EQ(set.test_roots.size(), c.test ? 1u : 0u) << label;
    EXPECT_EQ(set.live_roots.size(), c.test ? 0u : 1u) << label;
  }
}

TEST(DeadCodeRoots, RustImplicitTraits) {
  // The trait name is trimmed and cut at its generic arguments before the lookup, so
  // `From<String>` matches as `From`. A path is not reduced to its last part, which is why
  // `fmt::Display` gives no root. A null reason stands for that outcome.
  const std::pair<const char*, const char*> cases[] = {
      {"From<String>", "implements `From`, invoked implicitly"},
      {" Display ", "implements `Display`, invoked implicitly"},
      {"fmt::Display", nullptr},
      {"MyTrait", nullptr},
  };
  for (const auto& [target, reason] : cases) {
    GraphBuilder b;
    const auto n = b.add("T::conv", "rust");
    b.node(n).trait_impl_target = target;
    const auto py = b.add("T::conv2", "python");
    b.node(py).trait_impl_target = target;  // the rule is Rust's only
    const RootSet set = collect_roots(b.graph, {}, {}, {});
    if (reason == nullptr) {
      EXPECT_TRUE(set.roots.empty()) << target;
    } else {
      // One root in a graph of two callables shows both halves of the rule: the Rust one is kept
      // and its Python twin with the same target is not.
      ASSERT_EQ(set.roots.size(), 1u) << target;
      EXPECT_EQ(set.roots[0].kind, "rust:implicit-trait");
      EXPECT_EQ(set.roots[0].reason, reason);
    }
  }
}

// Gives several callables more than one claim to be a root and checks which one is recorded.
// Framework matches and top-level calls win over the test-name rule, and the test-name rule wins
// over the user's patterns. The winner matters beyond the label: `app.test_handler` becomes a live
// root, where its name alone would have made it a test root.
TEST(DeadCodeRoots, StagesInOrderFirstStageDecides) {
  GraphBuilder b;
  const FileId app = b.file("src/app.py", "python");
  const FileId other = b.file("src/other.py", "python");
  const auto entry = b.add("<framework-entry>.http", "python");
  b.node(entry).synthetic = true;
  b.node(entry).framework_entry = EntryKind::Network;
  const auto handler = b.add("app.test_handler", "python", app);   // a test by name, a framework match first
  const auto top = b.add("app.test_x", "python", app);             // a test by name, called at top level first
  const auto twin = b.add("other.test_x", "python", other);        // the same simple name, another file
  const auto go_twin = b.add("pkg.test_x", "java", other);         // another language: not matched
  const auto exported = b.add("lib.helper", "javascript", other);  // exported by a Python __all__
  const auto user = b.add("app.test_user", "python", app);         // a test root named by a roots pattern too
  const auto configured = b.add("app.plain", "python", app);
  const auto ghost = b.add("app.ghost", "python", app);
  b.node(ghost).synthetic = true;  // synthetic callables match no name rule
  // A top-level call is matched by simple name and language, not by file, so this one in
  // `src/app.py` also roots `other.test_x` in `src/other.py`.
  b.unresolved("test_x", app, UnresolvedReasonKind::NoEnclosingCallable, "", 3);
  b.unresolved("test_x", app, UnresolvedReasonKind::ValueRefNoEnclosing, "", 9);  // later: its line is cited
  b.unresolved("plain", app, UnresolvedReasonKind::NoCandidateInFile, "", 4);    // inside a callable: no root
  b.unresolved("ghost", app, UnresolvedReasonKind::NoEnclosingCallable);
  // An unknown file has no language, so the call cannot match the JavaScript `lib.helper`, which
  // is left to become a root through the export below.
  b.unresolved("helper", FileId{77}, UnresolvedReasonKind::NoEnclosingCallable);  // file not in the graph
  b.extraction("python").reexports.push_back({"helper", "__all__", ""});

  // The first pattern hits a callable that is already a test root and changes nothing. The last
  // match names an id that the graph does not hold and must be skipped without a record.
  const std::vector<UserRootMatch> user_roots = {{"^app\\.test_user$", b.id(user)},
                                                 {"plain", b.id(configured)},
                                                 {"plain", CallableId{99999}}};
  // The entry node is matched by a rule as well, yet its kind stays `framework:entry-node`: being
  // a synthesized entry is decided before the rule matches are applied.
  const std::vector<FrameworkRuleMatch> framework = {{"flask:attribute", b.id(handler)},
                                                     {"flask:attribute", b.id(entry)}};
  const RootSet set = collect_roots(b.graph, b.extractions, user_roots, framework);
  // Roots come out in node order, not in the order of the stages that found them. `app.ghost` is
  // absent although a top-level call names it.
  EXPECT_EQ(describe(b, set),
            (std::vector<std::string>{"<framework-entry>.http framework:entry-node", "app.test_handler framework:rule",
                                      "app.test_x toplevel:invocation", "other.test_x toplevel:invocation",
                                      "pkg.test_x builtin:test-name test", "lib.helper lang:export",
                                      "app.test_user builtin:test-name test", "app.plain user:roots"}));
  EXPECT_EQ(set.roots[0].reason, "synthesized entry node `<framework-entry>.http`");
  EXPECT_EQ(set.roots[1].reason, "invoked by framework rule `flask:attribute`");
  EXPECT_EQ(set.roots[2].reason, "called from module top level at src/app.py:9");
  EXPECT_EQ(set.roots[3].reason, "called from module top level at src/app.py:9");
  EXPECT_EQ(set.roots[5].reason, "exported as `helper`");
  EXPECT_EQ(set.roots[7].reason, "matched `plain`");
  // Both lists hold node positions in ascending order, which are the values `add` returned. A test
  // root is left out of the live list even when a user pattern names it too.
  EXPECT_EQ(set.live_roots, (std::vector<std::uint32_t>{entry, handler, top, twin, exported, configured}));
  EXPECT_EQ(set.test_roots, (std::vector<std::uint32_t>{go_twin, user}));
  // Kinds are sorted and listed once per language: the two Python callables called at top level
  // give a single `toplevel:invocation`.
  EXPECT_EQ(set.kinds_by_language.at("python"),
            (std::vector<std::string>{"builtin:test-name", "framework:entry-node", "framework:rule",
                                      "toplevel:invocation", "user:roots"}));
  // Filed under the language of the exported callable, not under Python, whose `__all__` caused
  // the export.
  EXPECT_EQ(set.kinds_by_language.at("javascript"), std::vector<std::string>{"lang:export"});
}

// The file lookup fails, so the call has an empty language. That equals the language of
// `m.helper`, and the callable becomes a live root. The path is empty for the same reason, which
// leaves `:5` in the citation.
TEST(DeadCodeRoots, TopLevelCallInAFileOutsideTheGraph) {
  GraphBuilder b;
  const auto orphan = b.add("m.helper", "");  // a callable of no language
  b.unresolved("helper", FileId{77}, UnresolvedReasonKind::NoEnclosingCallable, "", 5);
  const RootSet set = collect_roots(b.graph, {}, {}, {});
  ASSERT_EQ(set.roots.size(), 1u);
  EXPECT_EQ(set.live_roots, std::vector<std::uint32_t>{orphan});
  EXPECT_EQ(set.roots[0].reason, "called from module top level at :5");
}

// A `pub use` roots the Rust callable that bears the exported name: the alias if there is one,
// otherwise the last part of the path.
TEST(DeadCodeRoots, RustReexports) {
  GraphBuilder b;
  const auto y = b.add("crate::x::Y", "rust");
  const auto m = b.add("crate::a::Alias", "rust");
  const auto glob = b.add("crate::g::b", "rust");
  const auto py = b.add("py.Y", "python");  // only Rust callables
  FileExtraction& ex = b.extraction("rust");
  ex.imports.push_back({"pub-use", "crate::x::Y", "", 1, 0});
  // Matched as `Alias` in `crate::a`. The original name `b` is not used, so `crate::g::b` gains
  // nothing from this import.
  ex.imports.push_back({"pub-use", "crate::a::b", "Alias", 2, 0});
  // A glob names no single item and makes no root. Together with the plain `use` and the Python
  // import below, it shows three imports that reach `crate::g::b` and still leave it unrooted.
  ex.imports.push_back({"pub-use", "crate::g::*", "", 3, 0});
  ex.imports.push_back({"use", "crate::g::b", "", 4, 0});
  b.extraction("python").imports.push_back({"pub-use", "crate::g::b", "", 1, 0});  // not a Rust file
  const RootSet set = collect_roots(b.graph, b.extractions, {}, {});
  EXPECT_EQ(describe(b, set), (std::vector<std::string>{"crate::x::Y rust:reexport", "crate::a::Alias rust:reexport"}));
  EXPECT_EQ(set.roots[0].reason, "re-exported via `pub use` as `Y`");
  EXPECT_EQ(set.roots[1].reason, "re-exported via `pub use` as `Alias`");
  (void)y, (void)m, (void)glob, (void)py;
}

TEST(DeadCodeRoots, EmptyGraph) {
  GraphBuilder b;
  const RootSet set = collect_roots(b.graph, {}, {}, {});
  EXPECT_TRUE(set.roots.empty());
  EXPECT_TRUE(set.live_roots.empty());
  EXPECT_TRUE(set.test_roots.empty());
  // A language gets a key only once it has a root, so readers of this map cannot assume that a key
  // exists.
  EXPECT_TRUE(set.kinds_by_language.empty());
}

}  // namespace
}  // namespace qov
