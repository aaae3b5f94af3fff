// The per-file job and the pass: sources, skipped sites, value references, confidence,
// the super filter, the C++ retry, the unresolved records and their reasons, file order.
#include <gtest/gtest.h>

#include <memory>

#include "cross_file_fixture.hpp"
#include "resolve/cross_file.hpp"
#include "resolve/scopes.hpp"

namespace qov {
namespace {

using namespace xfile_testing;

// "src>dst via confidence @byte" per edge, then "reason count from src @byte [receiver]" per
// record; names instead of ids.
std::string dump(const World& w, const PassEdges& r) {
  std::string out;
  for (const CallEdge& e : r.edges) {
    out += w.name(e.src) + ">" + w.name(e.dst) + " " + std::string(text_of(e.via.kind)) + " " +
           std::string(text_of(e.confidence)) + " @" + std::to_string(e.site_byte) + "; ";
    EXPECT_EQ(e.resolver, "cross-file:imports");
    EXPECT_EQ(e.weight, 1u);
    EXPECT_EQ(e.site_line, e.site_byte / 10 + 1);
  }
  for (const AuditUnresolvedCall& u : r.unresolved) {
    out += std::string(u.reason.text());
    if (UnresolvedReason::carries_count(u.reason.kind)) out += " " + std::to_string(u.reason.count);
    out += " from " + (u.src ? w.name(*u.src) : std::string("-")) + " @" + std::to_string(u.site_byte);
    if (!u.receiver_hint.empty()) out += " [" + u.receiver_hint.str() + "]";
    out += "; ";
    EXPECT_EQ(u.name.empty(), false);
  }
  return out;
}

std::string run(World& w, std::uint32_t cap = 5) {
  w.build();
  return dump(w, build_cross_file_index(w.graph, w.files, cap, false));
}

CallSite ref(std::string name, std::uint32_t byte) { return call(std::move(name), std::string(kValueRefMarker), byte); }

TEST(CrossFileJob, SourcesAndSkippedSites) {
  World w;
  ExtractedCallable outer = fn("m.outer");
  outer.start_byte = 0;
  outer.end_byte = 300;
  ExtractedCallable first = fn("m.first");
  first.start_byte = 100;
  first.end_byte = 200;
  ExtractedCallable twin = fn("m.twin");  // the same span as first: first encloses
  twin.start_byte = 100;
  twin.end_byte = 200;
  w.add("m.py", "python", {outer, first, twin},
        {call("target", "", 150), call("target", std::string(kStringRefMarker), 160), call("target", "", 250),
         call("target", "Thing", 900), call("nowhere", "", 950), call("target", "", 170)},
        {import("from-import", "lib", "target")});
  w.add("lib.py", "python", {fn("lib.target")});
  w.build();
  CallEdge intra;  // the in-file pass resolved the site at 170 to some callable named target
  intra.src = w.id("m.first");
  intra.dst = w.id("lib.target");
  intra.site_byte = 170;
  w.graph.edges.push_back(intra);
  EXPECT_EQ(dump(w, build_cross_file_index(w.graph, w.files, 5, false)),
            "m.first>lib.target direct high @150; m.outer>lib.target direct high @250; "
            "candidates-in-other-files 1 from - @900 [Thing]; ");
}

TEST(CrossFileJob, ValueReferences) {
  World w;
  ExtractedCallable closure = fn("m.cb", Kind::NamedClosure);
  w.add("m.py", "python", {fn("m.user"), fn("m.self_ref")},
        {ref("target", 5), ref("self_ref", 105), ref("cb", 10), ref("linked", 15), ref("twice", 20),
         ref("target", 900), ref("missing", 25)});
  w.add("lib.py", "python", {fn("lib.target"), closure, fn("lib.linked"), fn("a.twice"), fn("b.twice")});
  w.build();
  CallEdge e;
  e.src = w.id("m.user");
  e.dst = w.id("lib.linked");
  e.site_byte = 15;
  e.via.kind = ViaKind::Reference;
  w.graph.edges.push_back(e);  // an earlier pass linked it: the site is skipped
  EXPECT_EQ(dump(w, build_cross_file_index(w.graph, w.files, 5, false)),
            "m.user>lib.target reference medium @5; value-ref-ambiguous 2 from m.user @20; "
            "value-ref-no-enclosing from - @900; ");
}

TEST(CrossFileJob, ConfidenceOfCallEdges) {
  World w;
  w.add("m.py", "python", {fn("m.main")},
        {call("f", "", 5), call("g", "lib", 10), call("h", "", 15), call("two", "obj", 20), call("f", "lib", 25)},
        {import("from-import", "lib", "f"), import("import", "lib")});
  w.add("lib.py", "python", {fn("lib.f"), fn("lib.g"), fn("lib.h"), fn("a.two"), fn("b.two")});
  EXPECT_EQ(run(w),
            "m.main>lib.f direct high @5; "     // an imported name
            "m.main>lib.g direct high @10; "    // through a module alias
            "m.main>lib.h direct medium @15; "  // the one callable of its name
            "m.main>a.two direct medium @20; m.main>b.two direct medium @20; "
            "m.main>lib.f direct high @25; ");
}

TEST(CrossFileJob, CandidatesThatMakeNoEdge) {
  World w;
  w.add("m.py", "python", {fn("m.run"), fn("m.B.go")}, {call("Widget", "", 5), call("go", "obj", 105)});
  w.add("x.py", "python", {method("x.Widget.__init__"), fn("x.A.go")});
  w.add("y.py", "python", {method("y.Widget.__init__")});
  w.build();
  CallEdge e;  // an earlier pass linked the site at 5 to one constructor (under another name)
  e.src = w.id("m.run");
  e.dst = w.id("x.Widget.__init__");
  e.site_byte = 5;
  w.graph.edges.push_back(e);
  // At 105 the source itself is a candidate.
  EXPECT_EQ(dump(w, build_cross_file_index(w.graph, w.files, 5, false)),
            "m.run>y.Widget.__init__ direct medium @5; m.B.go>x.A.go direct medium @105; ");
}

TEST(CrossFileJob, SuperCalls) {
  World w;
  ExtractedCallable init = method("m.C.__init__");
  init.implemented_traits = {"Base"};
  ExtractedCallable save = method("m.C.save");
  save.implemented_traits = {"Base"};
  ExtractedCallable alone = method("m.D.only");
  w.add("m.py", "python", {init, save, alone},
        {call("__init__", "super()", 5), call("save", "super()", 105), call("only", "super()", 205),
         call("save", "super", 900)});
  w.add("base.py", "python", {method("base.Base.__init__"), method("base.Base.save")});
  // __init__: the fan-out fans out to both; D.only: only its own method.
  EXPECT_EQ(run(w),
            "m.C.__init__>base.Base.__init__ direct medium @5; m.C.save>base.Base.save direct medium @105; "
            "super-base-out-of-graph from m.D.only @205 [super()]; super-base-out-of-graph from - @900 [super]; ");
}

TEST(CrossFileJob, ReasonsOfCallsWithoutResult) {
  World w;
  FileExtraction& m = w.add("m.py", "python", {fn("m.main")},
                            {call("save", "obj", 5), call("save", "super()", 10), call("Bare", "", 15),
                             call("helper", "Thing", 20), call("ghost", "obj", 25)});
  (void)m;
  w.add("x.py", "python", {method("x.A.save"), method("x.B.save"), method("x.Bare.m"), fn("x.helper"),
                           fn("y.helper")});
  EXPECT_EQ(run(w, 1),
            "fanout-cap-exceeded 2 from m.main @5 [obj]; "
            // A Python super() call is answered through the bases of the class around it, never
            // by the fan-out: main is in no class.
            "super-base-out-of-graph from m.main @10 [super()]; "
            "class-without-explicit-init from m.main @15; "
            "candidates-in-other-files 2 from m.main @20 [Thing]; ");  // ghost: no record at all
}

TEST(CrossFileJob, CppRetryThroughTheReceiverAsWritten) {
  World w;
  FileExtraction& use = w.add("use.cpp", "cpp", {fn("main")}, {call("draw", "Widget", 5), call("size", "Panel", 10)});
  use.hinted_calls = {{"size", 99, "wrong"}, {"draw", 5, "w"}, {"draw", 5, "second"}, {"size", 10, "Panel"}};
  w.add("w.cpp", "cpp", {method("Shape::draw"), method("Other::paint")});
  // Widget has no draw; as written the receiver is w, which fans out to Shape::draw.
  EXPECT_EQ(run(w), "main>Shape::draw direct medium @5; ");
}

// A call that repeats in a file is answered once for what the fan-out reads of it: its
// receiver, callee, keyword names and macro flag, and on Rust paths the enclosing callable.
// Calls that differ in any one of those are still told apart.
TEST(CrossFileJob, RepeatedCallsDifferingInWhatTheFanOutReads) {
  {
    World w;
    CallSite mode = call("f", "obj", 10);
    mode.tags = {"mode"};
    CallSite other = call("f", "obj", 15);
    other.tags = {"other"};
    CallSite in_macro = call("only", "self", 35);
    in_macro.in_macro = 1;
    ExtractedCallable a = method("x.A.f");
    a.signature = "def f(self, mode)";
    ExtractedCallable b = method("x.B.f");
    b.signature = "def f(self, other)";
    w.add("m.py", "python", {fn("m.main")},
          {call("f", "obj", 5), mode, other, call("f", "obj", 20), mode, call("f", "Thing", 25),
           call("only", "self", 30), in_macro});
    w.add("x.py", "python", {a, b, fn("x.only")});
    EXPECT_EQ(run(w),
              "m.main>x.A.f direct medium @5; m.main>x.B.f direct medium @5; m.main>x.A.f direct medium @10; "
              "m.main>x.B.f direct medium @15; m.main>x.A.f direct medium @20; m.main>x.B.f direct medium @20; "
              "m.main>x.A.f direct medium @10; m.main>x.only direct medium @35; "
              "candidates-in-other-files 2 from m.main @25 [Thing]; candidates-in-other-files 1 from m.main @30 [self]; ");
  }
  {  // The same path from two modules: each looks it up under its own.
    World w;
    w.add("src/lib.rs", "rust", {fn("app::a::run"), fn("app::b::run")},
          {call("go", "inner", 5), call("go", "inner", 105)}, {import("crate-root", "app")});
    w.add("src/inner.rs", "rust", {fn("app::a::inner::go"), fn("app::b::inner::go")}, {},
          {import("crate-root", "app")});
    EXPECT_EQ(run(w), "app::a::run>app::a::inner::go direct medium @5; app::b::run>app::b::inner::go direct medium @105; ");
  }
}

// Small programs of the languages whose extractors are still to come, with facts shaped as
// those extractors report them: the exact edges each import form leads to.
TEST(CrossFileJob, CallsAcrossFilesPerLanguage) {
  {  // Go: a package-qualified call through the import path's last segment.
    World w;
    w.add("cmd/main.go", "go", {fn("main.main")}, {call("Do", "util", 5), call("Missing", "util", 10)},
          {import("package-root", "main"), import("import", "example.com/app/util")});
    w.add("util/util.go", "go", {fn("util.Do"), fn("util.other")}, {}, {import("package-root", "util")});
    EXPECT_EQ(run(w), "main.main>util.Do direct high @5; ");
  }
  {  // JavaScript: top-level functions are qualified by their name alone; an ES named
     // import, and a module bound by require (an "import" with the bound name as alias).
    World w;
    w.add("app.js", "javascript", {fn("main")}, {call("helper", "", 5), call("parse", "lib", 10)},
          {import("from-import", "./util", "helper"), import("import", "./lib", "lib")});
    w.add("util.js", "javascript", {fn("helper")});
    w.add("lib.js", "javascript", {fn("parse")});
    EXPECT_EQ(run(w), "main>helper direct high @5; main>parse direct high @10; ");
  }
  {  // TypeScript: an aliased named import; a class's method through its imported class (the
     // class and its one method decide it).
    World w;
    w.add("app.ts", "typescript", {fn("main")}, {call("fmt", "", 5), call("load", "Store", 10)},
          {import("from-import", "./text", "format as fmt, Store")});
    w.add("text.ts", "typescript", {fn("format"), method("Store.load")});
    EXPECT_EQ(run(w), "main>format direct high @5; main>Store.load direct high @10; ");
  }
  {  // Java: a static method inherited from a base class declared in another file (every
     // method carries the bases of its class); the class named decides it.
    World w;
    w.add("app/Main.java", "java", {method("com.acme.app.Main.run")}, {call("describe", "Circle", 5)},
          {import("import", "com.acme.shapes.Circle", "Circle")});
    ExtractedCallable radius = method("com.acme.shapes.Circle.radius");
    radius.implemented_traits = {"Shape"};
    w.add("shapes/Circle.java", "java", {radius});
    w.add("shapes/Shape.java", "java", {method("com.acme.shapes.Shape.describe")});
    EXPECT_EQ(run(w), "com.acme.app.Main.run>com.acme.shapes.Shape.describe direct high @5; ");
  }
  {  // Rust: a pub use re-export at the crate root, crate:: and super:: paths.
    World w;
    w.add("src/lib.rs", "rust", {}, {},
          {import("crate-root", "app"), import("pub-use", "crate::net::util::ping")});
    w.add("src/main.rs", "rust", {fn("app::main")}, {call("ping", "", 5), call("connect", "crate::net", 10)},
          {import("crate-root", "app"), import("use", "crate::ping")});
    w.add("src/net/client.rs", "rust", {fn("app::net::client::run")}, {call("ping", "super::util", 5)},
          {import("crate-root", "app")});
    w.add("src/net/util.rs", "rust", {fn("app::net::util::ping"), fn("app::net::connect")});
    EXPECT_EQ(run(w),
              "app::main>app::net::util::ping direct high @5; app::main>app::net::connect direct medium @10; "
              "app::net::client::run>app::net::util::ping direct medium @5; ");
  }
}

TEST(CrossFileJob, PassOverNoFilesAndFileOrder) {
  World empty;
  empty.build();
  const PassEdges none = build_cross_file_index(empty.graph, empty.files, 5, true);
  EXPECT_TRUE(none.edges.empty());
  EXPECT_TRUE(none.unresolved.empty());

  World w;
  for (int i = 0; i < 40; ++i) {
    const std::string n = std::to_string(i);
    w.add("f" + n + ".py", "python", {fn("f" + n + ".main")}, {call("t" + n, "", 5), call("u", "", 10)},
          {import("from-import", "lib", "t" + n)});
  }
  w.add("lib.py", "python", {fn("lib.t3"), fn("lib.t17"), fn("a.u"), fn("b.u"), fn("c.u"), fn("d.u")});
  w.build();
  const PassEdges r = build_cross_file_index(w.graph, w.files, 5, true);
  ASSERT_EQ(r.edges.size(), 2u);
  EXPECT_EQ(w.name(r.edges[0].src), "f3.main");
  EXPECT_EQ(w.name(r.edges[1].src), "f17.main");
  ASSERT_EQ(r.unresolved.size(), 40u);  // u: four candidates, more than B5 takes
  for (std::size_t i = 0; i < r.unresolved.size(); ++i) EXPECT_EQ(r.unresolved[i].file, FileId{100 + i});
}

TEST(CrossFileJob, EnclosingCallablesOfSitesInAndOutOfSourceOrder) {
  // Each site's edge leaves from the callable that encloses it, whether the sites come in
  // source order, fall back part way (the rest then found apart), or interleave string
  // references, which are skipped and do not count as a fall. A site outside every callable
  // is recorded as such: the dead-code roots read it.
  const auto span = [](std::string q, std::uint32_t start, std::uint32_t end) {
    ExtractedCallable c = fn(std::move(q));
    c.start_byte = start;
    c.end_byte = end;
    return c;
  };
  const std::vector<ExtractedCallable> callables = {span("m.outer", 0, 300), span("m.first", 100, 200),
                                                    span("m.inner", 120, 140), span("m.late", 400, 500)};
  const std::string ref(kStringRefMarker);
  const std::vector<std::vector<std::pair<std::uint32_t, bool>>> orders = {
      {{50, false}, {130, false}, {150, false}, {250, false}, {310, false}, {450, false}},
      {{50, false}, {130, false}, {20, true}, {150, false}, {450, false}, {130, false}, {125, false}, {10, false},
       {310, false}, {199, false}},
      {{450, false}, {50, false}, {130, false}, {150, false}},
      {{130, true}, {130, false}, {120, false}, {140, false}, {139, false}, {0, true}, {0, false}}};
  for (const auto& order : orders) {
    World w;
    std::vector<CallSite> sites;
    std::string want;
    std::string outside;
    for (const auto& [byte, is_ref] : order) {
      sites.push_back(call("target", is_ref ? ref : "", byte));
      if (is_ref) continue;
      if (const auto at = enclosing_callable(callables, byte)) {
        want += callables[*at].qualified_name + ">lib.target direct high @" + std::to_string(byte) + "; ";
      } else {
        outside += "no-enclosing-callable from - @" + std::to_string(byte) + "; ";
      }
    }
    w.add("m.py", "python", callables, sites, {import("from-import", "lib", "target")});
    w.add("lib.py", "python", {fn("lib.target")});
    EXPECT_EQ(run(w), want + outside);
  }
}

TEST(CrossFileJob, KeysJoinedWithDoubleColonsAcrossLanguages) {
  // A C file reaches a C++ name through "::" (the C-family languages share their names); a
  // Python file has no such names, and a Rust re-export key holds "::" though no Rust name does.
  World w;
  w.add("main.c", "c", {fn("main")}, {call("f", "ns", 5), call("g", "ns", 15)});
  w.add("lib.cpp", "cpp", {fn("ns::f")});
  w.add("use.py", "python", {fn("use.run")}, {call("f", "ns", 5)});
  w.add("ns.py", "python", {fn("ns.f")});
  w.add("src/lib.rs", "rust", {fn("run"), fn("target")}, {call("helper", "app", 5)},
        {import("crate-root", "app"), import("pub-use", "target", "helper")});
  EXPECT_EQ(run(w), "main>ns::f direct medium @5; use.run>ns.f direct medium @5; run>target direct medium @5; ");
}

TEST(CrossFileJob, PassWritesEveryFilesResultsInFileOrder) {
  // Files of different sizes (the pass starts the largest first): its lists are each file's
  // own results, one file after another in file order.
  World w;
  const std::vector<int> sizes = {1, 6, 0, 3, 9, 2};
  for (std::size_t f = 0; f < sizes.size(); ++f) {
    const std::string n = std::to_string(f);
    std::vector<CallSite> sites;
    for (int k = 0; k < sizes[f]; ++k) {
      // Edges, ambiguous value references and unresolved calls with receivers, mixed.
      const auto byte = static_cast<std::uint32_t>(10 * k + 5);
      if (k % 3 == 0) sites.push_back(call("t" + n, "", byte));
      if (k % 3 == 1) sites.push_back(ref("twice", byte));
      if (k % 3 == 2) sites.push_back(call("u", "obj" + n, byte));
    }
    w.add("f" + n + ".py", "python", {fn("f" + n + ".main")}, sites, {import("from-import", "lib", "t" + n)});
  }
  std::vector<ExtractedCallable> lib = {fn("a.twice"), fn("b.twice")};
  for (std::size_t f = 0; f < sizes.size(); ++f) lib.push_back(fn("lib.t" + std::to_string(f)));
  for (const char* owner : {"a", "b", "c", "d", "e", "f"}) lib.push_back(fn(std::string(owner) + ".u"));
  w.add("lib.py", "python", lib);
  w.build();
  const PassEdges pass = build_cross_file_index(w.graph, w.files, 5, false);
  const CrossFileIndex index = new_cross_file_index(w.graph, w.files, 5, false);
  PassEdges each;
  for (const FileExtraction& file : w.files) {
    PassEdges one = xfile_resolve_file(index, file);
    each.edges.insert(each.edges.end(), one.edges.begin(), one.edges.end());
    each.unresolved.insert(each.unresolved.end(), one.unresolved.begin(), one.unresolved.end());
  }
  EXPECT_EQ(pass.edges.size(), 8u);
  EXPECT_EQ(pass.unresolved.size(), 13u);
  EXPECT_EQ(pass.edges, each.edges);
  EXPECT_EQ(pass.unresolved, each.unresolved);
  EXPECT_EQ(dump(w, pass), dump(w, each));
  EXPECT_EQ(w.name(pass.edges.front().src), "f0.main");
  EXPECT_EQ(w.name(pass.edges.back().src), "f5.main");

  // Appended to a list that holds edges already (the graph's own), the same edges follow
  // them and none are returned; under dynamic dispatch they are returned and the list is
  // left alone.
  CallEdge held;
  held.src = CallableId{7};
  held.resolver = "held";
  for (const bool dynamic : {false, true}) {
    std::vector<CallEdge> into(3, held);
    const PassEdges rest = resolve_cross_file(
        std::make_unique<CrossFileIndex>(new_cross_file_index(w.graph, w.files, 5, dynamic)), w.graph, w.files,
        &into);
    EXPECT_EQ(rest.unresolved, pass.unresolved);
    std::vector<CallEdge> want(3, held);
    if (dynamic) {
      EXPECT_EQ(rest.edges, build_cross_file_index(w.graph, w.files, 5, true).edges);
    } else {
      EXPECT_TRUE(rest.edges.empty());
      want.insert(want.end(), pass.edges.begin(), pass.edges.end());
    }
    EXPECT_EQ(into, want) << dynamic;
  }

  // Once the run is asked to stop, no file's job begins: nothing is found.
  const std::atomic<bool> stop{true};
  const PassEdges stopped = resolve_cross_file(
      std::make_unique<CrossFileIndex>(new_cross_file_index(w.graph, w.files, 5, false)), w.graph, w.files, nullptr,
      &stop);
  EXPECT_TRUE(stopped.edges.empty());
  EXPECT_TRUE(stopped.unresolved.empty());
}

}  // namespace
}  // namespace qov
