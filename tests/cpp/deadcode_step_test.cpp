// The dead-code step: the user's patterns, the unmatched configuration entries, marking
// by band, its notices and its errors; and the report of unreferenced callables.
#include <gtest/gtest.h>

#include "deadcode_fixture.hpp"
#include "driver/deadcode_step.hpp"
#include "driver/unreferenced_report.hpp"
#include "format/deadcode_banner.hpp"

namespace qov {
namespace {

using deadcode_fixture::GraphBuilder;
using Strings = std::vector<std::string>;

// main; _low (a self call of its name in the file: low); _high (high); pub (public:
// medium); _attr (high, with an attribute).
struct StepGraph {
  GraphBuilder b;
  FileId file;
  StepGraph() {
    file = b.file("m.py", "python");
    b.add("m.main", "python", file);
    // These become nodes 1 to 4, after `m.main` at 0; later lines and the expected mark order
    // depend on this sequence.
    for (const char* name : {"m._low", "m._high", "m.pub", "m._attr"}) {
      const auto n = b.add(name, "python", file);
      b.node(n).vis = std::string_view(name).starts_with("m._") ? Visibility::Private : Visibility::Public;
    }
    // Node 4 is `m._attr`, the last name in the loop. Adding or moving a name there would put the
    // attribute on another callable.
    b.node(4).attributes = {"@deprecated"};
    b.unresolved("_low", file, UnresolvedReasonKind::NoCandidateInFile, "self");
  }
};

struct StepRun {
  // Begins as an error, so a helper that forgot to run the step could not be taken for a success.
  Result<DeadCodeOutcome> outcome = Error("not run");
  std::vector<Notice> notices;
  Strings marked;  // "name=band" for every marked callable, graph order
};

// Runs the step and gathers its three effects: the outcome, the notices and the marks. The marks
// are written into `graph` itself, so each run needs a fresh graph or it would see those of the
// run before.
StepRun run_step(Graph& graph, const AnalysisOptions& options, const DeadcodeConfig& config = {},
                 const Strings& views = {}) {
  StepRun r;
  r.outcome = run_deadcode_step(options, graph, {}, {}, views, config, std::nullopt, {}, r.notices);
  for (const auto& [id, c] : graph.callables) {
    if (c.unreferenced) r.marked.push_back(c.qualified_name + "=" + std::string(text_of(*c.unreferenced)));
  }
  return r;
}

Strings texts(const std::vector<Notice>& notices) {
  Strings out;
  // A marker notice is shown by its enum number, so reordering `NoticeKind` changes the expected
  // `<marker 4>`.
  for (const Notice& n : notices) out.push_back(n.marker ? "<marker " + std::to_string(int(*n.marker)) + ">" : n.text);
  return out;
}

// The bytes before `BEST` are a UTF-8 dash. The space after `\x94` has to stay, since the `B`
// would otherwise be read as another digit of the escape.
std::string summary(int marked, const char* confidence, int withheld) {
  return "qov: dead-code: " + std::to_string(marked) + " callable(s) marked unreferenced at " + confidence +
         " confidence, " + std::to_string(withheld) + " withheld \xE2\x80\x94 BEST EFFORT, every finding is a hypothesis\n";
}

TEST(DeadCodeStep, MarksByThreshold) {
  struct Case {
    Confidence threshold;
    Strings marked;
    std::string summary;
  };
  // The four findings are two high, one medium and one low. The threshold splits them into marked
  // and withheld, 2 and 2, then 3 and 1, then 4 and 0, so the two numbers always add up to 4.
  const Case cases[] = {
      {Confidence::High, {"m._high=high", "m._attr=high"}, summary(2, "high", 2)},
      {Confidence::Medium, {"m._high=high", "m.pub=medium", "m._attr=high"}, summary(3, "medium", 1)},
      {Confidence::Low, {"m._low=low", "m._high=high", "m.pub=medium", "m._attr=high"}, summary(4, "low", 0)},
  };
  for (const Case& c : cases) {
    StepGraph g;
    AnalysisOptions o;
    o.dead_code_confidence = c.threshold;
    StepRun r = run_step(g.b.graph, o);
    ASSERT_TRUE(r.outcome.ok()) << r.outcome.error().to_line();
    EXPECT_EQ(r.marked, c.marked);
    EXPECT_EQ(r.outcome.value().marked, c.marked.size());
    // Stays at 4 for each threshold: the threshold limits what is marked in the graph, not what
    // the report contains.
    EXPECT_EQ(r.outcome.value().report.finding_count, 4u);
    EXPECT_EQ(texts(r.notices), (Strings{"<marker 4>", c.summary}));
    // The summary is the second notice, after the marker, and it is the one that carries the flag.
    EXPECT_TRUE(r.notices[1].flag);
  }
}

TEST(DeadCodeStep, NoFindingsStillReports) {
  GraphBuilder b;
  b.add("m.main");
  StepRun r = run_step(b.graph, AnalysisOptions{});
  ASSERT_TRUE(r.outcome.ok());
  EXPECT_EQ(texts(r.notices), (Strings{"<marker 4>", summary(0, "high", 0)}));
  EXPECT_TRUE(r.outcome.value().report.unmatched_entries.empty());
  // The report carries the output layer's header unchanged.
  const DeadCodeReport& report = r.outcome.value().report;
  const DeadCodeReportHeader header = deadcode_banner();
  // The extra parentheses keep the macro from splitting its argument at the commas inside the
  // braces.
  EXPECT_EQ((DeadCodeReportHeader{report.schema, report.banner, report.version, report.best_effort}), header);
}

// Gives one finding several filters that could claim it and checks which configuration entries
// still count as used.
TEST(DeadCodeStep, PatternsDropFindingsAndRecordUnusedEntries) {
  StepGraph g;
  AnalysisOptions o;
  o.dead_code_confidence = Confidence::Low;
  o.ignore_names = {"_high$"};
  o.ignore_attributes = {"deprec"};
  DeadcodeConfig config;
  // The same unmatched pattern is given twice on purpose: it must be reported twice. `^m\.main$`
  // counts as matched even though another rule supplies the root's kind.
  config.roots = {"nothing-matches", "^m\\.main$", "nothing-matches"};
  config.root_attributes = {"never"};
  // An allow entry counts as used only if it is the first to match a finding that `ignore_names`
  // has left over. `_high` therefore comes too late, and the glob takes `pub` before the plain
  // `pub` entry can.
  config.allow = {{"_high", "shadowed by ignore_names"},
                  {"glob:m.pu*", "outside the view, still used"},
                  {"pub", "the second allow for pub: not used"},
                  {"zzz", "matches nothing"}};
  // `pub` is missing from the view and is dropped by it, yet its allow entry is still credited.
  StepRun r = run_step(g.b.graph, o, config, {"_low", "_high", "_attr"});
  ASSERT_TRUE(r.outcome.ok()) << r.outcome.error().to_line();
  // _high by ignore_names, pub by the view and an allow entry, _attr by its attribute.
  EXPECT_EQ(r.marked, Strings{"m._low=low"});
  const DeadCodeReport& report = r.outcome.value().report;
  ASSERT_EQ(report.findings.size(), 1u);
  // Dropped findings leave the report altogether and are not counted as withheld, unlike those
  // below the threshold; hence the summary of 1 and 0.
  EXPECT_EQ(report.finding_count, 1u);
  // Entries keep the order of the configuration, roots first and then allow names. The unmatched
  // root attribute `never` is not listed.
  EXPECT_EQ(report.unmatched_entries, (Strings{"nothing-matches", "nothing-matches", "_high", "pub", "zzz"}));
  ASSERT_EQ(report.roots.size(), 1u);
  EXPECT_EQ(report.roots[0].kind, "builtin:main");  // the built-in rule came first
  EXPECT_EQ(texts(r.notices), (Strings{"<marker 4>", summary(1, "low", 0)}));
}

TEST(DeadCodeStep, UserRootsAndAttributeRoots) {
  StepGraph g;
  DeadcodeConfig config;
  config.roots = {"glob:m._hi*"};
  config.root_attributes = {"^@deprecated$"};
  StepRun r = run_step(g.b.graph, AnalysisOptions{}, config);
  ASSERT_TRUE(r.outcome.ok());
  Strings roots;
  for (const RootRecord& root : r.outcome.value().report.roots) roots.push_back(root.qualified_name + " " + root.reason);
  EXPECT_EQ(roots, (Strings{"m.main entry point `main`", "m._high matched `glob:m._hi*`",
                            "m._attr matched `root_attributes`"}));
  // At the default threshold only `_high` and `_attr` would be marked, and both are roots now.
  // `_low` and `pub` are still findings, but lie below it.
  EXPECT_TRUE(r.marked.empty());
}

TEST(DeadCodeStep, AttributeNoteWhenNoCallableCarriesAttributes) {
  GraphBuilder b;
  b.add("m.main");
  b.node(b.add("m._f")).vis = Visibility::Private;
  AnalysisOptions o;
  o.ignore_attributes = {"whatever"};
  StepRun r = run_step(b.graph, o);
  ASSERT_TRUE(r.outcome.ok());
  // The note comes ahead of the marker and the summary, and it does not stop the step: `m._f` is
  // still marked.
  EXPECT_EQ(texts(r.notices),
            (Strings{"note: --ignore-attributes matched nothing \xE2\x80\x94 no callable in this run carries attributes "
                     "(attribute capture: cpp, csharp, java, javascript, kotlin, php, python, rust, typescript)\n",
                     "<marker 4>", summary(1, "high", 0)}));
  EXPECT_FALSE(r.notices[0].flag);

  StepGraph g;  // one callable carries an attribute: no note, even though nothing matches
  StepRun with = run_step(g.b.graph, o);
  // Only the marker and the summary remain. One attribute anywhere in the graph is enough to
  // suppress the note.
  EXPECT_EQ(texts(with.notices).size(), 2u);
}

TEST(DeadCodeStep, BadPatternsFailBeforeAnyMarkOrNotice) {
  struct Case {
    const char* name;
    Strings roots;
    Strings root_attributes;
    Strings views;
    Strings ignore_names;
    std::vector<AllowEntry> allow;
    Strings ignore_attributes;
    std::string message;
  };
  // Most cases also break a list that is checked later, so the message shows which check ran
  // first: root attributes, views, ignored names, allow names, then ignored attributes. Within a
  // list the first bad pattern is named, as with `a(` before `(`. The `glob:` prefix is not part
  // of the quoted pattern.
  const Case cases[] = {
      {"roots", {"("}, {}, {"("}, {}, {}, {}, "invalid regex pattern '(':"},
      {"root attributes", {}, {"glob:["}, {"("}, {}, {}, {}, "invalid glob pattern '[':"},
      {"views", {}, {}, {"a(", "("}, {"("}, {}, {}, "invalid regex pattern 'a(':"},
      {"ignore names", {}, {}, {}, {"x", "b("}, {{"(", ""}}, {"("}, "invalid regex pattern 'b(':"},
      {"allow names", {}, {}, {}, {}, {{"ok", ""}, {"glob:[z", ""}}, {"("}, "invalid glob pattern '[z':"},
      {"ignore attributes", {}, {}, {}, {}, {}, {"c("}, "invalid regex pattern 'c(':"},
  };
  for (const Case& c : cases) {
    StepGraph g;
    AnalysisOptions o;
    // At the lowest threshold this graph would get four marks, so the empty list below really
    // shows that the step stopped before marking.
    o.dead_code_confidence = Confidence::Low;
    o.ignore_names = c.ignore_names;
    o.ignore_attributes = c.ignore_attributes;
    DeadcodeConfig config;
    config.roots = c.roots;
    config.root_attributes = c.root_attributes;
    config.allow = c.allow;
    StepRun r = run_step(g.b.graph, o, config, c.views);
    ASSERT_FALSE(r.outcome.ok()) << c.name;
    // Only the start is compared, which leaves the detail after the colon free to vary.
    EXPECT_TRUE(r.outcome.error().to_line().starts_with(c.message)) << c.name << ": " << r.outcome.error().to_line();
    EXPECT_TRUE(r.notices.empty()) << c.name;
    EXPECT_TRUE(r.marked.empty()) << c.name;
  }
}

TEST(UnreferencedReport, RowsSortedWithRuleKeys) {
  GraphBuilder b;
  const FileId file = b.file("src/a.py", "python");
  const auto z = b.add("m.z", "python", file, 3);
  const auto twin_late = b.add("m.twin", "python", file, 9);
  const auto twin_early = b.add("m.twin", "python", FileId{99}, 2);  // a file not in the graph
  const auto called = b.add("m.called", "python", file);
  const auto self = b.add("m.self", "python", file);
  const auto synth = b.add("<framework-entry>.x", "python", file);
  b.node(synth).synthetic = true;
  const auto handler = b.add("m.handler", "python", file, 5);
  b.edge(z, called, ViaKind::External);  // any edge makes its target called
  // A callable that calls only itself counts as called too, so `m.self` gets no row.
  b.edge(self, self);
  std::vector<Notice> notices;
  const std::vector<FrameworkRuleMatch> marks = {{"flask:attribute", b.id(handler)}, {"celery:registrar", b.id(handler)}};
  report_unreferenced_callables(b.graph, marks, notices);
  ASSERT_EQ(notices.size(), 2u);
  EXPECT_EQ(notices[0].marker, NoticeKind::UnreferencedReport);
  EXPECT_EQ(notices[1].marker, NoticeKind::OutputEnd);
  const std::vector<UnreferencedRow>& rows = notices[0].rows;
  // Handler, the two twins and `m.z` remain. The called, the self-calling and the synthetic
  // callables are left out, while a framework mark merely annotates its row.
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0].qualified_name, "m.handler");
  EXPECT_EQ(rows[0].framework_rule, "celery:registrar");  // the later mark wins
  EXPECT_EQ(rows[1].start_line, 2u);
  // An unknown file does not drop the row, it only leaves the path unset.
  EXPECT_EQ(rows[1].file, std::nullopt);
  EXPECT_EQ(rows[2].start_line, 9u);
  EXPECT_EQ(rows[2].file, "src/a.py");
  EXPECT_EQ(rows[3].qualified_name, "m.z");
  EXPECT_EQ(rows[3].framework_rule, std::nullopt);
  (void)twin_late, (void)twin_early;

  std::vector<Notice> empty_notices;
  GraphBuilder empty;
  report_unreferenced_callables(empty.graph, {}, empty_notices);
  // An empty graph still produces both markers, so a consumer can rely on the pair.
  ASSERT_EQ(empty_notices.size(), 2u);
  EXPECT_TRUE(empty_notices[0].rows.empty());
}

}  // namespace
}  // namespace qov
