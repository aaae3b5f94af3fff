// The foreign-function-interface linker over hand-made extraction records: assembly and C
// symbols, Kivy rule calls scored against Python classes, and export markers.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "linker_fixture.hpp"
#include "resolve/ffi_linker.hpp"

namespace qov {
namespace {

using linker_testing::Fn;
using linker_testing::Program;
using linker_testing::XKind;
using V = std::vector<std::string>;

// A pass result as readable text, so a failing comparison shows names instead of numeric ids.
struct Outcome {
  V edges;
  V unresolved;
};

// Runs the linker and renders its result. An edge reads as source, target, kind, confidence, site
// byte and line; these fixtures put a new line every 10 bytes, so byte 210 is L22. The default cap
// of 5 is the most targets one site may have. The program is taken as const, so one program can be
// run again with another cap.
Outcome run(const Program& p, std::uint32_t cap = 5) {
  const PassEdges found = link_ffi(p.graph, p.files, cap);
  Outcome out{p.texts(found.edges), {}};
  for (const auto& u : found.unresolved) out.unresolved.push_back(p.text(u));
  return out;
}

TEST(FfiLinker, AssemblyAndCSymbolsStripUnderscoresOnTheCallingSideOnly) {
  Program p;
  const FileId s = p.file("boot.s", "asm");
  const FileId c = p.file("lib.c", "c");
  // Without given ends, each callable takes the next 100 bytes of its own file. The call bytes
  // below choose their caller that way: 10 lies in _start, 210 in main.
  const CallableId start = p.add(s, {.qualified = "_start"});      // [0, 100)
  p.add(s, {.qualified = "start"});                                 // [100, 200)
  p.add(s, {.qualified = "_fast_copy"});                            // [200, 300)
  p.add(c, {.qualified = "memcpy"});                                // [0, 100)
  p.add(c, {.qualified = "strlen"});                                // [100, 200)
  const CallableId main = p.add(c, {.qualified = "main"});          // [200, 300)
  p.add(c, {.qualified = "bzero"});                                 // [300, 400)
  p.add(p.file("x.cpp", "cpp"), {.qualified = "ns::strlen"});
  p.add(p.file("x.go", "go"), {.qualified = "memcpy"});            // not C-family: never a target
  p.call(s, "_memcpy", 10);   // reaches memcpy through the stripped name
  p.call(s, "strlen", 20);    // found twice per candidate, still one edge each
  p.call(s, "memcpy", 500);   // outside every label: nothing
  p.call(s, "__bzero", 30);   // only the stripped name is a C function's
  p.call(c, "_start", 210);   // the labels _start and start
  p.call(c, "fast_copy", 220);  // the label is _fast_copy: underscores are not added
  // A C-family call whose name is no label at all, so it must leave neither an edge nor an
  // unresolved record.
  p.call(p.files[2].file, "nothing", 0);
  p.edge(main, start, 210);   // already linked at this site: not again
  const Outcome o = run(p);
  // The vectors are compared whole, so the order counts as well: calls from assembly come before
  // calls into it. The edge from main to _start is missing because the graph already had it at
  // byte 210.
  EXPECT_EQ(o.edges, (V{
      "_start -> memcpy asm-c medium @10 L2",
      "_start -> strlen asm-c medium @20 L3",
      "_start -> ns::strlen asm-c medium @20 L3",
      "_start -> bzero asm-c medium @30 L4",
      "main -> start c-asm medium @210 L22",
  }));
  EXPECT_TRUE(o.unresolved.empty());
}

TEST(FfiLinker, CCallsReachAssemblyLabelsOfAFileWithoutCalls) {
  Program p;
  const FileId s = p.file("boot.s", "asm");
  const FileId c = p.file("lib.c", "c");
  // The label has to be known even though its file contributes no calls, or the call from C would
  // find nothing.
  p.add(s, {.qualified = "start"});  // a label; the assembly file calls nothing
  p.add(c, {.qualified = "main"});
  p.call(c, "start", 10);
  EXPECT_EQ(run(p).edges, (V{"main -> start c-asm medium @10 L2"}));
}

// A symbol defined once per port of a program: a call beyond the fan-out cap reaches the
// definitions nearest its own file, and none when those are still too many.
TEST(FfiLinker, AssemblyAndCSymbolsPastTheCapReachTheNearestDefinitions) {
  // Six ports against the default cap of 5, so nop and memset each have one definition too many
  // and nearness has to decide.
  Program p;
  const char* ports[] = {"alpha", "arm", "mips", "sparc", "x86", "riscv"};
  for (const char* port : ports) {
    const FileId s = p.file(std::string("arch/") + port + "/lib/nop.S", "asm");
    p.add(s, {.qualified = "nop"});
    // None of the memset files under lib/ shares a leading directory with arch/, so no definition
    // is nearer than another and these calls give no edge under the default cap.
    p.call(s, "memset", 10);
  }
  const FileId sparc_c = p.file("arch/sparc/kernel/pcic.c", "c");
  p.add(sparc_c, {.qualified = "pcic_read"});
  // This caller shares arch/sparc with one of the six nop labels, which is thereby the nearest and
  // the only one linked.
  p.call(sparc_c, "nop", 10);
  const FileId drivers_c = p.file("drivers/pci/probe.c", "c");
  p.add(drivers_c, {.qualified = "probe"});
  p.call(drivers_c, "nop", 10);  // six ports, none nearer than another: no edge
  for (const char* port : ports) p.add(p.file(std::string("lib/") + port + "/memset.c", "c"), {.qualified = "memset"});
  const Outcome o = run(p);
  EXPECT_EQ(o.edges, (V{"pcic_read -> nop c-asm medium @10 L2"}));
  // Under a cap the six fit, every definition is linked as before.
  EXPECT_EQ(run(p, 6).edges.size(), 6 * 6 + 6 + 6);
}

// A C call the cross-file pass already linked to C functions of its name (a call through an
// operations table, `ops->reset()`): the assembly labels of the name join those only as far
// as the cap allows, the nearest first.
TEST(FfiLinker, AssemblyLabelsJoinACallsCFunctionsWithinTheCap) {
  struct Case {
    const char* title;
    const char* caller;  // the calling file
    // These functions already use up part of the cap, so only the rest is left for labels.
    int c_targets;       // C functions the site already reaches
    std::uint32_t cap;
    V edges;
  };
  // With two labels the rows work out as follows: 5 + 2 = 7 is over 5 and neither label is nearer,
  // so none joins; 3 + 2 = 5 just fits; 4 + 2 = 6 is over, but the nearer label alone makes 5; and
  // 7 fits a cap of 7. The edge texts repeat because both labels are called reset.
  const std::vector<Case> cases = {
      {"five C functions and two labels, neither nearer: the labels stay out", "sound/ac97/bus.c", 5, 5, {}},
      {"three C functions and two labels fit the cap", "sound/ac97/bus.c", 3, 5,
       {"bus_reset -> reset c-asm medium @10 L2", "bus_reset -> reset c-asm medium @10 L2"}},
      {"four C functions: only the label of the caller's own port joins", "arch/arm64/kvm/reset.c", 4, 5,
       {"bus_reset -> reset c-asm medium @10 L2"}},
      {"a larger cap takes all seven", "sound/ac97/bus.c", 5, 7,
       {"bus_reset -> reset c-asm medium @10 L2", "bus_reset -> reset c-asm medium @10 L2"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    Program p;
    const FileId caller = p.file(c.caller, "c");
    const CallableId src = p.add(caller, {.qualified = "bus_reset"});
    p.call(caller, "reset", 10, "ac97_ctrl->ops");
    for (int i = 0; i < c.c_targets; ++i) {
      // Each edge is placed at byte 10, the byte of the call itself, since it stands for what an
      // earlier pass linked at this very site.
      p.edge(src, p.add(p.file("drivers/d" + std::to_string(i) + "/reset.c", "c"), {.qualified = "reset"}), 10);
    }
    const CallableId arm = p.add(p.file("arch/arm64/kvm/hyp/hyp-init.S", "asm"), {.qualified = "reset"});
    p.add(p.file("arch/xtensa/boot/bootstrap.S", "asm"), {.qualified = "reset"});
    const PassEdges found = link_ffi(p.graph, p.files, c.cap);
    EXPECT_EQ(p.texts(found.edges), c.edges);
    // Both labels print alike, so where a single edge is expected its target id has to show that
    // the arm64 label was the one chosen.
    if (c.edges.size() == 1) {
      EXPECT_EQ(found.edges[0].dst, arm);
    }
  }
}

// One Kivy rule file with one rule callable ("kv.rule", bytes [0, 100)) and one call in
// it, over Python classes the case sets up.
struct KivyCase {
  const char* title;
  // Adds the Python side after the rule exists. The rule file is p.files[0] and the Python file
  // p.files[1], which some cases use to set class-attribute facts directly.
  std::function<void(Program&, FileId py)> python;
  const char* callee;
  const char* receiver;
  // What the rule hands the linker as the class in force: the name of the rule's class, or one of
  // the fixed texts "App" and "app.root".
  const char* context;
  V edges;
  V unresolved;
  // The default lies inside the rule's 100 bytes.
  std::uint32_t site = 10;  // outside the rule: 500
};

TEST(FfiLinker, KivyCallsReachThePythonMethodTheirReceiverStandsFor) {
  // Makes cls an App class by giving it a build method whose bases hold "App". Called first, it
  // also gives build the first 100 bytes of main.py and the callable id 2.
  const auto app = [](Program& p, FileId py, const char* cls) {
    p.add(py, {.qualified = std::string("main.") + cls + ".build", .kind = XKind::InherentMethod, .bases = {"App"}});
  };
  // The method kind is what gives the callable an owner, and the owner is what a receiver is
  // matched against.
  const auto method = [](Program& p, FileId py, std::string qualified, std::optional<TestRole> test = {}) {
    p.add(py, {.qualified = std::move(qualified), .kind = XKind::InherentMethod, .test = test});
  };
  // Leaves the kind at its default, so "util.refresh" counts as a function in a module, not as a
  // method of an owner called util.
  const auto function = [](Program& p, FileId py, std::string qualified, std::optional<TestRole> test = {}) {
    p.add(py, {.qualified = std::move(qualified), .test = test});
  };
  // The scores seen in these rows are 4 for an owner equal in case, 3 for one equal but for ASCII
  // case, and 2 for a class that merely ends in App. A single best candidate at 3 or 4 gives a
  // high edge and at 2 a medium one, while several candidates tied at the top give medium edges.
  // Candidates below the top score get nothing.
  const std::vector<KivyCase> cases = {
      {"an App method through app.",
       [&](Program& p, FileId py) { app(p, py, "MyApp"); method(p, py, "main.MyApp.on_start"); },
       "on_start", "app", "App", {"kv.rule -> main.MyApp.on_start kv-python high @10 L2"}, {}},
      {"a class ending in App that is not an App class scores 2",
       [&](Program& p, FileId py) { app(p, py, "MyApp"); method(p, py, "main.SettingsApp.on_start"); },
       "on_start", "app", "App", {"kv.rule -> main.SettingsApp.on_start kv-python medium @10 L2"}, {}},
      {"app.root is the widget build constructs",
       [&](Program& p, FileId py) {
         // The app has to be added first: build then spans bytes 0 to 100 of main.py, and the call
         // at byte 50 falls inside it.
         app(p, py, "MyApp");
         p.call(py, "MainLayout", 50);  // a bare capitalised call inside build
         method(p, py, "main.Other.reload");
         method(p, py, "main.MainLayout.reload");
       },
       "reload", "app.root", "app.root", {"kv.rule -> main.MainLayout.reload kv-python high @10 L2"}, {}},
      {"app.root from build's constructor edges when it makes no bare call",
       [&](Program& p, FileId py) {
         app(p, py, "MyApp");
         const CallableId init =
             p.add(py, {.qualified = "main.MainLayout.__init__", .kind = XKind::Constructor});
         p.edge(CallableId{2}, init, 40);  // main.MyApp.build -> MainLayout.__init__ (ids start at 1: kv.rule)
         method(p, py, "main.Other.reload");
         method(p, py, "main.MainLayout.reload");
       },
       "reload", "app.root", "app.root", {"kv.rule -> main.MainLayout.reload kv-python high @10 L2"}, {}},
      {"root. in a rule of the class",
       [&](Program& p, FileId py) { method(p, py, "w.Other.on_press"); method(p, py, "w.MyWidget.on_press"); },
       "on_press", "root", "MyWidget", {"kv.rule -> w.MyWidget.on_press kv-python high @10 L2"}, {}},
      {"exact case beats ASCII case: 4 against 3",
       [&](Program& p, FileId py) { method(p, py, "w.mywidget.on_press"); method(p, py, "w.MyWidget.on_press"); },
       "on_press", "root", "MyWidget", {"kv.rule -> w.MyWidget.on_press kv-python high @10 L2"}, {}},
      {"ASCII case alone: score 3, still high",
       [&](Program& p, FileId py) { method(p, py, "w.MYWIDGET.on_press"); },
       "on_press", "root", "MyWidget", {"kv.rule -> w.MYWIDGET.on_press kv-python high @10 L2"}, {}},
      {"six top candidates exceed the cap of 5",
       [&](Program& p, FileId py) {
         // Six owners called W, in modules m0 to m5, all score alike. Past the cap no edge is made
         // at all, not even the first five, and one unresolved record carries the count.
         for (int i = 0; i < 6; ++i) method(p, py, "m" + std::to_string(i) + ".W.go");
       },
       "go", "root", "W", {}, {"fanout-cap-exceeded 6 from kv.rule @10"}},
      {"five top candidates: five medium edges",
       [&](Program& p, FileId py) {
         // Exactly at the cap the site is still linked, to every one of the five.
         for (int i = 0; i < 5; ++i) method(p, py, "m" + std::to_string(i) + ".W.go");
       },
       "go", "root", "W",
       {"kv.rule -> m0.W.go kv-python medium @10 L2", "kv.rule -> m1.W.go kv-python medium @10 L2",
        "kv.rule -> m2.W.go kv-python medium @10 L2", "kv.rule -> m3.W.go kv-python medium @10 L2",
        "kv.rule -> m4.W.go kv-python medium @10 L2"},
       {}},
      {"a bare call of the one function, which has no owner",
       [&](Program& p, FileId py) { function(p, py, "refresh"); },
       "refresh", "", "W", {"kv.rule -> refresh kv-python medium @10 L2"}, {}},
      {"the same through a dotted receiver: low",
       [&](Program& p, FileId py) { function(p, py, "util.refresh"); },
       "refresh", "root.ids", "W", {"kv.rule -> util.refresh kv-python low @10 L2"}, {}},
      {"a receiver that names nothing the rule knows",
       [&](Program& p, FileId py) { function(p, py, "util.refresh"); },
       "refresh", "helper", "W", {}, {"other (kv-python: 1 candidates, no owner match) from kv.rule @10"}},
      {"the one candidate is a test callable",
       [&](Program& p, FileId py) { function(p, py, "util.refresh", TestRole::Case); },
       "refresh", "", "W", {}, {"other (kv-python: 1 candidates, no owner match) from kv.rule @10"}},
      {"two module-level functions",
       [&](Program& p, FileId py) { function(p, py, "a.refresh"); function(p, py, "b.refresh"); },
       "refresh", "", "W", {}, {"other (kv-python: 2 candidates, no owner match) from kv.rule @10"}},
      {"no Python callable bears the name, a JavaScript one does",
       [&](Program& p, FileId) { p.add(p.file("x.js", "javascript"), {.qualified = "refresh"}); },
       "refresh", "", "W", {}, {"no-candidate-cross-file from kv.rule @10"}},
      {"no Python candidate and outside every rule",
       [&](Program&, FileId) {}, "refresh", "", "W", {}, {"no-candidate-cross-file from - @500"}, 500},
      {"a candidate, but outside every rule",
       [&](Program& p, FileId py) { function(p, py, "util.refresh"); },
       "refresh", "", "W", {}, {"no-enclosing-callable from - @500"}, 500},
      {"an attribute's type names the class: the fact of the context's class wins",
       [&](Program& p, FileId py) {
         // The receiver's last part, editor, is looked up among these facts. Dialog matches the
         // class part of ui.Dialog, and that fact's Pane becomes the owner to look for, ahead of
         // the earlier ui.Form fact.
         p.files[1].class_attribute_calls = {{"ui.Form", "editor", "Editor", 1},
                                             {"Dialog", "editor", "ObjectProperty", 2},  // a declaration, not a type
                                             {"ui.Dialog", "editor", "Pane", 3}};
         method(p, py, "ui.Editor.save");
         method(p, py, "ui.Pane.save");
       },
       "save", "root.ids.editor", "Dialog", {"kv.rule -> ui.Pane.save kv-python high @10 L2"}, {}},
      {"no fact of the context's class: the first qualifying fact in fact order",
       [&](Program& p, FileId py) {
         auto& facts = p.files[1].class_attribute_calls;
         facts.push_back({"ui.Panel", "editor", "StringProperty", 1});
         // Twelve other classes have an attribute of the same name, with types T0 to T11. One of
         // them, T3, is given a save method below, so choosing by anything but fact order could
         // reach the wrong class.
         for (int i = 0; i < 12; ++i) facts.push_back({"ui.F" + std::to_string(i), "editor", "T" + std::to_string(i), 2});
         facts.push_back({"ui.Panel", "editor", "Pane", 3});  // replaces the first fact in its place
         method(p, py, "ui.T3.save");
         method(p, py, "ui.Pane.save");
       },
       "save", "root.ids.editor", "Dialog", {"kv.rule -> ui.Pane.save kv-python high @10 L2"}, {}},
      {"a receiver ending in a context word keeps the call context",
       [&](Program& p, FileId py) {
         // This fact would lead to Pane if it were consulted. Since the receiver ends in the
         // context word root, the owner stays W, the class of the rule.
         p.files[1].class_attribute_calls = {{"ui.W", "root", "Pane", 1}};
         method(p, py, "ui.W.save");
         method(p, py, "ui.Pane.save");
       },
       "save", "self.root", "W", {"kv.rule -> ui.W.save kv-python high @10 L2"}, {}},
  };
  for (const KivyCase& c : cases) {
    Program p;
    const FileId kv = p.file("app.kv", "kivy");
    const FileId py = p.file("main.py", "python");
    // Added before the case's own callables, so the rule has id 1 and the ids used by the cases
    // hold.
    p.add(kv, {.qualified = "kv.rule"});
    c.python(p, py);
    p.call(kv, c.callee, c.site, c.receiver, c.context);
    p.call(kv, "", 20, "", c.context);  // an empty callee is skipped without a record
    const Outcome o = run(p);
    // Both lists are compared in full, so a row that expects an edge also expects no unresolved
    // record, and the other way round.
    EXPECT_EQ(o.edges, c.edges) << c.title;
    EXPECT_EQ(o.unresolved, c.unresolved) << c.title;
  }
}

// The source of a Kivy edge is the narrowest callable whose span holds the site (both ends
// included), the first in graph order on a tie: spans nested, overlapping, equal and
// empty, and sites at every byte around their ends, against a scan of all of them.
TEST(FfiLinker, KivySitesTakeTheNarrowestEnclosingCallable) {
  Program p;
  const FileId kv = p.file("app.kv", "kivy");
  const FileId py = p.file("main.py", "python");
  // The order of the entries is the graph order, which settles ties: left and twin cover the same
  // bytes, and left has to win.
  const struct {
    const char* name;
    std::uint32_t start, end;
  } spans[] = {{"outer", 10, 90}, {"left", 20, 40}, {"twin", 20, 40}, {"cross", 35, 60}, {"dot", 50, 50},
               {"late", 80, 120}, {"inner", 25, 30}, {"tail", 100, 120}};
  for (const auto& s : spans) p.add(kv, {.qualified = std::string("kv.") + s.name, .start = s.start, .end = s.end});
  p.add(py, {.qualified = "refresh"});
  V expected;
  // Runs from before the first start, 10, to past the last end, 120, so sites outside every span
  // are tried as well.
  for (std::uint32_t byte = 5; byte <= 125; ++byte) {
    p.call(kv, "refresh", byte, "", "W");
    // A plain scan over all spans works out the right answer for each byte, independent of how the
    // linker searches.
    const char* best = nullptr;
    std::uint32_t width = 0;
    for (const auto& s : spans) {
      // Both ends belong to the span, so the empty span dot, 50 to 50, holds byte 50 and wins
      // there with width 0.
      if (s.start > byte || s.end < byte) continue;
      // Strictly narrower, so an equal width keeps the earlier span. At byte 35 the widths are 80
      // for outer, 20 for left and twin and 25 for cross, which gives left; at byte 30 inner wins
      // with 5.
      if (best == nullptr || s.end - s.start < width) {
        best = s.name;
        width = s.end - s.start;
      }
    }
    // A byte outside every span expects no edge. The unresolved records for such sites are not
    // compared here.
    if (best != nullptr) {
      // The line follows from the byte as in the other tests: byte 50 gives 50 / 10 + 1, L6.
      expected.push_back(std::string("kv.") + best + " -> refresh kv-python medium @" + std::to_string(byte) + " L" +
                         std::to_string(byte / 10 + 1));
    }
  }
  EXPECT_EQ(run(p).edges, expected);
}

TEST(FfiLinker, ExportMarkersAreReachedFromOtherLanguagesOfTheirFamily) {
  Program p;
  const FileId rs = p.file("lib.rs", "rust");
  const FileId c = p.file("main.c", "c");
  const FileId js = p.file("app.js", "javascript");
  const FileId ts = p.file("app.ts", "typescript");
  const FileId py = p.file("use.py", "python");
  const FileId java = p.file("A.java", "java");
  const FileId cs = p.file("B.cs", "c_sharp");
  // The marker stands second, behind an attribute that exports nothing, so the whole attribute
  // list has to be searched.
  p.add(rs, {.qualified = "crate::foo", .attributes = {"#[derive(Debug)]", "#[no_mangle]"}});
  p.add(c, {.qualified = "foo"});
  p.add(js, {.qualified = "foo"});  // c-abi admits C-family callers only
  p.add(rs, {.qualified = "crate::greet", .attributes = {"#[wasm_bindgen(js_name = greet)]"}});
  p.add(ts, {.qualified = "greet"});
  p.add(java, {.qualified = "A.load", .kind = XKind::InherentMethod, .attributes = {"native"}});
  p.add(c, {.qualified = "load"});  // import-side markers link nothing
  p.add(cs, {.qualified = "B.Beep", .kind = XKind::InherentMethod, .attributes = {"[DllImport(\"user32\")]"}});
  p.add(c, {.qualified = "Beep"});
  const CallableId add = p.add(rs, {.qualified = "crate::add", .attributes = {"#[pyfunction]"}});
  const CallableId py_add = p.add(py, {.qualified = "use.add"});
  // At a call site an old edge blocks a new one only at the same byte. A marker link has no site
  // of its own, so an edge at byte 77 is enough to keep use.add from being linked again.
  p.edge(py_add, add, 77);  // already linked, at any site
  // A marked method: reached from methods of its own owner and from free functions.
  p.add(rs, {.qualified = "crate::Counter::incr", .kind = XKind::InherentMethod, .attributes = {"#[pymethods]"}});
  p.add(py, {.qualified = "use.Counter.incr", .kind = XKind::InherentMethod});
  // The same method name under another owner. It must stay out, since the marked method belongs to
  // Counter.
  p.add(py, {.qualified = "use.Other.incr", .kind = XKind::InherentMethod});
  p.add(py, {.qualified = "incr"});
  const Outcome o = run(p);
  EXPECT_EQ(o.edges, (V{
      "foo -> crate::foo c-abi medium @0 L0",
      "greet -> crate::greet wasm-bindgen medium @0 L0",
      "use.Counter.incr -> crate::Counter::incr pyo3 medium @0 L0",
      "incr -> crate::Counter::incr pyo3 medium @0 L0",
  }));
  EXPECT_TRUE(o.unresolved.empty());
}

// The input puts the Kivy file first, yet the assembly edge comes out first, then the Kivy edge,
// then the marker edge: the order follows the linker's stages and not the files.
TEST(FfiLinker, StagesComeInOrderAndAnEarlierEdgeStopsALaterDuplicate) {
  Program p;
  const FileId kv = p.file("a.kv", "kivy");
  const FileId py = p.file("m.py", "python");
  const FileId s = p.file("b.s", "asm");
  const FileId c = p.file("c.c", "c");
  p.add(kv, {.qualified = "kv.rule"});
  p.add(py, {.qualified = "m.W.go", .kind = XKind::InherentMethod});
  p.add(s, {.qualified = "entry"});
  // One function serves two stages: the assembly call reaches it by name, and the Java method
  // reaches it through its marker. The two edges have different sources, so neither displaces the
  // other.
  p.add(c, {.qualified = "go_c", .attributes = {"JNIEXPORT"}});
  p.add(p.file("J.java", "java"), {.qualified = "J.go_c", .kind = XKind::InherentMethod});
  p.call(kv, "go", 10, "root", "W");
  p.call(kv, "go", 10, "root", "W");  // the same site twice: one edge
  p.call(s, "go_c", 10);
  const Outcome o = run(p);
  EXPECT_EQ(o.edges, (V{
      "entry -> go_c asm-c medium @10 L2",
      "kv.rule -> m.W.go kv-python high @10 L2",
      "J.go_c -> go_c jni medium @0 L0",
  }));
}

// An edge the graph already has at a Kivy site (an earlier pass made it) is not made again.
TEST(FfiLinker, AKivyEdgeTheGraphHasIsNotMadeAgain) {
  Program p;
  const FileId kv = p.file("a.kv", "kivy");
  const FileId py = p.file("m.py", "python");
  const CallableId rule = p.add(kv, {.qualified = "kv.rule"});
  const CallableId go = p.add(py, {.qualified = "m.W.go", .kind = XKind::InherentMethod});
  p.add(py, {.qualified = "m.W.stop", .kind = XKind::InherentMethod});
  p.call(kv, "go", 10, "root", "W");
  p.call(kv, "stop", 12, "root", "W");
  // The same source, target and byte as the first call would give, so that call yields nothing
  // new. The call at byte 12 has no such edge and is linked as usual.
  p.edge(rule, go, 10);
  EXPECT_EQ(run(p).edges, V{"kv.rule -> m.W.stop kv-python high @12 L2"});
}

TEST(FfiLinker, AnyCaseSetLookup) {
  const TextSet set = {"MyApp", "Other"};
  // An exact hit has to succeed as well as one that differs in ASCII case, as "myapp" does from
  // "MyApp".
  EXPECT_TRUE(string_set_contains_any_case(set, "MyApp"));
  EXPECT_TRUE(string_set_contains_any_case(set, "myapp"));
  EXPECT_FALSE(string_set_contains_any_case(set, "MyApp2"));
  // Only ASCII letters are folded, so a letter with an accent does not match its plain form. A
  // longer text fails too, which rules out a match on a prefix.
  EXPECT_FALSE(string_set_contains_any_case(set, "MyÀpp"));
  EXPECT_FALSE(string_set_contains_any_case(TextSet{}, ""));
}

}  // namespace
}  // namespace qov
