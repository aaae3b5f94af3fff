// The one tree walk and the grammar tables that plugins dispatch on.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "lang/grammar_table.hpp"
#include "lang/tree_walk.hpp"
#include "plugin_helpers_fixture.hpp"

namespace qov {
namespace {

using testing::Parsed;

// "+kind" on the way down, "-kind" on the way up, for the named nodes only.
struct Recorder {
  std::vector<std::string> events;
  std::string skip;  // a kind whose children are not visited
  std::string stop;  // a kind that ends the walk
  // The event is recorded before the verdict, so a node that is skipped or ends the walk still
  // leaves its "+". The kind is compared for unnamed nodes too, though they record nothing.
  Descend enter(TSNode node) {
    const std::string kind = ts_node_type(node);
    if (ts_node_is_named(node)) events.push_back("+" + kind);
    if (kind == stop) return Descend::Stop;
    return kind == skip ? Descend::Skip : Descend::Children;
  }
  void leave(TSNode node) {
    if (ts_node_is_named(node)) events.push_back("-" + std::string(ts_node_type(node)));
  }
};

TEST(TreeWalk, EntersGoingDownLeavesComingUpSkipsAndStops) {
  const Parsed p("python", "f(x)\ny\n");
  Recorder all;
  walk_tree(p.root(), all);
  // The parentheses of `f(x)` are nodes as well, but unnamed, so they are missing from this list.
  EXPECT_EQ(all.events, (std::vector<std::string>{"+module", "+expression_statement", "+call", "+identifier",
                                                  "-identifier", "+argument_list", "+identifier", "-identifier",
                                                  "-argument_list", "-call", "-expression_statement",
                                                  "+expression_statement", "+identifier", "-identifier",
                                                  "-expression_statement", "-module"}));
  Recorder skipping{.events = {}, .skip = "call", .stop = ""};
  walk_tree(p.root(), skipping);
  // Skipping drops the children only: "-call" still follows "+call", and the walk goes on to the
  // statement `y`.
  EXPECT_EQ(skipping.events, (std::vector<std::string>{"+module", "+expression_statement", "+call", "-call",
                                                       "-expression_statement", "+expression_statement",
                                                       "+identifier", "-identifier", "-expression_statement",
                                                       "-module"}));
  Recorder stopping{.events = {}, .skip = "", .stop = "argument_list"};
  walk_tree(p.root(), stopping);
  // After Stop no node is left, neither the one that stopped the walk nor its open ancestors, so
  // the list ends on a "+" and a visitor can't count on paired calls.
  EXPECT_EQ(stopping.events,
            (std::vector<std::string>{"+module", "+expression_statement", "+call", "+identifier", "-identifier",
                                      "+argument_list"}));
  // A walk of a subtree stays inside it.
  Recorder sub;
  // The call has a parent and a later statement after it; a walk that climbed past its start would
  // end on another event than "-call".
  walk_tree(p.find("call"), sub);
  EXPECT_EQ(sub.events.front(), "+call");
  EXPECT_EQ(sub.events.back(), "-call");

  // Depth costs no call stack.
  std::string deep = "x = ";
  // Each level gives one parenthesized expression and two parenthesis tokens, so 50,000 levels
  // make about 150,000 nodes, above the bound of 100,000 checked below.
  for (int i = 0; i < 50000; ++i) deep += "(";
  deep += "1";
  for (int i = 0; i < 50000; ++i) deep += ")";
  const Parsed d("python", deep + "\n");
  std::size_t entered = 0;
  std::size_t left = 0;
  // The counts are references because the visitor is passed as a temporary; the totals must
  // outlive it.
  struct Counter {
    std::size_t& entered;
    std::size_t& left;
    Descend enter(TSNode) {
      ++entered;
      return Descend::Children;
    }
    void leave(TSNode) { ++left; }
  };
  walk_tree(d.root(), Counter{entered, left});
  EXPECT_GT(entered, 100000u);
  // Holds because this visitor never answers Stop, which would leave open nodes without their
  // `leave`.
  EXPECT_EQ(entered, left);
}

// A visitor that throws leaves nothing behind (the sanitizer build reports a leaked cursor).
TEST(TreeWalk, AnExceptionFromTheVisitorFreesTheCursor) {
  const Parsed p("python", "def f():\n    g(h(1))\n");
  struct Thrower {
    Descend enter(TSNode node) {
      // The only integer sits inside both calls, so the exception leaves the walk while many
      // ancestors are still open.
      if (std::string_view(ts_node_type(node)) == "integer") throw std::runtime_error("bad node");
      return Descend::Children;
    }
  };
  EXPECT_THROW(walk_tree(p.root(), Thrower{}), std::runtime_error);
}

// Frames close on the node that opened them, not on any node that happens to be left.
TEST(TreeWalk, ScopeFramesCloseOnTheirOwnNode) {
  const Parsed p("python", "def a():\n    def b():\n        x\n    y\n");
  struct Scopes {
    ScopeStack<std::string> frames;
    std::vector<std::string> seen;  // innermost frame at each identifier
    Descend enter(TSNode node) {
      const std::string_view kind = ts_node_type(node);
      if (kind == "function_definition") {
        frames.open(node, "def@" + std::to_string(ts_node_start_point(node).row + 1));
      }
      // Sampled at expression statements only, after any frame for this node is opened; the
      // function names `a` and `b` add nothing to `seen`.
      if (kind == "expression_statement") seen.push_back(frames.empty() ? "" : frames.innermost());
      return Descend::Children;
    }
    void leave(TSNode node) {
      // `leave` runs for every node, so without this test the identifier `x` would already close
      // the frame of `b`.
      if (frames.opened_by(node)) frames.close();
    }
  } v;
  // This frame belongs to no node, so no `leave` closes it and it is the one left after the walk.
  v.frames.open_unbound("module");
  walk_tree(p.root(), v);
  // `x` is seen inside `b`, defined on row 1 and so "def@2"; `y` comes after that frame has closed
  // and sees `a`, "def@1".
  EXPECT_EQ(v.seen, (std::vector<std::string>{"def@2", "def@1"}));
  ASSERT_EQ(v.frames.size(), 1u);
  EXPECT_EQ(v.frames.innermost(), "module");
}

// `Other` is the answer for whatever the table doesn't list, so it has no entry there and the
// listed kinds start at 1.
enum class TestKind : std::uint8_t { Other, Call, Identifier, Async, Missing };
enum class TestField : std::uint8_t { Function, Nope };
constexpr GrammarName<TestKind> kTestKinds[] = {
    {TestKind::Call, "call"}, {TestKind::Identifier, "identifier"}, {TestKind::Async, "async"},
    {TestKind::Missing, "no_such_kind"}};
constexpr GrammarName<TestField> kTestFields[] = {{TestField::Function, "function"}, {TestField::Nope, "nope"}};
// Entries must follow the enumerators without a gap: the full table runs 1, 2, 3, 4 from `Call`,
// while the one without its first entry begins at 2 and is refused.
static_assert(names_in_order<TestKind>(kTestKinds, 1));
static_assert(!names_in_order<TestKind>(std::span(kTestKinds).subspan(1), 1));

TEST(GrammarTable, ResolvesKindsAndFieldsOnceAndReportsWhatTheGrammarLacks) {
  // Construction accepts names the grammar lacks and collects them in `gaps()`, kinds before
  // fields; `checked()` is what turns them into an exception.
  const GrammarTable<TestKind, TestField> table(grammar_language("python"), kTestKinds, kTestFields);
  EXPECT_EQ(table.gaps(), (std::vector<std::string>{"kind no_such_kind", "field nope"}));
  EXPECT_THROW(table.checked(), InvariantViolation);
  // Against another grammar the first kind is missing too, and reported first.
  const GrammarTable<TestKind, TestField> other(grammar_language("rust"), kTestKinds, kTestFields);
  EXPECT_EQ(other.gaps(), (std::vector<std::string>{"kind call", "kind no_such_kind", "field nope"}));

  const Parsed p("python", "async def f():\n    await g(x)\n");
  const TSNode call = p.find("call");
  EXPECT_EQ(table.kind(call), TestKind::Call);
  EXPECT_EQ(table.kind(table.field(call, TestField::Function)), TestKind::Identifier);
  EXPECT_EQ(table.kind(p.find("async")), TestKind::Async);  // an anonymous token
  // The grammar has this kind but the table doesn't list it, so it maps to `Other` and is not a
  // gap.
  EXPECT_EQ(table.kind(p.find("argument_list")), TestKind::Other);
  // A null node gets an answer too, so the result of a field lookup that finds nothing can be
  // passed to `kind` directly.
  EXPECT_EQ(table.kind(TSNode{}), TestKind::Other);
  EXPECT_TRUE(table.is(call, TestKind::Call));

  // A null language is reported as the first gap instead of failing in the constructor.
  const GrammarTable<TestKind, TestField> unlinked(nullptr, kTestKinds, kTestFields);
  EXPECT_EQ(unlinked.gaps().front(), "grammar not linked");
}

}  // namespace
}  // namespace qov
