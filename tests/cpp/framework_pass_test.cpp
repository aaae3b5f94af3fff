// The framework pass: the merge of the matchers' records and the coverage report, over
// hand-made records with configuration rules beside the built-in ones.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework_fixture.hpp"
#include "resolve/frameworks/builtin_rules.hpp"
#include "resolve/frameworks/framework_pass.hpp"

namespace qov {
namespace {

using fw_fixture::rule;
using fw_fixture::World;

// Sets the callable, rule id, kind and detail that the merge works with. The line serves as a
// label, different for each record, by which the test tells the survivors apart; the other fields
// keep their defaults.
EntryMatch entry(CallableId callable, std::string rule_id, MatchKind kind, std::string detail, std::uint32_t line) {
  EntryMatch m;
  m.callable = callable;
  m.rule_id = std::move(rule_id);
  m.match_kind = kind;
  m.detail = std::move(detail);
  m.line = line;
  return m;
}

TEST(FrameworkPassMerge, BestEvidenceFirstRecordOfEachTripleGraphOrder) {
  World w;
  const FileId f = w.add_file("a.py", "python");
  const CallableId first = w.add(f, {.qualified_name = "a.first"});
  const CallableId second = w.add(f, {.qualified_name = "a.second"});
  const CallableId third = w.add(f, {.qualified_name = "a.third"});
  // `add` counts its ids up from 1, so this one cannot belong to a callable of the World. Its
  // record is kept all the same.
  const CallableId missing{4242};
  const std::vector<EntryMatch> matches = {
      entry(second, "flask", MatchKind::BaseType, "", 1),         // loses to the attribute below
      entry(second, "flask", MatchKind::Attribute, "get(\"/\")", 2),
      entry(second, "flask", MatchKind::Attribute, "get(\"/\")", 3),  // same triple: dropped
      entry(second, "celery", MatchKind::Attribute, "", 4),
      entry(first, "express", MatchKind::ModulePath, "a", 5),      // loses to the registrar below
      entry(first, "express", MatchKind::Registrar, "b", 6),
      entry(third, "zeta", MatchKind::StringTarget, "", 7),
      entry(third, "alpha", MatchKind::Closure, "", 8),            // rank 2 beats string-target's 3
      entry(missing, "web", MatchKind::BaseType, "", 9),           // not in the graph: sorts first
  };
  // Comparing the labels in sequence checks both which records survive and the order in which they
  // come out.
  std::vector<std::uint32_t> lines;
  for (const auto& m : merge_entry_matches(w.graph, matches)) lines.push_back(m.line);
  EXPECT_EQ(lines, (std::vector<std::uint32_t>{9, 6, 4, 2, 8}));
}

// Python files importing flask, tornado, a framework whose rules match nothing, and one
// named by the configuration only.
World python_tree() {
  // `app.py` and `views.py` hold the callables that match flask, two by attribute and one by base
  // type. `jobs.py` has imports but no callables.
  World w;
  const FileId app = w.add_file("app.py", "python");
  const FileId views = w.add_file("views.py", "python");
  const FileId jobs = w.add_file("jobs.py", "python");
  w.add_file("schema.proto", "proto");
  w.add_file("more.proto", "proto");
  w.add_file("x.lean", "lean");
  // This file is in the graph but has no extraction record, so the report can only learn of its
  // language from the graph.
  w.add_bare_file("<external>", "external");
  for (FileId f : {app, views}) w.add_import(f, "flask");
  // A submodule is enough to detect the framework: the report lists this import under `tornado`.
  w.add_import(jobs, "tornado.web");
  w.add_import(jobs, "celery");
  w.add_import(jobs, "inhouse");
  w.add(app, {.qualified_name = "app.index", .attributes = {"@app.route('/')"}});
  w.add(app, {.qualified_name = "app.about", .attributes = {"@app.get('/about')"}});
  w.add(views, {.qualified_name = "views.V.get", .bases = {"MethodView"}});
  return w;
}

TEST(FrameworkPass, ReportOfRecognisedSeenAndUnruled) {
  World w = python_tree();
  FrameworkRule inhouse = rule("inhouse", "python");  // no lists: nothing to match with
  inhouse.detect = {"inhouse"};
  FrameworkRule argv = rule("argv", "python");  // never detected
  // No file imports `sys`, so this rule appears in neither list of the report, although it has an
  // attribute to match with.
  argv.detect = {"sys"};
  argv.attributes = {"main"};
  const FrameworkRule configured[] = {inhouse, argv};
  const FrameworkPassResult result = run_framework_pass(w.graph, w.files, configured);

  std::vector<std::string> handlers;
  for (const auto& e : result.entries) handlers.push_back(e.handler + " " + e.detail);
  // The last text ends in a blank because a match by base type has an empty detail after the
  // separator.
  EXPECT_EQ(handlers, (std::vector<std::string>{"app.index route(\"/\")", "app.about get(\"/about\")", "views.V.get "}));

  const FrameworkCoverageReport& r = result.report;
  EXPECT_EQ(r.banner, kFrameworkBanner);
  // The 3 counts entry points, not files: flask is imported by two files only.
  EXPECT_EQ(r.recognised, (std::vector<RecognisedFramework>{{"flask", "python", 3, EntryKind::Network}}));
  // The elements are read by index below, so a wrong size has to stop the test here. They come
  // sorted by rule id.
  ASSERT_EQ(r.seen_no_rules.size(), 3u);
  EXPECT_EQ(r.seen_no_rules[0], (SeenFramework{"celery", "python", "detected, but no entry point matched its rules", 1}));
  EXPECT_EQ(r.seen_no_rules[1], (SeenFramework{"inhouse", "python", "qov has no entry rules for this framework", 1}));
  EXPECT_EQ(r.seen_no_rules[2].rule_id, "tornado");
  // A built-in notice for a framework takes the place of the general wording that `inhouse` gets.
  EXPECT_EQ(r.seen_no_rules[2].reason, *builtin_rule_notice("tornado", "python"));
  // Languages with more files come first, and equal counts are sorted by name, so `external`
  // stands before `lean`. Python is missing because it has rules.
  EXPECT_EQ(r.unruled_languages,
            (std::vector<UnruledLanguage>{{"proto", 2}, {"external", 1}, {"lean", 1}}));
  EXPECT_EQ(r.nodes_minted, 3u);
  EXPECT_EQ(r.root_marked_only, 0u);
}

TEST(FrameworkPass, AConfigurationRuleBesideABuiltInOne) {
  World w = python_tree();
  // With lists: both rules match, identical records collapse, the report follows the first.
  FrameworkRule flask = rule("flask", "python");
  flask.detect = {"flask"};
  // This rule reaches `app.index` only. The records for `app.about` and `views.V.get` still come
  // from the built-in rule of the same id.
  flask.attributes = {"route"};
  flask.kind = EntryKind::Cli;
  flask.node = false;
  {
    const FrameworkRule configured[] = {flask};
    const FrameworkPassResult result = run_framework_pass(w.graph, w.files, configured);
    ASSERT_EQ(result.entries.size(), 3u);
    EXPECT_EQ(result.entries[0].handler, "app.index");
    EXPECT_FALSE(result.entries[0].node);  // the configuration's record came first
    // Both rules share one line in the report. It counts the entries of both, 3, but takes its
    // kind from the configured rule, hence Cli.
    EXPECT_EQ(result.report.recognised, (std::vector<RecognisedFramework>{{"flask", "python", 3, EntryKind::Cli}}));
    // Each entry is counted once, by its own node flag: `app.index` has it off, the other two have
    // it on, so 2 and 1 add up to the 3 entries.
    EXPECT_EQ(result.report.nodes_minted, 2u);
    EXPECT_EQ(result.report.root_marked_only, 1u);
  }
  // Without lists: the built-in rule still matches, but the framework is reported as seen.
  flask.attributes.clear();
  // Detected through the celery import in `jobs.py`. It has no lists, but its id has a built-in
  // notice, so the report gives that text as the reason.
  FrameworkRule lambda = rule("aws-lambda", "python");
  lambda.detect = {"celery"};
  const FrameworkRule configured[] = {flask, lambda};
  const FrameworkPassResult result = run_framework_pass(w.graph, w.files, configured);
  EXPECT_EQ(result.entries.size(), 3u);
  // The three entries are still there; only the report changes, because the configured flask rule,
  // now without lists, decides how the framework is shown.
  EXPECT_TRUE(result.report.recognised.empty());
  ASSERT_GE(result.report.seen_no_rules.size(), 2u);
  EXPECT_EQ(result.report.seen_no_rules[0],
            (SeenFramework{"aws-lambda", "python", std::string(*builtin_rule_notice("aws-lambda", "python")), 1}));
  // In this list the number counts importing files, here `app.py` and `views.py`.
  EXPECT_EQ(result.report.seen_no_rules[2],
            (SeenFramework{"flask", "python", "qov has no entry rules for this framework", 2}));
}

// Neither rule has any lists, yet both ids have a matching stage of their own. The Solidity rule
// is built in and is recognised without a configuration or an import. The worker rule is detected
// but finds nothing, and its reason must say that no entry point matched, not that there are no
// rules for it.
TEST(FrameworkPass, OwnMatchingStagesCountAsEntryRules) {
  World w;
  const FileId sol = w.add_file("t.sol", "solidity");
  const FileId js = w.add_file("w.js", "javascript");
  w.add(sol, {.qualified_name = "T.pay", .visibility = "public"});
  w.add_import(js, "threads");
  FrameworkRule worker = rule("worker-threads", "javascript");
  worker.detect = {"threads"};
  const FrameworkRule configured[] = {worker};
  const FrameworkPassResult result = run_framework_pass(w.graph, w.files, configured);
  EXPECT_EQ(result.report.recognised,
            (std::vector<RecognisedFramework>{{"solidity-public", "solidity", 1, EntryKind::Public}}));
  EXPECT_EQ(result.report.seen_no_rules,
            (std::vector<SeenFramework>{
                {"worker-threads", "javascript", "detected, but no entry point matched its rules", 1}}));
}

// `@route` would suit a web rule, but no file imports anything, so no such rule is detected or
// run. Python still has rules and therefore stays out of the unruled languages.
TEST(FrameworkPass, NothingDetected) {
  World w;
  w.add(w.add_file("a.py", "python"), {.qualified_name = "a.f", .attributes = {"@route"}});
  w.add_file("b.proto", "proto");
  const FrameworkPassResult result = run_framework_pass(w.graph, w.files, {});
  EXPECT_TRUE(result.entries.empty());
  EXPECT_TRUE(result.report.recognised.empty());
  EXPECT_TRUE(result.report.seen_no_rules.empty());
  EXPECT_EQ(result.report.unruled_languages, (std::vector<UnruledLanguage>{{"proto", 1}}));
  // The banner is present even in an empty report. Its length is fixed here, so a change of its
  // wording has to change this number too.
  EXPECT_EQ(result.report.banner.size(), 536u);
  EXPECT_EQ(result.report.nodes_minted + result.report.root_marked_only, 0u);
}

}  // namespace
}  // namespace qov
