// Intra-file resolution over hand-made records: candidate narrowing by receiver, the
// per-language bare-call rules, nested scopes, overload sets with the fan-out cap and
// arity clauses, value references and the markers.
#include <gtest/gtest.h>

#include "core/error.hpp"
#include "resolve/intra_file.hpp"
#include "resolve/overloads.hpp"
#include "resolve/scopes.hpp"
#include "resolve_fixture.hpp"

namespace qov {
namespace {

using namespace resolve_testing;

// Puts the intra-file resolver through tables of hand-made callables and call sites. Most tests
// fill an array of rows and hand each row to check, which builds a file extraction, resolves it
// and compares the resulting edges and unresolved records, rendered as text, with the row's two
// lists. In those texts a callable is named by its position in the row's list and a site by its
// byte. Tests about missing or oddly ordered ids call the resolver directly, because a row cannot
// express an id map. The rest cover the arity read from a signature and the search for the
// callable around a site, where a sweep over many sites is held against a scan for one.
struct Case {
  const char* title;
  std::string language;
  std::vector<ExtractedCallable> callables;
  std::vector<CallSite> sites;
  std::vector<std::string> edges;
  std::vector<std::string> records;
  // Rows that stop before this field run with a cap of 5. A row that needs another cap writes it
  // last, after both expected lists, as the overload rows with a trailing 1 do.
  std::uint32_t cap = 5;
};

// Both lists are compared whole and in order, so a row that expects an edge and leaves its records
// empty also asserts that nothing was reported, and the other way round. A row with two empty
// lists asserts that the site is passed over in silence.
void check(const Case& c) {
  const FileExtraction x = file(c.language, c.callables, c.sites);
  const IntraFileResult r = resolve_intra_file(x, ids_for(x), c.cap);
  std::vector<std::string> edges;
  for (const CallEdge& e : r.edges) {
    EXPECT_EQ(e.resolver, "intra-file");
    EXPECT_EQ(e.weight, 1u);
    EXPECT_EQ(e.site_line, e.site_byte / 10 + 1);
    edges.push_back(edge_text(e));
  }
  std::vector<std::string> records;
  for (const AuditUnresolvedCall& u : r.unresolved) {
    EXPECT_EQ(u.file, kFile);
    EXPECT_EQ(u.site_line, u.site_byte / 10 + 1);
    // Whatever the reason for a record, this pass is expected to leave the provenance at None and
    // the name screen unset. That holds even for rows that failed because of their receiver.
    EXPECT_EQ(u.receiver_provenance, ReceiverProvenance::None);
    EXPECT_FALSE(u.name_screen_applied);
    records.push_back(record_text(u));
  }
  // The title is the only thing that tells rows apart in a failure message, since every row is
  // compared on this same line.
  EXPECT_EQ(edges, c.edges) << c.title;
  EXPECT_EQ(records, c.records) << c.title;
}

// A class C with a method run at [100, 200) and a member flush, plus the bare call flush()
// inside run: members are out of reach of a bare call only in some languages.
Case member_bare_call(const char* language, std::vector<std::string> edges, std::vector<std::string> records) {
  // The language doubles as the title, so a failure names the language at fault. Byte 150 lies in
  // [100, 200), which makes C.run at position 0 the source, and C.flush at position 1 is the
  // target in the languages that reach it. The cap is left at its default.
  return {language, language,
          {callable("C.run", 100, 200, Kind::InherentMethod), callable("C.flush", 200, 300, Kind::InherentMethod)},
          {call("flush", "", 150)}, std::move(edges), std::move(records)};
}

// A record reads as reason, candidate count, caller and byte, with a dash where no callable
// surrounds the site. The count shows where candidates were lost: a bare call barred from members
// still reports how many there were, while a receiver that matches none of them reports 0. So
// receiver x against A.f and B.f gives "no-candidate-in-file 0", not an ambiguity of 2.
TEST(IntraFile, ReceiversAndBareCalls) {
  // Several rows come in pairs that differ in the language alone. With A::reset, B::reset and a
  // bare call at byte 250 inside B::run, C++ picks position 1, the caller's own type, while Rust
  // reports both methods as out of scope. When self finds nothing on the caller's type, PHP keeps
  // the full list and ends ambiguous with 2, but Python drops to 0.
  const Case cases[] = {
      {"script calling main at module level", "python", {callable("main", 0, 50)}, {call("main", "", 60)}, {},
       {"no-enclosing-callable 0 from - @60"}},
      member_bare_call("python", {}, {"not-in-scope-for-bare-call 1 from 0 @150"}),
      member_bare_call("go", {}, {"not-in-scope-for-bare-call 1 from 0 @150"}),
      member_bare_call("javascript", {}, {"not-in-scope-for-bare-call 1 from 0 @150"}),
      member_bare_call("typescript", {}, {"not-in-scope-for-bare-call 1 from 0 @150"}),
      member_bare_call("php", {}, {"not-in-scope-for-bare-call 1 from 0 @150"}),
      member_bare_call("java", {"0>1 direct high @150"}, {}),
      member_bare_call("kotlin", {"0>1 direct high @150"}, {}),
      {"self narrows to the caller's own type", "python",
       {callable("A.run", 0, 100, Kind::InherentMethod), callable("A.save", 100, 200, Kind::InherentMethod),
        callable("B.save", 200, 300, Kind::InherentMethod)},
       {call("save", "self", 50)}, {"0>1 direct high @50"}, {}},
      {"self with no own-type candidate keeps the list", "php",
       {callable("A.run", 0, 100, Kind::InherentMethod), callable("B.save", 100, 200, Kind::InherentMethod),
        callable("D.save", 200, 300, Kind::InherentMethod)},
       {call("save", "$this", 50)}, {}, {"ambiguous-in-file 2 from 0 @50"}},
      // Python: what the class does not define its bases do, across files; no other class's.
      {"python self with no own-type candidate leaves it to the bases", "python",
       {callable("A.run", 0, 100, Kind::InherentMethod), callable("B.save", 100, 200, Kind::InherentMethod)},
       {call("save", "self", 50)}, {}, {"no-candidate-in-file 0 from 0 @50"}},
      {"this, Self and cls narrow like self", "rust",
       {callable("A::run", 0, 100, Kind::InherentMethod), callable("A::go", 100, 150, Kind::InherentMethod),
        callable("B::go", 150, 200, Kind::InherentMethod)},
       {call("go", "this", 10), call("go", "Self", 20), call("go", "cls", 30)},
       {"0>1 direct high @10", "0>1 direct high @20", "0>1 direct high @30"}, {}},
      {"PHP's $this and static:: narrow like self; a plain variable does not", "php",
       {callable("Cart::total", 0, 100, Kind::InherentMethod), callable("Cart::sub", 100, 150, Kind::InherentMethod),
        callable("Tax::sub", 150, 200, Kind::InherentMethod)},
       {call("sub", "$this", 10), call("sub", "$cart", 20), call("sub", "static", 30)},
       {"0>1 direct high @10", "0>1 direct high @30"}, {"no-candidate-in-file 0 from 0 @20"}},
      {"Perl's $self narrows like self", "perl",
       {callable("Cart::total", 0, 100, Kind::InherentMethod), callable("Cart::sub", 100, 150, Kind::InherentMethod),
        callable("Tax::sub", 150, 200, Kind::InherentMethod)},
       {call("sub", "$self", 10)}, {"0>1 direct high @10"}, {}},
      {"elsewhere $this, $self and static are ordinary receivers", "ruby",
       {callable("Cart::total", 0, 100, Kind::InherentMethod), callable("Cart::sub", 100, 150, Kind::InherentMethod),
        callable("Tax::sub", 150, 200, Kind::InherentMethod)},
       {call("sub", "$this", 10), call("sub", "$self", 20), call("sub", "static", 30), call("sub", "self", 40)},
       {"0>1 direct high @40"},
       {"no-candidate-in-file 0 from 0 @10", "no-candidate-in-file 0 from 0 @20", "no-candidate-in-file 0 from 0 @30"}},
      {"self outside any callable keeps the list", "python",
       {callable("A.save", 100, 200, Kind::InherentMethod), callable("B.save", 200, 300, Kind::InherentMethod)},
       {call("save", "self", 50)}, {}, {"ambiguous-in-file 2 from - @50"}},
      {"type receiver keeps its own type's member", "python",
       {callable("main", 0, 100), callable("Config.load", 100, 200, Kind::StaticMethod),
        callable("Cache.load", 200, 300, Kind::StaticMethod)},
       {call("load", "Config", 50)}, {"0>1 direct high @50"}, {}},
      {"a receiver replaced by its type (db became Store)", "python",
       {callable("main", 0, 100), callable("Cache.save", 100, 200, Kind::InherentMethod),
        callable("Store.save", 200, 300, Kind::InherentMethod)},
       {call("save", "Store", 50)}, {"0>2 direct high @50"}, {}},
      {"receiver matching a name segment only", "python",
       {callable("main", 0, 100), callable("util.helpers.f", 100, 200), callable("other.f", 200, 300)},
       {call("f", "util", 50)}, {"0>1 direct high @50"}, {}},
      {"receiver matching nothing is no candidate, not ambiguous", "python",
       {callable("main", 0, 100), callable("A.f", 100, 200, Kind::InherentMethod),
        callable("B.f", 200, 300, Kind::InherentMethod)},
       {call("f", "x", 50)}, {}, {"no-candidate-in-file 0 from 0 @50"}},
      {"no callable of the name", "python", {callable("main", 0, 100)}, {call("gone", "", 50)}, {},
       {"no-candidate-in-file 0 from 0 @50"}},
      {"two calls on one line make two edges", "python", {callable("main", 0, 100), callable("f", 100, 200)},
       {call("f", "", 41), call("f", "", 45)}, {"0>1 direct high @41", "0>1 direct high @45"}, {}},
      {"the innermost callable is the source", "python",
       {callable("outer", 0, 300), callable("outer.inner", 100, 200), callable("g", 300, 400)},
       {call("g", "", 150), call("g", "", 250)}, {"1>2 direct high @150", "0>2 direct high @250"}, {}},
      {"C++ bare call prefers the caller's own type", "cpp",
       {callable("A::reset", 0, 100, Kind::InherentMethod), callable("B::reset", 100, 200, Kind::InherentMethod),
        callable("B::run", 200, 300, Kind::InherentMethod)},
       {call("reset", "", 250)}, {"2>1 direct high @250"}, {}},
      {"Rust bare call never reaches methods", "rust",
       {callable("A::reset", 0, 100, Kind::InherentMethod), callable("B::reset", 100, 200, Kind::InherentMethod),
        callable("B::run", 200, 300, Kind::InherentMethod)},
       {call("reset", "", 250)}, {}, {"not-in-scope-for-bare-call 2 from 2 @250"}},
      {"Go bare call reaches the free function beside a method", "go",
       {callable("main", 0, 100), callable("Store.Get", 100, 200, Kind::InherentMethod), callable("Get", 200, 300)},
       {call("Get", "", 50)}, {"0>2 direct high @50"}, {}},
  };
  // The checks do not stop at the first failure, so one run reports each failing row of the table.
  for (const Case& c : cases) check(c);
}

// The markers travel in the receiver slot of a call site. A value reference makes an edge, of the
// weaker "reference medium" sort, when exactly one suitable callable bears the name and the site
// lies inside a callable. With two candidates, a lambda as the target or a site at module level it
// yields neither an edge nor a record. A name in a string yields nothing even though h is unique.
TEST(IntraFile, ValueReferencesAndMarkers) {
  const Case cases[] = {
      {"a callback named once", "python",
       {callable("A.run", 0, 100, Kind::InherentMethod), callable("handler", 100, 200)},
       {call("handler", std::string(kValueRefMarker), 50)}, {"0>1 reference medium @50"}, {}},
      {"a callback named twice", "python", {callable("A.run", 0, 100), callable("h", 100, 200), callable("B.h", 200, 300)},
       {call("h", std::string(kValueRefMarker), 50)}, {}, {}},
      {"a lambda is never referenced", "python", {callable("run", 0, 100), callable("h", 100, 200, Kind::NamedLambda)},
       {call("h", std::string(kValueRefMarker), 50)}, {}, {}},
      {"a value reference at module level", "python", {callable("h", 100, 200)},
       {call("h", std::string(kValueRefMarker), 50)}, {}, {}},
      {"a name in a string", "python", {callable("run", 0, 100), callable("h", 100, 200)},
       {call("h", std::string(kStringRefMarker), 50)}, {}, {}},
  };
  for (const Case& c : cases) check(c);
}

TEST(IntraFile, NestedScopes) {
  // f at module level [0, 50); outer [100, 300) holding its own f [150, 200); other [300, 400).
  const std::vector<ExtractedCallable> nested = {callable("f", 0, 50), callable("outer", 100, 300),
                                                 callable("outer.f", 150, 200), callable("other", 300, 400)};
  // A site at byte 250 is in outer but past the end of outer.f, so its source is 1, and outer.f
  // wins because its scope, outer, encloses the site more closely than the module does. At byte
  // 350 outer is not around the site, which leaves the module-level f at 0. If no candidate is
  // visible the list is kept whole, hence the ambiguity of 2 at module level rather than a count
  // of 0.
  const Case cases[] = {
      {"inside outer the nested f wins", "python", nested, {call("f", "", 250)}, {"1>2 direct high @250"}, {}},
      {"elsewhere the module-level f wins", "python", nested, {call("f", "", 350)}, {"3>0 direct high @350"}, {}},
      {"two module-level f stay ambiguous", "python",
       {callable("f", 0, 50), callable("f", 50, 100), callable("g", 100, 200)}, {call("f", "", 150)}, {},
       {"ambiguous-in-file 2 from 2 @150"}},
      {"at module level neither nested f is visible", "python",
       {callable("a", 0, 100), callable("a.f", 10, 50), callable("b", 100, 200), callable("b.f", 110, 150)},
       {call("f", "", 250)}, {}, {"ambiguous-in-file 2 from - @250"}},
      {"in JavaScript too the nested f wins", "javascript", nested, {call("f", "", 250)},
       {"1>2 direct high @250"}, {}},
      {"Java has no nested-scope filter", "java", nested, {call("f", "", 250)}, {},
       {"ambiguous-in-file 2 from 1 @250"}},
  };
  for (const Case& c : cases) check(c);
}

// Builds A.main at position 0 over [0, 100), then n methods of ten bytes each at positions 1 to n;
// n = 2 gives [100, 110) and [110, 120). They share one qualified name and one signature, so
// neither can tell them apart. A site at byte 50 falls in main, and one at 500 is past all of them
// for the sizes used here.
std::vector<ExtractedCallable> java_overloads(int n) {
  std::vector<ExtractedCallable> out = {callable("A.main", 0, 100, Kind::StaticMethod)};
  for (int i = 0; i < n; ++i) {
    out.push_back(callable("A.run", 100 + 10 * i, 110 + 10 * i, Kind::InherentMethod, "void run(int x)"));
  }
  return out;
}

// An overload set is linked whole or not at all. Five overloads meet the cap of 5 and give five
// edges, while six give no edge and a single record with the count 6. Confidence follows the
// number of targets: one target is high, several are medium each.
TEST(IntraFile, OverloadSets) {
  // Erlang: f/1 in two clauses, then f/2, all under one qualified name.
  const std::vector<ExtractedCallable> erlang = {
      callable("m.main", 0, 100), callable("m.f", 100, 120, Kind::FreeFunction, "f(X)"),
      callable("m.f", 120, 140, Kind::FreeFunction, "f(Y)"), callable("m.f", 140, 160, Kind::FreeFunction, "f(X, Y)")};
  // Erlang clauses are grouped by arity and the first clause stands for its group, so f/1 is
  // position 1 and f/2 is position 3, and position 2 is never a target. One argument selects f/1
  // alone, with high confidence. No count, or a count of 3 that fits no group, links both groups
  // at medium. The cap counts groups, so three clauses past a cap of 1 report 2. The Haskell
  // equations form one target even though one has a comma in its pattern.
  const Case cases[] = {
      {"Java overloads link to all", "java", java_overloads(2), {call("run", "", 50, 1)},
       {"0>1 direct medium @50", "0>2 direct medium @50"}, {}},
      {"Java overloads past a cap of 1", "java", java_overloads(2), {call("run", "", 50, 1)}, {},
       {"fanout-cap-exceeded 2 from 0 @50"}, 1},
      {"five overloads under the default cap", "java", java_overloads(5), {call("run", "", 50)},
       {"0>1 direct medium @50", "0>2 direct medium @50", "0>3 direct medium @50", "0>4 direct medium @50",
        "0>5 direct medium @50"},
       {}},
      {"six overloads exceed it", "java", java_overloads(6), {call("run", "", 50)}, {},
       {"fanout-cap-exceeded 6 from 0 @50"}},
      {"C++ overloads without an enclosing callable stay ambiguous", "cpp", java_overloads(2),
       {call("run", "", 500)}, {}, {"ambiguous-in-file 2 from - @500"}},
      {"JavaScript has no overload sets", "javascript", java_overloads(2), {call("run", "this", 50)}, {},
       {"ambiguous-in-file 2 from 0 @50"}},
      {"Python has no overload sets", "python", java_overloads(2), {call("run", "self", 50)}, {},
       {"ambiguous-in-file 2 from 0 @50"}},
      {"different qualified names are no overload set", "groovy",
       {callable("A.main", 0, 100), callable("A.run", 100, 200), callable("B.run", 200, 300)}, {call("run", "", 50)},
       {}, {"ambiguous-in-file 2 from 0 @50"}},
      {"a C# bare call prefers the caller's own class", "csharp",
       {callable("A.main", 0, 100), callable("A.run", 100, 200), callable("B.run", 200, 300)}, {call("run", "", 50)},
       {"0>1 direct high @50"}, {}},
      {"a Kotlin bare call reaches the caller's own class only", "kotlin",
       {callable("A.main", 0, 100), callable("A.run", 100, 200), callable("B.run", 200, 300)}, {call("run", "", 50)},
       {"0>1 direct high @50"}, {}},
      {"a Java bare call prefers the caller's own class", "java",
       {callable("A.main", 0, 100), callable("A.run", 100, 200), callable("B.run", 200, 300)}, {call("run", "", 50)},
       {"0>1 direct high @50"}, {}},
      {"Erlang call with one argument", "erlang", erlang, {call("f", "", 50, 1)}, {"0>1 direct high @50"}, {}},
      {"Erlang call without an argument count", "erlang", erlang, {call("f", "", 50)},
       {"0>1 direct medium @50", "0>3 direct medium @50"}, {}},
      {"Erlang call with three arguments", "erlang", erlang, {call("f", "", 50, 3)},
       {"0>1 direct medium @50", "0>3 direct medium @50"}, {}},
      {"Erlang arity groups past the cap", "erlang", erlang, {call("f", "", 50)}, {},
       {"fanout-cap-exceeded 2 from 0 @50"}, 1},
      {"Haskell equations", "haskell",
       {callable("M.main", 0, 100), callable("M.f", 100, 120, Kind::FreeFunction, "f 0 = 1"),
        callable("M.f", 120, 140, Kind::FreeFunction, "f n = n"),
        callable("M.f", 140, 160, Kind::FreeFunction, "f (a, b) = a")},
       {call("f", "", 50, 2)}, {"0>1 direct high @50"}, {}},
  };
  for (const Case& c : cases) check(c);
}

// By list order the result would be positions 1 and 2. By start byte, f/1 is represented by
// position 3, which starts at 150 and not at 200, and its group comes before f/2, which starts at
// 300. That gives 3 and then 1.
TEST(IntraFile, ArityGroupsFollowStartBytesNotListOrder) {
  // f/2 listed first but starting later: the representatives come out by start byte.
  const Case c{"", "elixir",
               {callable("M.main", 0, 100), callable("M.f", 300, 320, Kind::FreeFunction, "def f(a, b)"),
                callable("M.f", 200, 220, Kind::FreeFunction, "def f(a)"),
                callable("M.f", 150, 170, Kind::FreeFunction, "def f(b)")},
               {call("f", "", 50)},
               {"0>3 direct medium @50", "0>1 direct medium @50"},
               {}};
  check(c);
}

// Ids are looked up by file and list position, and the two roles of a callable treat a gap
// differently: a source without an id turns the site into a record, whereas a chosen target
// without one throws.
TEST(IntraFile, MissingIds) {
  const FileExtraction x = file("python", {callable("main", 0, 100), callable("f", 100, 200)}, {call("f", "", 50)});
  // Position 1, the target f, has an id and position 0, main, has none. The site at byte 50 is
  // inside main, yet it is reported with a dash and a count of 0.
  CallableIdMap only_target;
  only_target.emplace(CallableIndexKey{kFile, 1}, CallableId{101});
  // An enclosing callable without an id counts as none.
  const IntraFileResult r = resolve_intra_file(x, only_target, 5);
  // The size is asserted, not just expected, because the next line reads element 0 and must not
  // run on an empty list.
  ASSERT_EQ(r.unresolved.size(), 1u);
  EXPECT_EQ(record_text(r.unresolved[0]), "no-enclosing-callable 0 from - @50");
  // A chosen callable without an id is a broken invariant.
  CallableIdMap only_source;
  // Now the source is known and the single candidate f is chosen, so the lookup of position 1
  // fails after the choice is made. The exception keeps an edge from being dropped without notice.
  only_source.emplace(CallableIndexKey{kFile, 0}, CallableId{100});
  EXPECT_THROW(resolve_intra_file(x, only_source, 5), InvariantViolation);
}

// Callables of one name scattered through the list, and ids filed in any order (beside
// another file's, reversed, partly missing): the answers follow the list and the ids alone.
TEST(IntraFile, ScatteredNamesAndIdsFiledInAnyOrder) {
  // The three A.run entries sit at positions 1, 3 and 5 with other names between them, so
  // gathering a name cannot rely on neighbours. The sites are out of byte order too, with 70
  // listed after 450.
  const FileExtraction x =
      file("java",
           {callable("A.main", 0, 100), callable("A.run", 100, 200, Kind::InherentMethod, "run(int a)"),
            callable("A.go", 200, 300), callable("A.run", 300, 400, Kind::InherentMethod, "run(String s)"),
            callable("A.stop", 400, 500), callable("A.run", 500, 600, Kind::InherentMethod, "run()")},
           {call("run", "", 50), call("go", "", 60), call("stop", "", 250), call("go", "", 450), call("main", "", 70)});
  // Edges follow the order of the site list, so the call at 70 comes last, and within one site
  // they follow the candidates' positions. Byte 250 lies in A.go and byte 450 in A.stop, which
  // gives 2>4 and 4>2. A call of main within main gives the edge 0>0.
  const std::vector<std::string> want_edges = {"0>1 direct medium @50", "0>3 direct medium @50",
                                               "0>5 direct medium @50", "0>2 direct high @60",
                                               "2>4 direct high @250",  "4>2 direct high @450",
                                               "0>0 direct high @70"};
  const FileId other{kFile.value + 1};
  // The order argument is the order of insertion only: position i of this file gets id 100 + i
  // however the map is filled. All four maps therefore hold the same answers for this file.
  auto filed = [&](std::vector<std::uint32_t> order, bool other_first) {
    CallableIdMap ids;
    // Puts an entry of the other file in before any entry of this one.
    if (other_first) ids.emplace(CallableIndexKey{other, 0}, CallableId{1});
    for (const std::uint32_t i : order) {
      ids.emplace(CallableIndexKey{x.file, i}, CallableId{100 + i});
      // The other file uses the same positions with different ids, so a lookup that ignored the
      // file would go wrong visibly: position 1 is id 2 there and 101 here.
      ids.emplace(CallableIndexKey{other, i + 1}, CallableId{2 + i});
    }
    return ids;
  };
  const std::pair<const char*, CallableIdMap> maps[] = {
      {"in order", filed({0, 1, 2, 3, 4, 5}, false)},
      {"beside another file", filed({0, 1, 2, 3, 4, 5}, true)},
      {"reversed", filed({5, 4, 3, 2, 1, 0}, false)},
      {"shuffled", filed({2, 0, 5, 1, 4, 3}, true)},
  };
  for (const auto& [title, ids] : maps) {
    const IntraFileResult r = resolve_intra_file(x, ids, 5);
    std::vector<std::string> edges;
    for (const CallEdge& e : r.edges) edges.push_back(edge_text(e));
    EXPECT_EQ(edges, want_edges) << title;
    // An id missed in one of the maps would show up as a record or an exception, so the list of
    // records has to be empty as well.
    EXPECT_TRUE(r.unresolved.empty()) << title;
  }
  // Another file's entry filed where position 1's would be, and position 4 missing: the
  // site in 4 has no enclosing callable.
  CallableIdMap gaps;
  gaps.emplace(CallableIndexKey{x.file, 0}, CallableId{100});
  gaps.emplace(CallableIndexKey{other, 1}, CallableId{9});
  // Positions 0 and 2 are now the only ones with an id in this file. The sites below call go and
  // main and never run, because choosing an A.run without an id would throw.
  gaps.emplace(CallableIndexKey{x.file, 2}, CallableId{102});
  const FileExtraction y = file("java", x.callables, {call("go", "", 60), call("main", "", 70), call("go", "", 450)});
  const IntraFileResult r = resolve_intra_file(y, gaps, 5);
  ASSERT_EQ(r.edges.size(), 2u);
  EXPECT_EQ(edge_text(r.edges[0]), "0>2 direct high @60");
  EXPECT_EQ(edge_text(r.edges[1]), "0>0 direct high @70");
  ASSERT_EQ(r.unresolved.size(), 1u);
  EXPECT_EQ(record_text(r.unresolved[0]), "no-enclosing-callable 0 from - @450");
}

TEST(IntraFile, SignatureArity) {
  // An absent value means that no arity could be read, which is not the same as 0. A name without
  // a parenthesis directly after it counts as 0, as in "f (x)", while an unclosed list or a name
  // found only inside a longer one, as in "fo(x)", gives no value. Nested parentheses hide their
  // commas, so "f(a, (b, c))" is 2, but angle brackets do not, so "f(Map<K, V> m)" is 2 as well. A
  // trailing comma adds one: "f(a,)" is 2.
  const std::tuple<const char*, const char*, const char*, std::optional<std::uint32_t>> cases[] = {
      {"python", "add", "def add(a, b)", 2}, {"rust", "f", "fn f()", 0}, {"erlang", "f", "f", 0},
      {"erlang", "f", "f (x)", 0},           {"erlang", "f", "f(a, (b, c))", 2}, {"java", "f", "f(Map<K, V> m)", 2},
      {"erlang", "f", "f(a,)", 2},           {"erlang", "f", "f(,)", 0},         {"erlang", "f", "f( )", 0},
      {"erlang", "f", "f(", std::nullopt},   {"erlang", "f", "f(a", std::nullopt}, {"erlang", "f", "g(f(x))", 1},
      {"erlang", "f", "_f(x)", std::nullopt}, {"erlang", "f", "fo(x)", std::nullopt},
      {"erlang", "f", "f(())", 0},           {"erlang", "f", "!f(x) f(y, z)", 2}, {"haskell", "f", "g x y", 0},
      {"elixir", "f", "\xc3\xa9" "f(x) f(a\xc2\xa0)", 1},  // é is a letter; U+00A0 is white space
  };
  for (const auto& [language, name, signature, want] : cases) {
    ExtractedCallable c = callable(name, 0, 1, Kind::FreeFunction, signature);
    EXPECT_EQ(signature_arity(language, c), want) << signature;
  }
}

TEST(IntraFile, EnclosingCallableSweepMatchesTheDefinition) {
  // Overlapping, nested, equal and empty spans; the sweep must agree with the one-site scan.
  const std::vector<ExtractedCallable> callables = {
      callable("a", 0, 100), callable("b", 10, 50), callable("c", 10, 50), callable("d", 40, 120),
      callable("e", 60, 60), callable("f", 90, 95), callable("g", 200, 150)};
  std::vector<CallSite> sites;
  // Steps of 3 give 70 sites from 0 to 207. They land on the edges that matter: 60, where the
  // empty span e starts and ends, 90, where f starts, and 120, where d has just ended.
  for (std::uint32_t b = 0; b < 210; b += 3) sites.push_back(call("x", "", b));
  const auto swept = enclosing_callables(callables, sites);
  for (std::size_t i = 0; i < sites.size(); ++i) {
    EXPECT_EQ(swept[i], enclosing_callable(callables, sites[i].byte)) << sites[i].byte;
  }
  // Agreement alone would also hold if both functions erred alike, so a few answers are fixed by
  // hand. At 96 the narrow f has already ended at 95, leaving a and d, which overlap without
  // nesting.
  EXPECT_EQ(enclosing_callable(callables, 20), 1u);  // b and c tie: the earlier one
  EXPECT_EQ(enclosing_callable(callables, 96), 3u);  // a (100) is wider than d (80)
  EXPECT_EQ(enclosing_callable(callables, 100), 3u);  // end excluded
  EXPECT_EQ(enclosing_callable(callables, 130), std::nullopt);
}

TEST(IntraFile, EnclosingCallableSweepHoldsForListsOutOfSourceOrder) {
  // Sorted lists skip the sorts; lists out of order (either one, or both) must not.
  const std::vector<ExtractedCallable> sorted = {callable("a", 0, 100), callable("b", 10, 50),
                                                 callable("c", 10, 50), callable("d", 40, 120),
                                                 callable("f", 90, 95)};
  // Here c is listed before b with the same span, so at byte 14 the tie goes to c at position 1
  // and not to b at position 4. Sorting the spans must keep list order among equals and report
  // positions in the original list.
  const std::vector<ExtractedCallable> shuffled = {callable("d", 40, 120), callable("c", 10, 50),
                                                   callable("f", 90, 95), callable("a", 0, 100),
                                                   callable("b", 10, 50)};
  // Only the first two entries are out of order, which a test for sortedness that started one pair
  // too late would miss.
  const std::vector<ExtractedCallable> first_two_swapped = {callable("b", 10, 50), callable("a", 0, 100),
                                                            callable("d", 40, 120), callable("f", 90, 95)};
  std::vector<CallSite> ascending;
  // The sites run from 0 to 126, past the end of d at 120, so the last one has no callable around
  // it.
  for (std::uint32_t b = 0; b < 130; b += 7) ascending.push_back(call("x", "", b));
  const std::vector<CallSite> descending(ascending.rbegin(), ascending.rend());
  std::vector<CallSite> one_out_of_place = ascending;
  // Swaps bytes 14 and 63, a disorder in the middle of a list that otherwise ascends.
  std::swap(one_out_of_place[2], one_out_of_place[9]);
  std::vector<CallSite> first_sites_swapped = ascending;
  std::swap(first_sites_swapped[0], first_sites_swapped[1]);
  const std::vector<const std::vector<CallSite>*> site_lists = {&ascending, &descending, &one_out_of_place,
                                                                &first_sites_swapped};
  // Crosses the three callable lists with the four site lists, so each input is tried sorted and
  // unsorted against both states of the other.
  for (const auto* callables : {&sorted, &shuffled, &first_two_swapped}) {
    for (const std::vector<CallSite>* sites : site_lists) {
      const auto swept = enclosing_callables(*callables, *sites);
      for (std::size_t i = 0; i < sites->size(); ++i) {
        // Answer i belongs to site i of the list as passed in, even if the sweep visits the sites
        // in another order.
        EXPECT_EQ(swept[i], enclosing_callable(*callables, (*sites)[i].byte)) << (*sites)[i].byte;
      }
    }
  }
}

}  // namespace
}  // namespace qov
