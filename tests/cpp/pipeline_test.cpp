#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

#include "driver/file_stage.hpp"
#include "driver/host.hpp"
#include "resolve/deadcode/roots.hpp"
#include "core/error.hpp"
#include "lang/parser.hpp"

namespace qov {
namespace {

namespace fs = std::filesystem;

class PipelineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    base_ = fs::temp_directory_path() / ("qov-pipeline-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(base_);
    fs::create_directories(base_ / "proj/pkg");
    fs::create_directories(base_ / "proj/tests");
    write("proj/pkg/__init__.py", "");
    write("proj/pkg/app.py", "def main():\n    helper()\n\ndef helper():\n    return 1\n");
    write("proj/tests/test_app.py", "from pkg.app import main\n\ndef test_main():\n    main()\n");
    write("proj/lib.rs", "pub fn add(a: i32, b: i32) -> i32 { a + b }\n");
    write("proj/notes.zzz", "not a language\n");
    write("proj/blob.bin", std::string("\x00\x01\x02", 3));
    for (int i = 0; i < 30; ++i) write("proj/pkg/m" + std::to_string(i) + ".py", "def f" + std::to_string(i) + "():\n    pass\n");
  }
  void TearDown() override { fs::remove_all(base_); }
  void write(const std::string& rel, const std::string& text) {
    std::ofstream(base_ / rel, std::ios::binary) << text;
  }
  std::string p(const std::string& rel) const { return (base_ / rel).string(); }

  Result<AnalysisResult> run(std::uint64_t jobs) {
    AnalysisOptions o;
    o.paths = {p("proj")};
    o.jobs = jobs;
    return spawn_analysis_host(o);
  }

  fs::path base_;
};

// The shape of a graph that must not depend on scheduling.
// "path: reason" of every file skipped in the run, in audit order.
std::vector<std::string> skipped_files(const AnalysisResult& result) {
  std::vector<std::string> skips;
  for (const auto& e : result.audit_events) {
    if (const auto* s = std::get_if<FileSkippedEvent>(&e)) skips.push_back(s->path + ": " + s->reason.text);
  }
  return skips;
}

std::string fingerprint(const Graph& g) {
  std::string s;
  for (const auto& [id, f] : g.files) s += file_id_text(id) + " " + f.path + " " + f.language + " " + f.blake3 + "\n";
  for (const auto& [id, c] : g.callables) s += callable_id_text(id) + " " + c.qualified_name + "\n";
  for (const auto& e : g.edges) s += callable_id_text(e.src) + ">" + callable_id_text(e.dst) + " " + e.resolver.str() + "\n";
  return s;
}

TEST_F(PipelineTest, SameGraphWithOneTwoAndEightWorkers) {
  auto one = run(1);
  ASSERT_TRUE(one.ok()) << one.error().to_line();
  EXPECT_EQ(one.value().jobs, 1u);
  const std::string want = fingerprint(one.value().graph);
  for (std::uint64_t jobs : {2, 8}) {
    auto r = run(jobs);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r.value().jobs, jobs);
    EXPECT_EQ(fingerprint(r.value().graph), want) << jobs << " workers";
  }
}

TEST_F(PipelineTest, CountsFilesSkipsAndNotices) {
  auto r = run(2);
  ASSERT_TRUE(r.ok()) << r.error().to_line();
  const AnalysisResult& res = r.value();
  const RunMetrics& m = res.metrics;
  EXPECT_EQ(m.files_discovered, 36u);  // 34 sources, the unknown one and the binary one
  EXPECT_EQ(m.files_analyzed, 34u);
  EXPECT_EQ(res.graph.files.size(), m.files_analyzed);
  EXPECT_EQ(m.files_skipped, 2u);  // binary (walker), unknown-extension (job)
  EXPECT_NE(m.by_language.find("python"), nullptr);
  EXPECT_NE(m.by_language.find("skip:binary"), nullptr);
  EXPECT_EQ(m.by_language.find("skip:unknown-extension"), nullptr);  // job skips get no key

  // Markers for the graph output, then the run summary as the last notice.
  ASSERT_GE(res.notices.size(), 3u);
  const auto& last = res.notices.back();
  EXPECT_FALSE(last.marker.has_value());
  EXPECT_TRUE(last.text.starts_with("qov: 36 files, 34 analyzed, 2 skipped (1 binary, 1 unknown-extension); "))
      << last.text;
  EXPECT_EQ(res.notices[res.notices.size() - 3].marker, NoticeKind::Graph);
  EXPECT_EQ(res.notices[res.notices.size() - 2].marker, NoticeKind::OutputEnd);

  // The test file is classified; its record is in the graph.
  bool saw_test_file = false;
  for (const auto& [id, f] : res.graph.files) {
    if (f.path.ends_with("tests/test_app.py")) saw_test_file = f.test_role.has_value();
  }
  EXPECT_TRUE(saw_test_file);
  EXPECT_EQ(audit_event_kind(res.audit_events.front()), 12);
}

TEST_F(PipelineTest, ErrorsCarryTheirStep) {
  AnalysisOptions o;
  o.paths = {p("proj"), p("nothing-here")};
  auto r = spawn_analysis_host(o);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().to_line(), "input path does not exist: " + p("nothing-here"));

  o.paths = {p("proj")};
  o.lang = {"rust"};
  r = spawn_analysis_host(o);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r.value().graph.files.size(), 1u);
  const auto& notices = r.value().notices;
  EXPECT_EQ(notices.back().text,
            "note: 33 file(s) detected as 'python' were excluded by --lang; pass `--lang rust,python` to include "
            "them\n");
}

// The waiting thread is asked at every interval whether to stop; once it says so, the run
// ends with "analysis interrupted" instead of its result. A question that never says so
// changes nothing.
TEST_F(PipelineTest, AStopRequestEndsTheRun) {
  AnalysisOptions o;
  o.paths = {p("proj")};
  o.jobs = 1;
  // Each file's job takes a while, so the run outlasts the first interval.
  set_file_job_hook([](std::string_view) { std::this_thread::sleep_for(std::chrono::milliseconds(20)); });
  int asked = 0;
  auto r = spawn_analysis_host(o, [&] { return ++asked >= 1; });
  set_file_job_hook(nullptr);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().to_line(), "analysis interrupted");
  EXPECT_EQ(asked, 1);
  auto kept = spawn_analysis_host(o, [] { return false; });
  ASSERT_TRUE(kept.ok()) << kept.error().to_line();
  EXPECT_EQ(kept.value().graph.files.size(), 34u);
}

// Random bytes (no NUL, so the walker keeps them) send the Julia scanner rescanning ahead
// for half a minute; past the work budget the file is a parse-error skip that says so, and
// the run goes on.
TEST_F(PipelineTest, AParseOverItsWorkBudgetIsAParseErrorSkip) {
  std::mt19937 rng(7);
  std::string noise(128 * 1024, '\0');
  for (char& c : noise) c = static_cast<char>(1 + rng() % 255);
  fs::create_directories(base_ / "noise");
  write("noise/noise.jl", noise);
  write("noise/fine.jl", "function f(x)\n  x + 1\nend\n");
  AnalysisOptions o;
  o.paths = {p("noise")};
  auto r = spawn_analysis_host(o);
  ASSERT_TRUE(r.ok()) << r.error().to_line();
  EXPECT_EQ(r.value().metrics.files_errored, 1u);
  ASSERT_EQ(r.value().graph.files.size(), 1u);
  EXPECT_EQ(r.value().graph.files.begin()->second.path, p("noise/fine.jl"));
  EXPECT_EQ(skipped_files(r.value()),
            std::vector<std::string>{p("noise/noise.jl") + ": parse abandoned: over the work budget of " +
                                     std::to_string(parse_work_budget(noise.size())) + " for 131072 bytes"});
}

// A parse that holds more memory than one file may is given up the same way, with a reason
// that says so (the limit lowered here: the real one takes a line of about 250 KB).
TEST_F(PipelineTest, AParseOverTheMemoryLimitIsAParseErrorSkip) {
  std::string line = "x = a";
  for (int i = 0; i < 4000; ++i) line += "+a";
  line += "\n";
  fs::create_directories(base_ / "long");
  write("long/line.ex", line);
  write("long/fine.ex", "defmodule M do\n  def f(x), do: x + 1\nend\n");
  const std::uint64_t limit = 1 << 20;
  const std::uint64_t before = set_parse_memory_limit(limit);
  AnalysisOptions o;
  o.paths = {p("long")};
  auto r = spawn_analysis_host(o);
  set_parse_memory_limit(before);
  ASSERT_TRUE(r.ok()) << r.error().to_line();
  EXPECT_EQ(r.value().metrics.files_errored, 1u);
  ASSERT_EQ(r.value().graph.files.size(), 1u);
  EXPECT_EQ(r.value().graph.files.begin()->second.path, p("long/fine.ex"));
  EXPECT_EQ(skipped_files(r.value()),
            std::vector<std::string>{p("long/line.ex") + ": parse abandoned: over the memory limit of " +
                                     std::to_string(limit) + " bytes for " + std::to_string(line.size()) + " bytes"});
}

TEST_F(PipelineTest, ReportUnreferencedEndsTheRunWithItsMarkers) {
  AnalysisOptions o;
  o.paths = {p("proj")};
  o.report_unreferenced = true;
  o.dead_code = true;  // the report wins: nothing is marked
  o.rollup_by = RollupLevel{RollupLevelKind::File, 0};
  auto r = spawn_analysis_host(o);
  ASSERT_TRUE(r.ok()) << r.error().to_line();
  const AnalysisResult& res = r.value();
  // No graph marker, no run summary and no closing notes: the report and the end of output.
  ASSERT_EQ(res.notices.size(), 2u);
  EXPECT_EQ(res.notices[0].marker, NoticeKind::UnreferencedReport);
  EXPECT_EQ(res.notices[1].marker, NoticeKind::OutputEnd);
  EXPECT_EQ(res.unreferenced_count, 0u);
  EXPECT_EQ(res.metrics.files_analyzed, 34u);
  EXPECT_EQ(res.graph.callables.size(), run(2).value().graph.callables.size());
  for (const auto& [id, c] : res.graph.callables) EXPECT_FALSE(c.unreferenced.has_value()) << c.qualified_name;
}

// A thread target is marked as a root, not given an entry node: the mark names the rule and
// how it matched, in the dead-code roots and in the unreferenced report alike; the framework
// report reaches the audit log and the result whichever way the run ends.
// The dead-code step reads the per-file audit records the run hands on to its events; they
// reach the events the same with the step as without it.
TEST_F(PipelineTest, FileAuditsAreTheSameWithAndWithoutDeadCode) {
  const auto audits = [&](bool dead_code) {
    AnalysisOptions o;
    o.paths = {p("proj")};
    o.jobs = 2;
    o.dead_code = dead_code;
    auto r = spawn_analysis_host(o);
    EXPECT_TRUE(r.ok()) << r.error().to_line();
    std::vector<AuditFileRecord> out;
    for (const auto& e : r.value().audit_events) {
      if (const auto* a = std::get_if<FileAuditEvent>(&e)) out.push_back(a->record);
    }
    for (AuditFileRecord& a : out) a.parse_ms = 0.0;
    return out;
  };
  const std::vector<AuditFileRecord> plain = audits(false);
  ASSERT_EQ(plain.size(), 34u);
  EXPECT_FALSE(plain.front().path.empty());
  EXPECT_EQ(audits(true), plain);
}

TEST_F(PipelineTest, FrameworkRootMarksAndReportReachEveryEnding) {
  fs::create_directories(base_ / "threads");
  write("threads/work.py",
        "import threading\n\ndef worker():\n    pass\n\ndef main():\n    threading.Thread(target=worker).start()\n");
  AnalysisOptions o;
  o.paths = {p("threads")};
  auto kinds_of = [](const AnalysisResult& res) {
    std::vector<int> kinds;
    for (const auto& e : res.audit_events) {
      if (audit_event_kind(e) != 14 && audit_event_kind(e) != 16) kinds.push_back(audit_event_kind(e));
    }
    return kinds;
  };
  auto recognised = [](const AnalysisResult& res) {
    std::vector<std::string> ids;
    for (const RecognisedFramework& f : res.framework_report.recognised) ids.push_back(f.rule_id);
    return ids;
  };

  o.dead_code = true;
  auto dead = spawn_analysis_host(o);
  ASSERT_TRUE(dead.ok()) << dead.error().to_line();
  ASSERT_TRUE(dead.value().deadcode.has_value());
  std::vector<std::string> reasons;
  for (const RootRecord& r : dead.value().deadcode->report.roots) reasons.push_back(r.qualified_name + ": " + r.reason);
  EXPECT_EQ(reasons, (std::vector<std::string>{"work.worker: invoked by framework rule `py-threading:registrar`",
                                               "work.main: entry point `main`"}));
  EXPECT_EQ(kinds_of(dead.value()), (std::vector<int>{12, 18, 13}));
  const FrameworkReportEvent* event = nullptr;
  for (const auto& e : dead.value().audit_events) {
    if (const auto* f = std::get_if<FrameworkReportEvent>(&e)) event = f;
  }
  ASSERT_NE(event, nullptr);
  EXPECT_EQ(event->report, dead.value().framework_report);
  EXPECT_EQ(event->report.root_marked_only, 1u);

  o.dead_code = false;
  o.report_unreferenced = true;
  auto report = spawn_analysis_host(o);
  ASSERT_TRUE(report.ok()) << report.error().to_line();
  EXPECT_EQ(recognised(report.value()), std::vector<std::string>{"py-threading"});
  EXPECT_EQ(report.value().framework_report, dead.value().framework_report);
  const auto& rows = report.value().notices.front().rows;
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[1].qualified_name, "work.worker");
  EXPECT_EQ(rows[1].framework_rule, "py-threading:registrar");

  o.report_unreferenced = false;
  o.no_entry_nodes = true;
  auto off = spawn_analysis_host(o);
  ASSERT_TRUE(off.ok()) << off.error().to_line();
  EXPECT_EQ(kinds_of(off.value()), (std::vector<int>{12, 13}));
  EXPECT_TRUE(recognised(off.value()).empty());
}

TEST_F(PipelineTest, BrokenInvariantInAWorkerFailsOnlyThatRun) {
  set_file_job_hook([](std::string_view path) {
    if (path.ends_with("m7.py")) invariant_failed("forced fault in a file job");
  });
  auto broken = run(4);
  set_file_job_hook(nullptr);
  ASSERT_FALSE(broken.ok());
  EXPECT_EQ(broken.error().to_line(), "analysis thread panicked");
  auto next = run(4);
  ASSERT_TRUE(next.ok()) << next.error().to_line();
  EXPECT_EQ(next.value().metrics.files_analyzed, 34u);
}

}  // namespace
}  // namespace qov
