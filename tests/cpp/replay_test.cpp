// The replay's own steps that Python cannot see: the audit event, the markers and flags of
// its notices, the shape of its result, the base directory of the rollup, and the file
// checks. What a caller sees (errors, warnings, round trips) is tested in tests/py.
#include <gtest/gtest.h>

#include <string>

#include "driver/replay.hpp"
#include "format/json.hpp"
#include "format_fixture.hpp"
#include "walk_fixture.hpp"

namespace qov {
namespace {

using walk_test::TempTree;

// Sets from_graph alone and leaves the other options at their defaults, so a test changes only the
// fields it is about.
AnalysisOptions replay_options(const std::string& path) {
  AnalysisOptions o;
  o.from_graph = path;
  return o;
}

TEST(Replay, ResultIsShapedLikeAnAnalysis) {
  TempTree tmp;
  Graph g = format_fixture::two_call_graph();
  g.metrics.callables = 5;  // the run analysed more than the document holds
  g.metrics.wall_ms = 42.5;
  std::string doc;
  ASSERT_TRUE(write_graph_json(g, doc));
  const std::string path = tmp.file("g.json", doc);

  AnalysisOptions o = replay_options(path);
  o.dead_code_confidence = Confidence::Low;
  o.jobs = 3;  // no effect: no pool is built
  auto res = replay_saved_graph(o);
  ASSERT_TRUE(res) << res.error().to_line();
  const AnalysisResult& r = res.value();

  // Stops the test here on a wrong count, because the lines below index up to notices[3]. The
  // order is part of the check: filter warning, graph marker, end-of-output marker, closing
  // summary.
  ASSERT_EQ(r.notices.size(), 4u);
  // The 2 counts the callables in the document and the 5 comes from its saved metrics; 2 being
  // less than 5 is what shows the graph was filtered.
  EXPECT_EQ(r.notices[0].text, "warning: " + path +
                                   " holds 2 of the 5 callable(s) its run analyzed — it was already filtered. "
                                   "Anything pruned then cannot come back now; re-run the analysis to widen it.\n");
  EXPECT_FALSE(r.notices[0].flag);
  EXPECT_EQ(r.notices[1].marker, NoticeKind::Graph);
  EXPECT_EQ(r.notices[2].marker, NoticeKind::OutputEnd);
  EXPECT_EQ(r.notices[3].text, "qov: replayed " + path + " — 2 callables, 1 edges\n");
  EXPECT_TRUE(r.notices[3].flag);

  ASSERT_EQ(r.audit_events.size(), 1u);
  // get_if gives null when the variant holds another event type, so the pointer is asserted before
  // it is read.
  const auto* loaded = std::get_if<SavedGraphLoadedEvent>(&r.audit_events[0]);
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(audit_event_kind(r.audit_events[0]), 22);
  EXPECT_EQ(loaded->path, path);
  EXPECT_EQ(loaded->callables, 2u);
  EXPECT_EQ(loaded->edges, 1u);
  EXPECT_TRUE(loaded->already_filtered);

  // Metrics are those of the saved run, so callables stays 5 although the graph holds 2. The
  // confidence is taken from this call's options, and jobs reads 0 despite the 3 asked for.
  EXPECT_EQ(r.metrics.wall_ms, 42.5);
  EXPECT_EQ(r.metrics.callables, 5u);
  EXPECT_EQ(r.jobs, 0u);
  EXPECT_EQ(r.cross_file_edges, 0u);
  EXPECT_EQ(r.dead_code_confidence, Confidence::Low);
  EXPECT_EQ(r.graph.callables.size(), 2u);
}

TEST(Replay, EnteredWithoutADocumentIsABrokenInvariant) {
  // Default options name no document. That is a caller's mistake, so it throws, while an
  // unreadable path comes back as an error in the result.
  EXPECT_THROW((void)replay_saved_graph(AnalysisOptions{}), InvariantViolation);
}

TEST(Replay, OnlyRegularFilesAreRead) {
  TempTree tmp;
  tmp.fifo("pipe.json");  // opening it for reading must not wait for a writer
  auto fifo = replay_saved_graph(replay_options(tmp.path("pipe.json")));
  ASSERT_FALSE(fifo);
  EXPECT_EQ(fifo.error().to_line(), "reading saved graph " + tmp.path("pipe.json") + ": not a regular file");
  // A directory can be opened on some systems and fail only when read, so it has its own case and
  // its own message, apart from the one for the pipe.
  auto dir = replay_saved_graph(replay_options(tmp.root()));
  ASSERT_FALSE(dir);
  EXPECT_EQ(dir.error().to_line(), "reading saved graph " + tmp.root() + ": Is a directory");
}

// Ids count up from 1, so repeated paths would still get separate records.
Graph graph_of_paths(const std::vector<std::string>& paths) {
  Graph g;
  std::uint64_t id = 1;
  for (const std::string& p : paths) {
    FileRecord f;
    f.id = FileId{id++};
    f.path = p;
    g.files.insert(f.id, f);
  }
  return g;
}

TEST(Replay, BaseDirectoryOfTheSavedPaths) {
  // Paths are compared by whole components: the parents /w/proj/src and /w/proj/src/util share
  // /w/proj/src. Names in angle brackets and paths without a file name are skipped; counting "/"
  // would pull the /w/x case up to "/". Mixing absolute and relative paths gives no base, and
  // neither does a bare a.py. Case matters, so /W and /w meet only at "/". Inner "//" and "/./" do
  // not split src, while a leading "./" or "../" is kept.
  const std::pair<std::vector<std::string>, std::optional<std::string>> cases[] = {
      {{"/w/proj/src/a.py", "/w/proj/src/util/b.py", "<external>"}, "/w/proj/src"},
      {{"/w/a/x.py", "/w/a/y.py", "<stdlib>"}, "/w/a"},
      {{"/x/a.py", "/y/b.py"}, "/"},
      {{"/w/proj/a.py"}, "/w/proj"},
      {{"a.py"}, std::nullopt},
      {{"/w/a.py", "a.py", "/w/b.py"}, std::nullopt},
      {{"src/a.py", "src//lib/b.py", "src/./c.py"}, "src"},
      {{"./src/a.py", "./src/b/c.py"}, "./src"},
      {{"../up/a.py", "../up/b.py"}, "../up"},
      {{"/W/a.py", "/w/b.py"}, "/"},
      {{"<external>", "<stdlib>", "<framework-entry>"}, std::nullopt},
      {{"", "/", "//", "/w/x/a.py"}, "/w/x"},
      {{}, std::nullopt},
  };
  for (const auto& [paths, expected] : cases) {
    EXPECT_EQ(saved_graph_base_dir(graph_of_paths(paths)), expected) << paths.size();
  }
}

}  // namespace
}  // namespace qov
