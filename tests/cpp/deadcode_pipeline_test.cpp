// The dead-code step inside a whole run over tests/fixtures/deadcode/python: the finding
// kinds, evidence and bands behind what Python sees, the notices' order, and the early end
// of `report_unreferenced`.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>

#include <unistd.h>

#include "driver/host.hpp"

namespace qov {
namespace {

namespace fs = std::filesystem;

// The fixture, copied out of the source tree: below a directory named "tests" every file
// would count as a test file.
class DeadCodePipeline : public ::testing::Test {
 protected:
  void SetUp() override {
    base_ = fs::temp_directory_path() / ("qov-deadcode-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(base_);
    fs::create_directories(base_);
    fs::copy(fs::path(QOV_FIXTURES_DIR) / "deadcode" / "python", base_ / "py", fs::copy_options::recursive);
    tree_ = (base_ / "py").string();
  }
  void TearDown() override { fs::remove_all(base_); }

  Result<AnalysisResult> run(void (*edit)(AnalysisOptions&) = nullptr) const;

  fs::path base_;
  std::string tree_;
};

Result<AnalysisResult> DeadCodePipeline::run(void (*edit)(AnalysisOptions&)) const {
  AnalysisOptions o;
  o.paths = {tree_};
  o.dead_code = true;
  o.dead_code_confidence = Confidence::Low;
  o.jobs = 2;
  if (edit) edit(o);
  return spawn_analysis_host(o);
}

std::string evidence_line(const DeadCodeFinding& f) {
  std::string out = std::string(finding_kind_code(f.kind)) + " " + std::string(text_of(f.band));
  for (const DeadCodeEvidence& e : f.evidence) out += " " + std::string(evidence_info(e.kind).name);
  return out;
}

TEST_F(DeadCodePipeline, FindingsOfThePythonFixture) {
  auto r = run();
  ASSERT_TRUE(r.ok()) << r.error().to_line();
  const AnalysisResult& res = r.value();
  ASSERT_TRUE(res.deadcode);
  const DeadCodeReport& report = res.deadcode->report;
  std::map<std::string, std::string> got;
  for (const DeadCodeFinding& f : report.findings) got[f.qualified_name] = evidence_line(f);
  const std::string complete = " language-signals-complete no-unresolved-site-with-name";
  EXPECT_EQ(got["app._dead_private"], "D001 high no-incoming-edges" + complete + " private-visibility");
  EXPECT_EQ(got["app.public_dead"], "D001 medium public-visibility no-incoming-edges" + complete);
  EXPECT_EQ(got["app._dead_caller"], "D001 high no-incoming-edges" + complete + " private-visibility");
  // Callers make a finding medium at best: the language passed the coverage test.
  EXPECT_EQ(got["app._only_by_dead"], "D002 medium incoming-only-from-dead-code" + complete + " private-visibility");
  const std::string cycle = "D003 medium in-cycle incoming-only-from-dead-code" + complete + " private-visibility";
  EXPECT_EQ(got["app._cycle_a"], cycle);
  EXPECT_EQ(got["app._cycle_b"], cycle);
  EXPECT_EQ(got.count("app._live_private"), 0u);                // called from main
  // A dead caller shares its region with what it calls; the cycle is a region of its own.
  std::map<std::string, std::uint32_t> region;
  for (const DeadCodeFinding& f : report.findings) region[f.qualified_name] = f.region;
  EXPECT_EQ(region["app._dead_caller"], region["app._only_by_dead"]);
  EXPECT_EQ(region["app._cycle_a"], region["app._cycle_b"]);
  EXPECT_NE(region["app._cycle_a"], region["app._dead_caller"]);
  EXPECT_NE(region["app._dead_private"], region["app._dead_caller"]);
  EXPECT_EQ(got.count("app._allowed_dead"), 0u);               // allowed
  EXPECT_EQ(got.count("app.exported_api"), 0u);                // a root
  EXPECT_EQ(got.count("test_app._unused_fixture_helper"), 0u);  // test code, dropped
  EXPECT_EQ(report.unmatched_entries, std::vector<std::string>{});
  EXPECT_EQ(report.config_path, tree_ + "/qov-deadcode.toml");
  EXPECT_EQ(report.confidence, "low");

  std::map<std::string, std::string> roots;
  for (const RootRecord& root : report.roots) roots[root.qualified_name] = root.kind + " " + root.reason;
  EXPECT_EQ(roots["app.main"], "builtin:main entry point `main`");
  EXPECT_EQ(roots["app.exported_api"], "lang:export exported as `exported_api`");
  EXPECT_EQ(roots["test_app.test_main"], "builtin:test-name name `test_main` matches a test convention");

  ASSERT_EQ(report.languages.size(), 1u);
  EXPECT_EQ(report.languages[0].language, "python");
  EXPECT_EQ(report.languages[0].tier, LanguageTier::Complete);
  EXPECT_EQ(res.unreferenced_count, report.findings.size());  // everything is marked at low
  std::uint64_t marked = 0;
  for (const auto& [id, c] : res.graph.callables) marked += c.unreferenced.has_value();
  EXPECT_EQ(marked, res.unreferenced_count);
}

TEST_F(DeadCodePipeline, NoticeOrder) {
  auto r = run([](AnalysisOptions& o) { o.ignore_attributes = {"zzz"}; });
  ASSERT_TRUE(r.ok()) << r.error().to_line();
  std::vector<std::string> order;
  for (const Notice& n : r.value().notices) {
    if (n.marker) {
      order.push_back("<" + std::to_string(int(*n.marker)) + ">");
    } else {
      order.push_back(n.text.substr(0, 14));
    }
  }
  // The unresolved-call summary of the accounting; the fixture's decorators are attributes,
  // so no note; then the report marker and the summary, before the graph's markers, the
  // run's closing line and the framework coverage.
  EXPECT_EQ(order, (std::vector<std::string>{"qov: 2 unresol", "<4>", "qov: dead-code", "<0>", "<5>",
                                             "qov: 4 files, ", "\nframework cov", "qov: framework"}));
}

TEST_F(DeadCodePipeline, ReportUnreferencedEndsTheRunFirst) {
  auto r = run([](AnalysisOptions& o) { o.report_unreferenced = true; });
  ASSERT_TRUE(r.ok()) << r.error().to_line();
  const AnalysisResult& res = r.value();
  EXPECT_FALSE(res.deadcode);
  EXPECT_EQ(res.unreferenced_count, 0u);
  // Only the accounting's unresolved-call summary comes before the report; the run ends
  // with it.
  ASSERT_EQ(res.notices.size(), 3u);
  EXPECT_TRUE(res.notices[0].text.starts_with("qov: 2 unresolved call(s)")) << res.notices[0].text;
  ASSERT_EQ(res.notices[1].marker, NoticeKind::UnreferencedReport);
  EXPECT_EQ(res.notices[2].marker, NoticeKind::OutputEnd);
  std::vector<std::string> rows;
  for (const UnreferencedRow& row : res.notices[1].rows) rows.push_back(row.qualified_name);
  EXPECT_TRUE(std::is_sorted(rows.begin(), rows.end()));
  std::size_t uncalled = 0;
  for (const auto& [id, c] : res.graph.callables) {
    const bool called = std::any_of(res.graph.edges.begin(), res.graph.edges.end(),
                                    [&](const CallEdge& e) { return e.dst == id; });
    uncalled += !called && !c.synthetic;
  }
  EXPECT_EQ(rows.size(), uncalled);
  EXPECT_NE(std::find(rows.begin(), rows.end(), "app._dead_private"), rows.end());
}

// The files' facts are freed before the findings are judged: a name that a file looks up by
// reflection still speaks for the callable of that name, from another file.
TEST_F(DeadCodePipeline, NamesLookedUpByReflectionOutliveTheFilesFacts) {
  fs::create_directories(base_ / "dyn");
  std::ofstream(base_ / "dyn" / "plugins.py") << "def _looked_up():\n    return 1\n\ndef _plain():\n    return 2\n";
  std::ofstream(base_ / "dyn" / "main.py")
      << "import sys\nimport plugins\n\ndef main():\n    return getattr(plugins, \"_looked_up\")()\n";
  AnalysisOptions o;
  o.paths = {(base_ / "dyn").string()};
  o.dead_code = true;
  o.dead_code_confidence = Confidence::Low;
  o.jobs = 2;
  auto r = spawn_analysis_host(o);
  ASSERT_TRUE(r.ok()) << r.error().to_line();
  ASSERT_TRUE(r.value().deadcode);
  std::map<std::string, std::string> got;
  for (const DeadCodeFinding& f : r.value().deadcode->report.findings) got[f.qualified_name] = evidence_line(f);
  EXPECT_NE(got["plugins._looked_up"].find(" name-collides-with-screened-site"), std::string::npos)
      << got["plugins._looked_up"];
  EXPECT_EQ(got["plugins._plain"].find("name-collides-with-screened-site"), std::string::npos) << got["plugins._plain"];
}

TEST_F(DeadCodePipeline, ABadPatternFailsTheStep) {
  auto r = run([](AnalysisOptions& o) { o.filter = {"("}; });
  ASSERT_FALSE(r.ok());
  EXPECT_TRUE(r.error().to_line().starts_with("running dead-code analysis: invalid regex pattern '(': "))
      << r.error().to_line();
}

}  // namespace
}  // namespace qov
