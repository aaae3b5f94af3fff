// The candidate fan-out: each strategy of the chain, the cap and its give-up count, and the
// filters (abstract methods, keyword arguments, traits in macro tokens, Rust visibility).
#include <gtest/gtest.h>

#include <memory>

#include "cross_file_fixture.hpp"
#include "resolve/cross_file_index.hpp"
#include "resolve/fanout.hpp"
#include "resolve/import_table.hpp"

namespace qov {
namespace {

using namespace xfile_testing;

// The fan-out as file `file` of the world sees it.
class Probe {
 public:
  Probe(World& w, std::size_t file, std::uint32_t cap = 5)
      : w_(w),
        index_(new_cross_file_index(w.graph, w.files, cap, false)),
        table_(build_import_table(w.files[file], index_)),
        globs_(table_, index_, w.files[file].language),
        ctx_{index_, table_, globs_, w.files[file].language, resolve_rules_for(w.files[file].language),
             w.files[file].file} {}

  FanoutOutcome outcome(CallSite site, std::optional<std::string_view> enclosing = std::nullopt) const {
    return xfile_fanout_reference(ctx_, site, enclosing);
  }
  // The targets' names, "-" for none, and " cap=N" / " no-init" for the reports.
  std::string operator()(std::string callee, std::string receiver = "",
                         std::optional<std::string_view> enclosing = std::nullopt, bool in_macro = false,
                         std::vector<std::string> keywords = {}) const {
    CallSite site = call(std::move(callee), std::move(receiver), 5);
    site.in_macro = in_macro ? 1 : 0;
    site.tags = std::move(keywords);
    const FanoutOutcome o = outcome(site, enclosing);
    std::string out = w_.names(o.targets);
    if (o.candidate_count != 0) out += " cap=" + std::to_string(o.candidate_count);
    if (o.class_without_init) out += " no-init";
    return out;
  }

 private:
  World& w_;
  CrossFileIndex index_;
  ImportTable table_;
  GlobCallables globs_;
  FanoutContext ctx_;
};

std::vector<ExtractedCallable> saves(int n) {
  std::vector<ExtractedCallable> out;
  for (int i = 0; i < n; ++i) out.push_back(method("m" + std::to_string(i) + ".C" + std::to_string(i) + ".save"));
  return out;
}

TEST(Fanout, TheCapOnSameNamedCandidates) {
  for (int n : {3, 5, 6}) {
    World w;
    w.add("use.py", "python");
    w.add("defs.py", "python", saves(n));
    w.build();
    const std::string got = Probe(w, 0)("save", "obj");
    if (n == 3) {
      EXPECT_EQ(got, "m0.C0.save m1.C1.save m2.C2.save");
      EXPECT_EQ(Probe(w, 0, 0)("save", "obj"), "- cap=3");
    }
    if (n == 5) {
      EXPECT_EQ(got.find("m4.C4.save"), got.size() - 10) << got;
    }
    if (n == 6) {
      EXPECT_EQ(got, "- cap=6");
    }
  }
}

TEST(Fanout, ReceiversThatNeverFanOut) {
  World w;
  w.add("use.py", "python");
  w.add("defs.py", "python", {method("m.A.act"), method("m.B.act"), method("m.Config.fetch"), fn("m.only")});
  w.build();
  const Probe probe(w, 0);
  for (std::string_view self : {"self", "cls", "Self"}) {
    EXPECT_EQ(probe("act", std::string(self)), "-") << self;
    EXPECT_EQ(probe("only", std::string(self), std::nullopt, true), "m.only") << self;  // macro tokens: the one
    EXPECT_EQ(probe("act", std::string(self), std::nullopt, true), "-") << self;        // two of the name
  }
  EXPECT_EQ(probe("act", "this"), "m.A.act m.B.act");  // not a self receiver here
  EXPECT_EQ(probe("fetch", "Config"), "m.Config.fetch");
  EXPECT_EQ(probe("act", "Config"), "-");              // a type receiver never fans out
  EXPECT_EQ(probe("fetch", "_Config"), "-");            // type-like in Python, and no type _Config
  EXPECT_EQ(probe("act", "9lives"), "-");
  EXPECT_EQ(probe("act", "_x"), "-");
  EXPECT_EQ(probe("act", "ärger"), "m.A.act m.B.act");  // Unicode lower case fans out
  EXPECT_EQ(probe("act", "Ärger"), "-");
}

TEST(Fanout, AbstractMethodsKeywordsAndStandardNames) {
  World w;
  w.add("use.py", "python");
  ExtractedCallable abstract = method("m.Base.area");
  abstract.attributes = {"@abstractmethod"};
  ExtractedCallable mode = method("m.A.f");
  mode.signature = "def f(self, a, mode=None)";
  ExtractedCallable plain = method("m.B.f");
  plain.signature = "def f(self, a, b)";
  ExtractedCallable catch_all = method("m.C.g");
  catch_all.signature = "def g(self, a, **kw)";
  ExtractedCallable strict = method("m.D.g");
  strict.signature = "def g(self, a, b: Dict[str, int] = {'x': (1, 2)})";
  ExtractedCallable a1 = method("m.E.h");
  a1.attributes = {"abstractmethod"};
  ExtractedCallable a2 = method("m.F.h");
  a2.attributes = {"abstractmethod"};
  w.add("defs.py", "python", {abstract, method("m.Sq.area"), mode, plain, catch_all, strict, a1, a2, method("m.G.len")});
  w.build();
  const Probe probe(w, 0);
  EXPECT_EQ(probe("area", "shape"), "m.Sq.area");
  EXPECT_EQ(probe("h", "shape"), "m.E.h m.F.h");  // only abstract ones: all stay
  EXPECT_EQ(probe("f", "obj", std::nullopt, false, {"mode"}), "m.A.f");
  EXPECT_EQ(probe("g", "obj", std::nullopt, false, {"mode"}), "m.C.g");
  EXPECT_EQ(probe("g", "obj", std::nullopt, false, {"b"}), "m.C.g m.D.g");
  EXPECT_EQ(probe("f", "obj", std::nullopt, false, {"zzz"}), "m.A.f m.B.f");  // none accepts: all stay
  EXPECT_EQ(probe("len", "obj"), "-");  // a standard-library name never fans out
}

TEST(Fanout, KeywordParameterLists) {
  const std::vector<std::string> mode = {"mode"};
  EXPECT_TRUE(accepts_keywords("def f(a, mode)", mode));
  EXPECT_FALSE(accepts_keywords("def f(a, b)", mode));
  EXPECT_TRUE(accepts_keywords("def f(a, **kw)", mode));
  EXPECT_TRUE(accepts_keywords("def f(*, mode: int = 1)", mode));
  EXPECT_TRUE(accepts_keywords("def f(*args, mode)", mode));
  EXPECT_FALSE(accepts_keywords("def f(a, b=g(mode, 1))", mode));  // nested brackets hold no names
  EXPECT_TRUE(accepts_keywords("def f()", mode));                   // no names at all
  EXPECT_TRUE(accepts_keywords("prop", mode));                      // no parameter list
  EXPECT_TRUE(accepts_keywords("def f(a, b)", {}));
  const std::vector<std::string> mode_b = {"mode", "b"};
  EXPECT_FALSE(accepts_keywords("def f(a, mode) -> g(b)", mode_b));  // the list ends at its ")"
  EXPECT_TRUE(accepts_keywords("def f(a, mode", mode));                      // unclosed: to the end
  // Every keyword must be named, however many the call passes (past 64 they are listed).
  for (std::size_t n : {2u, 63u, 64u, 65u, 90u}) {
    std::vector<std::string> keywords;
    std::string params;
    for (std::size_t i = 0; i < n; ++i) {
      keywords.push_back("k" + std::to_string(i));
      params += (i == 0 ? "" : ", ") + keywords.back();
    }
    keywords.push_back("k0");  // a keyword repeated counts once
    EXPECT_TRUE(accepts_keywords("def f(" + params + ")", keywords)) << n;
    EXPECT_FALSE(accepts_keywords("def f(" + params.substr(params.find(',') + 2) + ")", keywords)) << n;  // no k0
    EXPECT_FALSE(accepts_keywords("def f(" + params.substr(0, params.rfind(',')) + ")", keywords)) << n;  // no last
  }
}

TEST(Fanout, CallsInsideMacroTokensNarrowByTraits) {
  World w;
  w.add("use.rs", "rust");
  w.add("a.rs", "rust", {fn("app::<Disk as Store>::load"), fn("app::Store::load")});
  w.add("b.rs", "rust", {fn("app::X::save"), fn("app::Y::save"), fn("app::Z::one")});
  w.build();
  const Probe probe(w, 0);
  EXPECT_EQ(probe("load", "cfg", std::nullopt, true), "app::<Disk as Store>::load");
  EXPECT_EQ(probe("save", "cfg", std::nullopt, true), "- cap=2");
  EXPECT_EQ(probe("one", "cfg", std::nullopt, true), "app::Z::one");
  EXPECT_EQ(probe("save", "cfg"), "app::X::save app::Y::save");
}

TEST(Fanout, DescriptorsResolveByNameToAFew) {
  World w;
  w.add("use.proto", "proto");
  w.add("a.proto", "proto", {fn("S.Get"), fn("T.Get"), fn("U.Get"), fn("V.Get"), fn("S.Put"), fn("T.Put"),
                             fn("U.Put"), fn("V.Put"), fn("W.Put")});
  w.build();
  const Probe probe(w, 0);
  EXPECT_EQ(probe("Get"), "S.Get T.Get U.Get V.Get");
  EXPECT_EQ(probe("Put", "anything"), "-");  // five: none, and no count
}

TEST(Fanout, BareCallsReachWhatWholeModuleImportsDefine) {
  World w;
  w.add("use.pl", "perl", {}, {}, {import("use", "whole")});
  w.add("whole/w.pl", "perl", {fn("w2"), fn("other.w2"), fn("z1")});
  w.add("z.pl", "perl", {fn("z.z1")});
  w.build();
  const Probe probe(w, 0);
  // B4: whole/w.pl's callables are in reach through the whole-module import "whole".
  EXPECT_EQ(probe("w2"), "w2 other.w2");
  EXPECT_EQ(probe("z1"), "z1");  // z.pl does not match "whole"
}

TEST(Fanout, BareCallsThroughImports) {
  World w;
  w.add("use.py", "python", {}, {},
        {import("from-import", "a", "f, g, h as k"), import("import", "pkg.mod", "pm"), import("use", "whole")});
  w.add("a.py", "python", {fn("a.f"), fn("a.g"), fn("b.g")});
  w.add("pkg/mod.py", "python", {fn("pkg.mod"), fn("pm")});
  w.add("whole/w.py", "python", {fn("whole.w"), fn("whole::x"), fn("w2"), fn("other.w2"), fn("z1"), fn("z2")});
  w.add("z.py", "python", {fn("z.z1")});
  w.add("u.py", "python", {fn("u1.uniq"), fn("u2.uniq"), fn("u3.uniq"), fn("v1.four"), fn("v2.four"),
                           fn("v3.four"), fn("v4.four"), fn("u.len")});
  w.build();
  const Probe probe(w, 0);
  EXPECT_EQ(probe("f"), "a.f");       // B1
  EXPECT_EQ(probe("pm"), "pkg.mod");  // B2: the module, before a callable of the alias's name
  EXPECT_EQ(probe("w"), "whole.w");   // B3 with "."
  EXPECT_EQ(probe("x"), "whole::x");  // and with "::"
  // Python's imports bind the module's name alone: no B4, so a name few callables bear is any
  // of them (B5), whatever file matches the import (the same in Perl holds B4's).
  EXPECT_EQ(probe("w2"), "w2 other.w2");
  EXPECT_EQ(probe("z1"), "z1 z.z1");
  EXPECT_EQ(probe("uniq"), "u1.uniq u2.uniq u3.uniq");          // B5: three at most
  EXPECT_EQ(probe("four"), "-");
  EXPECT_EQ(probe("len"), "-");                                 // standard names are left alone
  EXPECT_EQ(probe("k"), "-");                                   // a.h does not exist, and k names nothing

  World bare;  // a file without imports never takes the unique-name step
  bare.add("use.py", "python");
  bare.add("u.py", "python", {fn("u.uniq")});
  bare.build();
  EXPECT_EQ(Probe(bare, 0)("uniq"), "-");
}

TEST(Fanout, ImportedNamesWithSeveralTargets) {
  World w;
  // A language of the general rules (Python's plugin leaves no module relative).
  w.add("use.lua", "lua", {}, {}, {import("from-import", "./sub", "f")});
  w.add("sub.lua", "lua", {fn("./sub.f"), fn("f")});
  w.build();
  EXPECT_EQ(Probe(w, 0)("f"), "./sub.f f");  // every target found, no cap
}

TEST(Fanout, ConstructorsAndCallableVariables) {
  World w;
  FileExtraction& use = w.add("use.py", "python");
  use.type_bindings = {{"handler", "Runner", 0}, {"other", "Child", 0}};
  FileExtraction& defs = w.add("defs.py", "python",
                               {method("m.Base.__init__"), method("m.Bare.method"), method("m.Runner.__call__"),
                                method("m.Own.__init__"), method("m.Parent.__call__")});
  defs.class_bases = {{"m.Widget", {"Base"}, 1}, {"m.Child", {"Parent"}, 1}};
  w.build();
  const Probe probe(w, 0);
  EXPECT_EQ(probe("Widget"), "m.Base.__init__");  // through its base
  EXPECT_EQ(probe("Own"), "m.Own.__init__");
  EXPECT_EQ(probe("Bare"), "- no-init");          // a class with methods and no constructor
  EXPECT_EQ(probe("Unknown"), "-");
  EXPECT_EQ(probe("handler"), "m.Runner.__call__");
  EXPECT_EQ(probe("other"), "m.Parent.__call__");
}

TEST(Fanout, QualifiedCallsThroughAliasesAndPaths) {
  World w;
  w.add("use.py", "python", {}, {},
        {import("import", "pkg.util", "u"), import("from-import", "pkg", "tools"), import("import", "os.path")});
  w.add("pkg/util.py", "python", {fn("pkg.util.f"), fn("pkg.util.Inner.g")});
  w.add("pkg/tools.py", "python", {fn("pkg.tools.h"), fn("pkg.tools.Sub.k")});
  w.add("x.py", "python", {fn("direct.path.m"), fn("os.path.join")});
  w.build();
  const Probe probe(w, 0);
  EXPECT_EQ(probe("f", "u"), "pkg.util.f");              // Q1: alias + rest + callee
  EXPECT_EQ(probe("g", "u.Inner"), "pkg.util.Inner.g");
  EXPECT_EQ(probe("m", "direct.path"), "direct.path.m");  // Q2
  EXPECT_EQ(probe("h", "tools"), "pkg.tools.h");          // Q4: an imported name at the head
  EXPECT_EQ(probe("k", "tools.Sub"), "pkg.tools.Sub.k");
  EXPECT_EQ(probe("join", "os.path"), "os.path.join");
}

TEST(Fanout, CppOverloadsVoidAQualifiedHit) {
  World w;
  w.add("use.cpp", "cpp");
  w.add("shape.cpp", "cpp",
        {method("Shape::area"), method("Shape::area"), method("Box::size"), method("ns::Shape::perimeter"),
         method("X::perimeter")});
  w.build();
  const Probe probe(w, 0);
  EXPECT_EQ(probe("area", "Shape"), "Shape::area Shape::area");  // both overloads, from the owner step
  EXPECT_EQ(probe("size", "Box"), "Box::size");
  // ns::Shape begins with a lower-case letter: not type-like outside Rust, so it fans out.
  EXPECT_EQ(probe("perimeter", "ns::Shapes"), "ns::Shape::perimeter X::perimeter");
}

TEST(Fanout, RustPaths) {
  World w;
  w.add("main.rs", "rust", {fn("app::net::client::run")}, {},
        {import("crate-root", "app"), import("use", "serde::Json"), import("use", "crate::net::Conn")});
  w.add("net.rs", "rust",
        {fn("app::net::helpers::go"), fn("app::net::client::util::ping"), fn("app::top"),
         fn("app::net::Conn::open"), fn("serde_impl::<Json as Ser>::dump")});
  ExtractedCallable secret = fn("app::other::secret");
  secret.vis = Visibility::Private;
  w.add("other.rs", "rust", {secret, fn("app::x::secret")});
  w.build();
  const Probe probe(w, 0);
  const std::string_view from = "app::net::client::run";
  EXPECT_EQ(probe("go", "helpers", from), "app::net::helpers::go");  // Q3: under an enclosing module
  EXPECT_EQ(probe("ping", "self::util", from), "app::net::client::util::ping");  // Q5
  // "crate" alone has no "::", so no anchor applies: a lower-case receiver fans out by name.
  EXPECT_EQ(probe("top", "crate", from), "app::top");
  EXPECT_EQ(probe("go", "super::helpers", from), "app::net::helpers::go");
  EXPECT_EQ(probe("open", "Conn", from), "app::net::Conn::open");  // an imported type
  // serde is external: only the self type is consulted, then nothing else.
  EXPECT_EQ(probe("dump", "serde::Json", from), "-");
  EXPECT_EQ(probe("secret", "obj", from), "app::x::secret");  // the private one of another module drops
}

}  // namespace
}  // namespace qov
