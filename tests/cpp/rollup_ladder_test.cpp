// The rollup ladder's choice (with a renderer whose token counts the test decides), and
// the rollup step's notices, audit event and measuring renderer.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "driver/rollup.hpp"
#include "format/render.hpp"
#include "format_fixture.hpp"

namespace qov {
namespace {

using format_fixture::callable;
using format_fixture::edge;
using format_fixture::file;

// Text the parser refuses comes back as a message string, and std::get then throws, so a mistyped
// level fails the test instead of passing as some default.
RollupLevel level_of(const char* text) {
  auto parsed = parse_rollup_level(text);
  return std::get<RollupLevel>(parsed);
}

// Three callables in two files and two languages. The first edge stays inside the Python file and
// the second crosses to the Rust one, so grouping by language leaves two nodes and a single edge.
Graph make_graph() {
  Graph g = graph_new();
  insert_file(g, file(FileId{1}, "/qov-ladder/p/a/x.py", "python", 1, 0));
  insert_file(g, file(FileId{2}, "/qov-ladder/p/b/y.rs", "rust", 1, 0));
  insert_callable(g, callable(CallableId{1}, "x.A.m", "m", CallableKind::Method, "python", FileId{1}, 1));
  insert_callable(g, callable(CallableId{2}, "x.f", "f", CallableKind::Function, "python", FileId{1}, 5));
  insert_callable(g, callable(CallableId{3}, "y::g", "g", CallableKind::Function, "rust", FileId{2}, 1));
  g.edges.push_back(edge(CallableId{1}, CallableId{2}, ViaKind::Direct, "intra-file", 2));
  g.edges.push_back(edge(CallableId{2}, CallableId{3}, ViaKind::Direct, "cross-file:imports", 6));
  return g;
}

// With this root the display paths are `p/a/x.py` and `p/b/y.rs`.
const std::vector<InputRoot> kRoots = {{"/qov-ladder", ""}};

// A renderer whose estimate is `tokens[level]` for a graph rolled up to that level
// ("callable" for a graph without group nodes). Token counts must be multiples of 5.
RollupRenderer fake_renderer(std::map<std::string, std::uint64_t> tokens) {
  return [tokens](const Graph& g) {
    std::string level = "callable";
    for (const auto& [id, node] : g.callables) {
      // Group nodes carry the name of their level, and that name is the key into `tokens`. A level
      // absent from the map makes `at` throw.
      if (node.rollup) level = node.rollup->level;
    }
    std::string text;
    // A short word counts for two and a half tokens, so 700 tokens become 280 words, which
    // estimate back to exactly 700. A number that is no multiple of 5 would be cut by the integer
    // division.
    for (std::uint64_t i = 0; i < tokens.at(level) * 2 / 5; ++i) text += "w ";
    return text;
  };
}

TEST(RollupLadder, ChoosesTheFinestFittingLevel) {
  // Each rung is smaller than the one before it, so a budget equal to a rung's count stops the
  // ladder exactly there.
  const std::map<std::string, std::uint64_t> falling = {
      {"callable", 1000}, {"type", 900}, {"module", 800}, {"file", 700}, {"package", 600},
      {"dir:3", 500},     {"dir:2", 400}, {"dir:1", 300}, {"language", 200}};
  std::map<std::string, std::uint64_t> flat = falling;
  // With every rung at 1000 no grouping gains anything over the plain graph.
  for (auto& [k, v] : flat) v = 1000;
  std::map<std::string, std::uint64_t> tie = flat;
  // Two neighbouring rungs share the lowest count, which shows which of them wins when nothing
  // fits.
  tie["type"] = tie["module"] = 500;
  // The full ladder in the order it is tried, from finest to coarsest. Directory rungs run from
  // the deepest to the shallowest.
  const std::vector<std::string> all = {"callable", "type",  "module", "file",    "package",
                                        "dir:3",    "dir:2", "dir:1",  "language"};

  struct Case {
    const char* title;
    // Without a budget just the requested level is rendered, or the plain graph if none is given,
    // and the result is never over budget.
    std::optional<std::uint64_t> budget;
    const char* level;  // nullptr: absent
    std::map<std::string, std::uint64_t> tokens;
    // Levels expected to be measured, in order. Rungs after the first fit must not appear.
    std::vector<std::string> attempts;
    std::string chosen;
    bool over;
  };
  // A count equal to the budget fits. With 700 the ladder measures 1000, 900 and 800, then stops
  // at 700 for `file`. A requested directory level drops the rungs with a smaller depth number:
  // `dir:2` keeps dir:3 and dir:2 but not dir:1, and `dir:5` leaves `language` alone. If nothing
  // fits, the smallest measured rung is taken and `over` is set.
  const Case cases[] = {
      {"no budget, no level", std::nullopt, nullptr, falling, {"callable"}, "callable", false},
      {"no budget, callable", std::nullopt, "none", falling, {"callable"}, "callable", false},
      {"no budget, module", std::nullopt, "module", falling, {"module"}, "module", false},
      {"the un-rolled graph fits", 1000, nullptr, falling, {"callable"}, "callable", false},
      {"first fit at file", 700, nullptr, falling, {"callable", "type", "module", "file"}, "file", false},
      {"nothing fits, language smallest", 100, nullptr, falling, all, "language", true},
      {"budget 0", 0, "callable", falling, all, "language", true},
      {"nothing renders smaller than the un-rolled graph", 100, nullptr, flat, all, "callable", true},
      {"a tie keeps the finer rung", 100, "type", tie,
       {"type", "module", "file", "package", "dir:3", "dir:2", "dir:1", "language"}, "type", true},
      {"dir:1 counts as coarser than dir:3", 350, "dir:1", falling, {"dir:3", "dir:2", "dir:1"}, "dir:1", false},
      {"dir:2 never tries dir:1", 100, "dir:2", falling, {"dir:3", "dir:2", "language"}, "language", true},
      {"dir:5 tries language alone", 100, "dir:5", falling, {"language"}, "language", true},
      {"language missed", 100, "language", falling, {"language"}, "language", true},
  };
  for (const Case& c : cases) {
    RollupIdSets ids;
    const std::optional<RollupLevel> level = c.level ? std::optional(level_of(c.level)) : std::nullopt;
    RollupOutcome out = rollup_ladder(make_graph(), fake_renderer(c.tokens), c.budget, level, ids, kRoots);
    std::vector<std::string> attempts;
    for (const RollupAttempt& a : out.attempts) {
      attempts.push_back(rollup_level_name(a.level));
      // The name just pushed is the key, so this ties each attempt to the count the renderer was
      // told to produce for that level.
      EXPECT_EQ(a.tokens, c.tokens.at(attempts.back())) << c.title;
    }
    EXPECT_EQ(attempts, c.attempts) << c.title;
    EXPECT_EQ(rollup_level_name(out.level), c.chosen) << c.title;
    EXPECT_EQ(out.over_budget, c.over) << c.title;
    // Plain callables have a null `rollup`. The first node stands for the whole graph here, which
    // works because the test graph is never empty.
    const bool rolled = out.graph.callables.at_position(0).second.rollup.get() != nullptr;
    EXPECT_EQ(rolled, c.chosen != "callable") << c.title;
    if (rolled) {
      EXPECT_EQ(out.graph.callables.at_position(0).second.rollup->level, c.chosen) << c.title;
    }
  }

  // An attempt records the measured graph's size.
  RollupIdSets ids;
  // The expected values are two groups, one edge and 200 tokens: the call from `x.A.m` to `x.f`
  // disappears inside the Python group.
  RollupOutcome lang = rollup_ladder(make_graph(), fake_renderer(falling), std::nullopt, level_of("language"), ids, kRoots);
  EXPECT_EQ(lang.attempts.front(), (RollupAttempt{2, 1, 200, level_of("language")}));
}

AnalysisOptions rollup_options(std::optional<std::uint64_t> budget, const char* level) {
  AnalysisOptions o;
  o.rollup = budget;
  // A null level leaves `rollup_by` unset, which differs from asking for `callable`: the first
  // with no budget makes the step do nothing, the second still records an attempt.
  if (level) o.rollup_by = level_of(level);
  return o;
}

// Everything one call of the step produced, kept together so that a test can compare notices with
// the attempts in the audit event.
struct StepRun {
  Graph graph;
  std::vector<Notice> notices;
  std::vector<AuditEvent> events;
  // Expects exactly one event and returns a copy of its attempts. An empty list or another event
  // type throws instead of yielding wrong numbers.
  std::vector<RollupAttempt> attempts() const {
    EXPECT_EQ(events.size(), 1u);
    return std::get<RollupAttemptsEvent>(events.at(0)).attempts;
  }
};

// The graph is consumed by the move, so the default argument builds a new one for each call.
StepRun step(const AnalysisOptions& o, Graph g = make_graph()) {
  StepRun run;
  run.graph = rollup_step(std::move(g), o, kRoots, run.notices, run.events);
  return run;
}

TEST(RollupStep, Notices) {
  const StepRun nothing = step(AnalysisOptions{});
  EXPECT_TRUE(nothing.notices.empty() && nothing.events.empty());
  EXPECT_EQ(nothing.graph.callables.size(), 3u);

  // Asking for `callable` leaves the graph as it was and prints nothing, yet the measurement is
  // still recorded.
  const StepRun callable_level = step(rollup_options(std::nullopt, "callable"));
  EXPECT_TRUE(callable_level.notices.empty());
  EXPECT_EQ(callable_level.attempts().size(), 1u);
  EXPECT_EQ(callable_level.graph.edges, make_graph().edges);

  const StepRun module = step(rollup_options(std::nullopt, "module"));
  // Without a budget there is a single attempt, so the first one is also the chosen one.
  const RollupAttempt m = module.attempts().at(0);
  ASSERT_EQ(module.notices.size(), 1u);
  EXPECT_EQ(module.notices[0].text, "qov: ROLLED UP to `module` \xE2\x80\x94 3 callable(s) -> " +
                                        std::to_string(m.callables) + " group node(s), 2 edge(s) -> " +
                                        std::to_string(m.edges) + " (" + std::to_string(m.tokens) + " est. tokens)\n");
  EXPECT_FALSE(module.notices[0].flag);
  EXPECT_EQ(audit_event_kind(module.events[0]), 21);

  // The un-rolled graph is measured first and already fits, so attempt 0 holds the count that the
  // notice quotes.
  const StepRun roomy = step(rollup_options(100'000'000, nullptr));
  ASSERT_EQ(roomy.notices.size(), 1u);
  EXPECT_EQ(roomy.notices[0].text, "qov: --rollup 100000000 not needed \xE2\x80\x94 the graph renders to about " +
                                       std::to_string(roomy.attempts().at(0).tokens) + " token(s)\n");
  EXPECT_TRUE(roomy.notices[0].flag);

  // Starting at `language` leaves one rung, and budget 0 cannot be met by it. The rollup notice
  // comes first, then the warning.
  const StepRun tight = step(rollup_options(0, "language"));
  const RollupAttempt l = tight.attempts().at(0);
  ASSERT_EQ(tight.notices.size(), 2u);
  EXPECT_EQ(tight.notices[0].text, "qov: ROLLED UP to `language` \xE2\x80\x94 3 callable(s) -> 2 group node(s), 2 "
                                   "edge(s) -> 1 (" + std::to_string(l.tokens) + " est. tokens, budget 0)\n");
  EXPECT_EQ(tight.notices[1].text,
            "warning: --rollup 0 could not be met. `language` is the smallest grouping qov could produce and it still "
            "renders to about " + std::to_string(l.tokens) +
                " token(s); the output is OVER the budget you asked for. Narrow it with --filter or --exclude-* "
                "\xE2\x80\x94 no further rollup is available.\n");

  // One lone callable: every grouping renders at least as large as the callable itself.
  Graph one = graph_new();
  insert_file(one, file(FileId{1}, "/qov-ladder/a.py", "python", 1, 0));
  insert_callable(one, callable(CallableId{1}, "f", "f", CallableKind::Function, "python", FileId{1}, 1));
  const StepRun full = step(rollup_options(1, nullptr), std::move(one));
  const auto attempts = full.attempts();
  // A precondition for the warning below: if some grouping did render smaller than the plain
  // graph, the step would pick it and report a different text.
  for (const RollupAttempt& a : attempts) ASSERT_GE(a.tokens, attempts.front().tokens) << rollup_level_name(a.level);
  ASSERT_EQ(full.notices.size(), 1u);
  EXPECT_EQ(full.notices[0].text,
            "warning: --rollup 1 could not be met. No grouping qov has renders smaller than the un-rolled graph here, "
            "so the output is the full graph at about " + std::to_string(attempts.front().tokens) +
                " token(s) \xE2\x80\x94 OVER the budget. Narrow it with --filter or --exclude-*.\n");
  EXPECT_FALSE(full.graph.callables.at_position(0).second.rollup);
}

TEST(RollupStep, MeasuringRenderer) {
  const Graph g = make_graph();
  // Renders straight through render_graph as the reference, so each check shows which scheme and
  // location setting the measuring renderer passed on.
  auto direct = [&g](OutputFormat f, NodeIdScheme s, bool locations) {
    return render_graph(g, f, s, locations).value();
  };
  AnalysisOptions o;
  o.rollup_format = OutputFormat::Json;
  o.node_ids = NodeIdScheme::Short;
  // JSON is measured with hash ids even though short ones were requested.
  EXPECT_EQ(make_rollup_renderer(o)(g), direct(OutputFormat::Json, NodeIdScheme::Hash, false));
  o.rollup_format = OutputFormat::Mermaid;
  // With no scheme requested, Mermaid falls back to short ids and Dot to hash ids. The options
  // object is reused, so `locations` stays on for the checks that follow.
  o.node_ids.reset();
  o.locations = true;
  EXPECT_EQ(make_rollup_renderer(o)(g), direct(OutputFormat::Mermaid, NodeIdScheme::Short, true));
  o.rollup_format = OutputFormat::Dot;
  EXPECT_EQ(make_rollup_renderer(o)(g), direct(OutputFormat::Dot, NodeIdScheme::Hash, true));
  // Unlike JSON, Dot follows the requested scheme.
  o.node_ids = NodeIdScheme::Short;
  EXPECT_EQ(make_rollup_renderer(o)(g), direct(OutputFormat::Dot, NodeIdScheme::Short, true));

  // A path that is not valid UTF-8 is measured lossily instead of failing the run.
  Graph odd = make_graph();
  // The byte 0xFF cannot occur in valid UTF-8. `find` gives a usable pointer here because
  // make_graph inserted file 1.
  odd.files.find(FileId{1})->path = "/qov-ladder/p/\xFF.py";
  o.rollup_format = OutputFormat::Json;
  // These three bytes are U+FFFD, the replacement character. It takes the place of the bad byte
  // and the rest of the name survives.
  EXPECT_NE(make_rollup_renderer(o)(odd).find("\xEF\xBF\xBD.py"), std::string::npos);
}

}  // namespace
}  // namespace qov
