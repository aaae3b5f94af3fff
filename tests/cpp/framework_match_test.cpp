// Per-rule framework matching over hand-made records: the five stages that scan callables
// (attributes, base types, methods, visibility, observers) and what every stage shares.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/error.hpp"
#include "core/unicode.hpp"
#include "framework_fixture.hpp"
#include "resolve/frameworks/registrar_match.hpp"

namespace qov {
namespace {

using fw_fixture::CallableSpec;
using fw_fixture::match;
using fw_fixture::Seen;
using fw_fixture::seen;
using fw_fixture::rule;
using fw_fixture::World;

// Each row runs in its own World with one callable, so a record can come only from that row's
// attribute. A rule entry is compared with the text before the arguments, as a whole or by its
// last segment. The detail is built from that last segment and the first quoted argument, in
// double quotes whatever the source used: `@app.route('/users')` gives `route("/users")` even when
// the rule says `app.route`, and `name="x"` loses its keyword.
TEST(FrameworkAttributes, HeadsSegmentsCaseAndDetails) {
  struct Case {
    const char* attribute;
    std::vector<std::string> rule_attributes;
    bool matches;
    const char* detail;
  };
  const Case cases[] = {
      {"@app.route('/users')", {"route"}, true, "route(\"/users\")"},      // last segment of the head
      {"@app.route('/users')", {"app.route"}, true, "route(\"/users\")"},  // the whole head
      {"#[get(\"/p\")]", {"get"}, true, "get(\"/p\")"},
      {"[HttpGet(\"items/{id}\")]", {"HttpGet"}, true, "HttpGet(\"items/{id}\")"},
      {"@GetMapping", {"GetMapping"}, true, ""},  // no quoted argument: no detail
      {"@route", {"Route"}, true, ""},            // ASCII case ignored
      {"@app.router", {"route"}, false, ""},
      {"@Ärger", {"ärger"}, false, ""},  // a non-ASCII letter matches only itself
      {"@Ärger", {"Ärger"}, true, ""},
      {"#[unsafe(no_mangle)]", {"unsafe(NO_MANGLE)"}, true, ""},  // entries with "(" compare the whole text
      {"#[unsafe(no_mangle)]", {"no_mangle"}, false, ""},
      {"  @ns::task(name=\"x\")  ", {"task"}, true, "task(\"x\")"},
  };
  for (const Case& c : cases) {
    World w;
    const FileId f = w.add_file("app.py", "python");
    w.add(f, {.qualified_name = "app.handler", .attributes = {c.attribute}, .line = 4});
    FrameworkRule r = rule("demo", "python");
    r.attributes = c.rule_attributes;
    const auto got = match(w, r);
    SCOPED_TRACE(c.attribute);
    // The detail column means nothing for these rows, and there is no record to index, so the loop
    // moves on before `got[0]` is read.
    if (!c.matches) {
      EXPECT_TRUE(got.empty());
      continue;
    }
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].detail, c.detail);
    // The evidence is the attribute as written, less the outer white space. Only the `@ns::task`
    // row is padded, so it is the one that shows the trimming.
    EXPECT_EQ(got[0].evidence, std::string(trim_white_space(c.attribute)));
    EXPECT_EQ(got[0].match_kind, MatchKind::Attribute);
    // The line is that of the callable, set to 4 because the spec's default of 1 could hide a
    // record that never had its line filled in.
    EXPECT_EQ(got[0].line, 4u);
    EXPECT_EQ(got[0].file, f);
  }
}

// One callable can give several records from one rule. `@cache` lies between the two hits, so the
// scan has to go on after a miss, and the records follow the order of the attributes. The matcher
// itself leaves both in place; reducing the records of a callable is the job of
// `merge_entry_matches`.
TEST(FrameworkAttributes, EveryMatchingAttributeIsARecordAndRuleFieldsAreCopied) {
  World w;
  const FileId f = w.add_file("app.py", "python");
  const CallableId h = w.add(f, {.qualified_name = "app.h", .attributes = {"@get('/a')", "@cache", "@post('/b')"}});
  FrameworkRule r = rule("web", "python");
  r.attributes = {"get", "post"};
  // `rule()` sets Network, so Queue shows that the entry kind is copied from the rule and is not a
  // fixed value.
  r.kind = EntryKind::Queue;
  r.node = false;
  const auto got = match(w, r);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].detail, "get(\"/a\")");
  EXPECT_EQ(got[1].detail, "post(\"/b\")");
  for (const auto& m : got) {
    EXPECT_EQ(m.rule_id, "web");
    EXPECT_EQ(m.callable, h);
    EXPECT_EQ(m.handler, "app.h");
    EXPECT_EQ(m.entry_kind, EntryKind::Queue);
    EXPECT_FALSE(m.node);
  }
}

// Both callables fit the rule twice, by attribute and by method name, so each of these two stages
// has to leave them out. The first is barred by its synthetic flag although its language is right;
// the second is barred by the language, which `add` copies from its file. The closing check uses a
// rule with no lists at all.
TEST(FrameworkStages, SyntheticAndOtherLanguagesNeverMatch) {
  World w;
  const FileId py = w.add_file("a.py", "python");
  const FileId js = w.add_file("a.js", "javascript");
  w.add(py, {.qualified_name = "a.route_me", .attributes = {"@route"}, .synthetic = true});
  w.add(js, {.qualified_name = "route_me", .attributes = {"@route"}});
  FrameworkRule r = rule("demo", "python");
  r.attributes = {"route"};
  r.methods = {"route_me"};
  EXPECT_TRUE(match(w, r).empty());
  EXPECT_TRUE(match(w, rule("empty", "python")).empty());
}

TEST(FrameworkBaseTypes, ClimbsAncestorsUpToEightLevels) {
  // Class Ck declares base C(k+1); C0's method is the candidate; the rule names C{depth}.
  for (int depth : {1, 8, 9}) {
    World w;
    const FileId f = w.add_file("m.py", "python");
    const CallableId handler = w.add(f, {.qualified_name = "m.C0.handle", .bases = {"C1"}});
    // Base lists are recorded on callables, not on classes, so each class of the chain needs a
    // method to carry its list. The last turn, k = 8, makes C8 declare C9, which exists only as a
    // name in that list.
    for (int k = 1; k < 9; ++k) {
      w.add(f, {.qualified_name = "m.C" + std::to_string(k) + ".helper", .bases = {"C" + std::to_string(k + 1)}});
    }
    FrameworkRule r = rule("demo", "python");
    r.base_types = {"C" + std::to_string(depth)};
    const auto got = match(w, r);
    SCOPED_TRACE(depth);
    // The own list is level 0 (C1), so C8 is the eighth level and C9 the ninth: out of reach
    // for the handler, although C1's own method still reaches it.
    if (depth == 9) {
      // Other callables may match here, so the test asks only that the handler is missing and not
      // that the result is empty.
      for (const auto& m : got) EXPECT_NE(m.callable, handler);
      continue;
    }
    ASSERT_FALSE(got.empty());
    // The handler was added first and records follow graph order, so it leads. With depth 8 the
    // helpers of C1 to C7 climb to C8 as well, which is why the number of records is left open.
    EXPECT_EQ(got[0].callable, handler);
    // The evidence names the base that matched, wherever the climb found it: for depth 8 it is C8,
    // not the C1 that the handler's own class declares.
    EXPECT_EQ(got[0].evidence, "declares `C" + std::to_string(depth) + "`");
    EXPECT_EQ(got[0].match_kind, MatchKind::BaseType);
    EXPECT_EQ(got[0].detail, "");
  }
}

// Before the comparison a base text loses its type arguments, its namespace and its outer spaces,
// and case is ignored, so `Base[T]`, `pkg.Base` and ` base ` all answer to `Base`. `Other` stands
// first in each list, so the search has to look beyond the first entry.
TEST(FrameworkBaseTypes, BaseTextFormsCyclesAndMethodFilter) {
  for (const char* base : {"Base[T]", "Base<T>", "pkg.Base", "ns\\Base", " base "}) {
    World w;
    const FileId f = w.add_file("m.py", "python");
    w.add(f, {.qualified_name = "m.K.run", .bases = {"Other", base}});
    FrameworkRule r = rule("demo", "python");
    r.base_types = {"Base"};
    const auto got = match(w, r);
    ASSERT_EQ(got.size(), 1u) << base;
    EXPECT_EQ(got[0].evidence, std::string("declares `") + base + "`");  // quoted as written
  }
  {
    World w;  // A lists B, B lists A: the climb ends
    const FileId f = w.add_file("m.py", "python");
    w.add(f, {.qualified_name = "m.A.x", .bases = {"B"}});
    w.add(f, {.qualified_name = "m.B.y", .bases = {"A"}});
    FrameworkRule r = rule("demo", "python");
    // No list holds this name, so no early hit can cut the climb short and it has to deal with the
    // loop from A to B and back to A.
    r.base_types = {"Missing"};
    EXPECT_TRUE(match(w, r).empty());
  }
  {
    World w;  // with methods, only those names; each callable at most once
    const FileId f = w.add_file("v.py", "python");
    w.add(f, {.qualified_name = "v.V.get", .bases = {"View", "MethodView"}});
    w.add(f, {.qualified_name = "v.V.helper", .bases = {"View", "MethodView"}});
    FrameworkRule r = rule("demo", "python");
    r.base_types = {"View", "MethodView"};
    // Upper case here against `get` in the code shows that method names are compared without
    // regard to case. `helper` has the same bases and is dropped by this filter alone.
    r.methods = {"GET"};
    const auto got = match(w, r);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].handler, "v.V.get");
    // Two bases fit, yet there is one record, and it names `View`. That base comes first both in
    // the class's list and in the rule's, so the test does not tell which of the two orders
    // decides.
    EXPECT_EQ(got[0].evidence, "declares `View`");
  }
}

// Every third callable fits: 0, 3, 6 and so on up to 2598, which makes 867 of the 2600. The names
// are collected in the order of insertion and compared as a sequence, so the results of the jobs
// must be joined in graph order, not in the order in which the jobs finish.
TEST(FrameworkBaseTypes, ManyCallablesMatchOnceEachInGraphOrder) {
  // More callables than one job of the stage takes, and not a whole number of jobs.
  World w;
  const FileId f = w.add_file("m.py", "python");
  std::vector<std::string> expected;
  for (int i = 0; i < 2600; ++i) {
    const std::string name = "m.K" + std::to_string(i) + ".run";
    w.add(f, {.qualified_name = name, .bases = {i % 3 == 0 ? "Base" : "Other"}});
    if (i % 3 == 0) expected.push_back(name);
  }
  FrameworkRule r = rule("demo", "python");
  r.base_types = {"Base"};
  std::vector<std::string> handlers;
  for (const EntryMatch& m : match(w, r)) handlers.push_back(m.handler);
  EXPECT_EQ(handlers, expected);
}

// With no base types, a method name alone is enough, as for an interface that a type satisfies
// without naming it. The record therefore has the kind BaseType, and its evidence carries the
// rule's id. Once base types are set, the same list of methods only narrows them down and matches
// nothing by itself.
TEST(FrameworkMethods, OnlyWithoutBaseTypesAndNamingTheRule) {
  World w;
  const FileId f = w.add_file("s.go", "go");
  w.add(f, {.qualified_name = "main.Server.ServeHTTP"});
  w.add(f, {.qualified_name = "main.serve"});
  FrameworkRule r = rule("net-http", "go");
  r.methods = {"ServeHTTP"};
  EXPECT_EQ(seen(match(w, r)),
            (std::vector<Seen>{{"main.Server.ServeHTTP", MatchKind::BaseType, "",
                                "`ServeHTTP` satisfies an implicitly-implemented net-http interface"}}));
  r.base_types = {"Handler"};  // now a base-type rule: nobody declares Handler
  EXPECT_TRUE(match(w, r).empty());
}

// The rule has no lists; its id alone turns this stage on, as the last check shows by running
// another id over the same callables. Visibility is compared without regard to case but quoted as
// written, so `External` counts and keeps its capital. The detail is the simple name of the
// function.
TEST(FrameworkVisibility, SolidityPublicOnly) {
  World w;
  const FileId f = w.add_file("t.sol", "solidity");
  w.add(f, {.qualified_name = "Token.transfer", .visibility = "External"});
  w.add(f, {.qualified_name = "Token.burn", .visibility = "internal"});
  w.add(f, {.qualified_name = "Token.mint", .visibility = "public"});
  EXPECT_EQ(seen(match(w, rule("solidity-public", "solidity"))),
            (std::vector<Seen>{{"Token.transfer", MatchKind::Attribute, "transfer", "`External` visibility"},
                               {"Token.mint", MatchKind::Attribute, "mint", "`public` visibility"}}));
  EXPECT_TRUE(match(w, rule("other", "solidity")).empty());
}

// A callback counts when its name is `on_` plus a property of the same class, and the property is
// made by a call to one of the rule's observer types. `ui.Widget.on_text` meets all of this; each
// of the other callables fails one condition.
TEST(FrameworkObservers, CallbacksOfDeclaredProperties) {
  World w;
  const FileId f = w.add_file("ui.py", "python");
  // The owner is written in full, as it stands before the method in the qualified name:
  // `ui.Widget` and `text` lead to `ui.Widget.on_text`.
  w.record(f).class_attribute_calls.push_back({"ui.Widget", "text", "StringProperty", 2});
  w.record(f).class_attribute_calls.push_back({"ui.Widget", "count", "len", 3});
  w.add(f, {.qualified_name = "ui.Widget.on_text"});
  w.add(f, {.qualified_name = "ui.Widget.on_size"});   // no property size
  w.add(f, {.qualified_name = "ui.Widget.on_count"});  // count is not an observer type
  w.add(f, {.qualified_name = "on_text"});             // outside any class
  // Same method name, but the property belongs to `ui.Widget`, so the owner has to be compared
  // too.
  w.add(f, {.qualified_name = "ui.Other.on_text"});
  FrameworkRule r = rule("kivy", "python");
  r.observer_types = {"StringProperty", "NumericProperty"};
  EXPECT_EQ(seen(match(w, r)), (std::vector<Seen>{{"ui.Widget.on_text", MatchKind::Attribute, "",
                                                    "`on_text` is an observer callback for a declared property"}}));
}

// A reference is filed in lower case under its whole registrar text and under its shorter endings:
// `App.Router.Get` goes to `app.router.get`, `router.get` and `get`. A registrar rule can then be
// answered by a look-up, without a scan of all the references.
TEST(FrameworkMatchContext, RegistrarKeysStemsAndIndexes) {
  World w;
  const FileId a = w.add_file("src/.hidden", "javascript");
  const FileId b = w.add_file("src/a.b.js", "javascript");
  w.add(a, {.qualified_name = "run"});
  w.add(b, {.qualified_name = "go"});
  w.add(b, {.qualified_name = "<external>::go", .synthetic = true});
  w.add_reference(b, "h1", "App.Router.Get");
  w.add_reference(b, "h2", "Api::get");
  w.add_reference(b, "h3", "app.");
  w.add_reference(b, "h4", "");  // no registrar text: not filed
  FrameworkRule r = rule("demo", "javascript");
  // Only the texts that some rule asks for are kept.
  r.registrars = {"get", "router.get", "App.Router.Get", "api::get", "", "app."};
  const FrameworkRule* detected[] = {&r};
  const auto ctx = new_framework_match_context(w.graph, w.files, detected);
  const LanguageIndexes& idx = ctx.indexes_for("javascript");
  // A key that is not in the index gives an empty list, so a wrong key shows up as a failed
  // comparison and the end iterator is not dereferenced.
  auto refs = [&](const std::string& key) {
    std::vector<std::string> out;
    if (auto it = idx.registrars.find(key); it != idx.registrars.end()) {
      for (const auto& ref : it->second) out.push_back(ref.site->callee);
    }
    return out;
  };
  EXPECT_EQ(refs("get"), (std::vector<std::string>{"h1", "h2"}));
  EXPECT_EQ(refs("router.get"), (std::vector<std::string>{"h1"}));
  EXPECT_EQ(refs("app.router.get"), (std::vector<std::string>{"h1"}));
  EXPECT_EQ(refs("api::get"), (std::vector<std::string>{"h2"}));
  // `app.` ends in a separator, so its last segment is empty and h3 is filed under the empty key.
  // h4, whose whole text is empty, must not turn up beside it.
  EXPECT_EQ(refs(""), (std::vector<std::string>{"h3"}));
  EXPECT_EQ(refs("app."), (std::vector<std::string>{"h3"}));
  EXPECT_EQ(idx.registrars.size(), 6u);
  // `detected` holds a pointer to `r`, so the next context sees the shorter list and keeps one key
  // of the six. `idx` still refers to the first context, which stays alive for the checks below.
  r.registrars = {"get"};
  EXPECT_EQ(new_framework_match_context(w.graph, w.files, detected).indexes_for("javascript").registrars.size(), 1u);

  // The stem is the file name without its last extension: `src/a.b.js` gives `a.b`. The leading
  // dot of `.hidden` does not start an extension, so that name stays whole.
  EXPECT_EQ(idx.names.by_module(".hidden", "run").size(), 1u);
  EXPECT_EQ(idx.names.by_module("a.b", "go").size(), 1u);
  EXPECT_EQ(idx.names.named("go").size(), 1u);  // "<external>::go" stays out
}

TEST(FrameworkMatchContext, LaterBasesWinAndSameFileCallees) {
  World w;
  const FileId f = w.add_file("m.py", "python");
  const FileId g = w.add_file("n.py", "python");
  // Both callables are put at byte 10 on purpose, to make their positions clash. Left to itself,
  // `add` would give each its own slot at 1000 times its id.
  const CallableId one = w.add(f, {.qualified_name = "m.A.x", .bases = {"First"}, .start_byte = 10});
  const CallableId two = w.add(f, {.qualified_name = "m.B.y", .bases = {"Second"}, .start_byte = 10});
  const CallableId other = w.add(g, {.qualified_name = "n.z"});
  // A run of one type's callables: the later list is the type's too.
  w.add(f, {.qualified_name = "m.C.p", .bases = {"Early"}, .start_byte = 20});
  w.add(f, {.qualified_name = "m.C.q", .bases = {"Late"}, .start_byte = 30});
  w.add_edge(one, two);    // same file: two is a same-file callee
  w.add_edge(two, other);  // across files: not
  w.add_edge(one, one);    // itself: not
  FrameworkRule r = rule("demo", "python");
  const FrameworkRule* detected[] = {&r};
  const auto ctx = new_framework_match_context(w.graph, w.files, detected);
  const auto* bases = ctx.indexes_for("python").bases.at_position({f, 10});
  ASSERT_NE(bases, nullptr);
  EXPECT_EQ(*bases, (std::vector<std::string>{"Second"}));
  const auto* of_c = ctx.indexes_for("python").bases.of_type("C");
  ASSERT_NE(of_c, nullptr);
  // The later list replaces the earlier one and is not added to it, so `Early` is gone.
  EXPECT_EQ(*of_c, (std::vector<std::string>{"Late"}));
  // The position of A's method was taken over by B's, but the look-up by type is separate and
  // still finds A's own list.
  const auto* of_a = ctx.indexes_for("python").bases.of_type("A");
  ASSERT_NE(of_a, nullptr);
  EXPECT_EQ(*of_a, (std::vector<std::string>{"First"}));
  EXPECT_TRUE(ctx.same_file_callees.contains(two));
  // The only edge into `one` is its own recursive call, and that must not make it look like a
  // helper called by others in its file.
  EXPECT_FALSE(ctx.same_file_callees.contains(one));
  EXPECT_FALSE(ctx.same_file_callees.contains(other));
  // Asking for a language that no file or rule here has is an error in the caller, not an empty
  // result.
  EXPECT_THROW((void)ctx.indexes_for("ruby"), InvariantViolation);
}

}  // namespace
}  // namespace qov
