// The driver's post::query step: both views in order, the path-mode stop report, errors.
#include <gtest/gtest.h>

#include "driver/views_step.hpp"
#include "format_fixture.hpp"

namespace qov {
namespace {

using format_fixture::callable;
using format_fixture::file;

// Three functions in one file with no call edges between them, so a path can hold only a single
// function. The unresolved call belongs to f1 and shows whether a view keeps such calls.
Graph lone_callables() {
  Graph g = graph_new();
  insert_file(g, file(FileId{1}, "m.py", "python", 1, 0));
  for (std::uint64_t i = 1; i <= 3; ++i) {
    insert_callable(g, callable(CallableId{i}, "m.f" + std::to_string(i), "f", CallableKind::Function, "python",
                                FileId{1}, 1));
  }
  g.unresolved.push_back(format_fixture::unresolved_call(CallableId{1}, FileId{1}, 1, "x", {}));
  return g;
}

TEST(ViewsStep, FiltersThenExcludesAndReportsAStop) {
  AnalysisOptions o;
  o.hops = 0;
  o.max_paths = 1;
  o.exclude_partial = {"f1"};
  std::vector<Notice> notices;
  std::vector<AuditEvent> events;
  // Matches f1 and f2 but not f3. With one path allowed, the filter keeps f1 and stops, and
  // excluding f1 then leaves nothing. Were the exclusion applied first, f2 would remain.
  const std::vector<std::string> patterns = {"^m\\.f[12]$"};
  auto r = views_step(lone_callables(), patterns, o, notices, events);
  ASSERT_TRUE(r.ok());
  EXPECT_TRUE(r.value().callables.empty()) << "the filter keeps f1 (one path), the exclusion drops it";
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(audit_event_kind(events[0]), 20);
  const auto& stop = std::get<MaxPathsStopEvent>(events[0]);
  EXPECT_EQ((std::pair{stop.max_paths, stop.paths_kept}), (std::pair{1u, 1u}));
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].text,
            "qov: -n 0 stopped at --max-paths 1 (1 path(s) kept) \xE2\x80\x94 the graph omits paths that exist; raise "
            "--max-paths or narrow --filter\n");
  EXPECT_TRUE(notices[0].flag);

  // Nothing asked: the graph comes back whole, unresolved calls included, with no report.
  notices.clear();
  // Both lists still hold the first run's report and must be emptied for the last check to speak
  // of the second run alone.
  events.clear();
  auto whole = views_step(lone_callables(), {}, AnalysisOptions{}, notices, events);
  ASSERT_TRUE(whole.ok());
  EXPECT_EQ(whole.value().callables.size(), 3u);
  EXPECT_EQ(whole.value().unresolved.size(), 1u);
  EXPECT_TRUE(notices.empty() && events.empty());
}

TEST(ViewsStep, ABadPatternIsTheWholeError) {
  std::vector<Notice> notices;
  std::vector<AuditEvent> events;
  // An unclosed group, which does not compile as a regex.
  const std::vector<std::string> bad = {"("};
  auto filter = views_step(lone_callables(), bad, AnalysisOptions{}, notices, events);
  ASSERT_FALSE(filter.ok());
  // The chain has a single entry, which names the option at fault and repeats the pattern.
  EXPECT_EQ(filter.error().chain(), (std::vector<std::string>{"--filter: invalid regex pattern '(': missing ): ("}));
  AnalysisOptions o;
  o.exclude_regex = bad;
  // The filter list is empty here, so the error can come only from the exclusion, and its text
  // starts with that option instead.
  auto exclude = views_step(lone_callables(), {}, o, notices, events);
  ASSERT_FALSE(exclude.ok());
  EXPECT_EQ(exclude.error().to_line(), "--exclude-regex: invalid regex pattern '(': missing ): (");
}

}  // namespace
}  // namespace qov
