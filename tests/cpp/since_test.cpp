/*
 * Checks how the lines changed since a git revision become callable seeds and then name patterns,
 * from hand-made line ranges up to real repositories. The fixture gives a test its own directory
 * tree, in which the test writes files, commits them with `git`, edits them, and then runs the
 * analysis host or just the seeding step on the result. Failures are compared as error chains,
 * outermost step first. The end of the file tests the time and stop limits of the program runner.
 * The tests need `git` and `sh` on the path, and they change environment variables of the whole
 * process, so these are restored right after the call concerned.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "driver/host.hpp"
#include "driver/since.hpp"
#include "driver/subprocess.hpp"
#include "post_steps_fixture.hpp"

namespace qov {
namespace {

namespace fs = std::filesystem;
using namespace post_steps;

class SinceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name keep concurrent runs apart; the removal below clears what
    // an earlier process with the same id may have left.
    base_ = fs::temp_directory_path() / ("qov-since-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(base_);
    fs::create_directories(base_ / "repo");
  }
  void TearDown() override { fs::remove_all(base_); }

  // Replaces a file that exists, which is how the tests edit committed sources. Binary mode keeps
  // the bytes as given, and the temporary stream closes at the end of the statement, so the text
  // is on disk before git reads it.
  void write(const std::string& rel, const std::string& text) {
    fs::create_directories((base_ / rel).parent_path());
    std::ofstream(base_ / rel, std::ios::binary) << text;
  }
  // Does not look at the disk, so it also serves for paths that are meant to be missing, such as
  // `nowhere`.
  std::string p(const std::string& rel) const { return (base_ / rel).string(); }

  // The identity and the signing switch are passed on the command line so that commits work
  // whatever the user's git settings are. A failed `ASSERT` leaves this helper and marks the test
  // as failed, but the calling test goes on.
  void git(std::vector<std::string> args) {
    std::vector<std::string> all{"-c", "user.name=t", "-c", "user.email=t@example.com", "-c", "commit.gpgsign=false",
                                 "-C", p("repo")};
    all.insert(all.end(), args.begin(), args.end());
    auto run = run_program("git", all, {});
    ASSERT_TRUE(run.ok()) << run.error().to_line();
    ASSERT_TRUE(run.value().succeeded()) << run.value().err;
  }

  fs::path base_;
};

TEST_F(SinceTest, MatchSeedsOverlappingCallablesAndListsUnmatchedFiles) {
  // The files must exist for their paths to be canonicalized, which the odd spelling of `c.py`
  // below relies on. `d.py` is neither written nor put in the graph.
  for (const char* f : {"a.py", "b.py", "c.py", "e.py"}) write(f, "\n");
  Graph g = graph_new();
  insert_file(g, file(1, "python", p("a.py")));
  insert_file(g, file(2, "python", p("b.py")));
  insert_file(g, file(3, "python", base_.string() + "//./c.py"));  // spelled differently on purpose
  insert_file(g, file(5, "python", p("e.py")));
  insert_file(g, file(6, "python", "/nonexistent/qov/x.py"));  // cannot be canonicalized
  insert_callable(g, callable(10, 1, "f", "pkg.f", 1, 3));
  insert_callable(g, callable(11, 1, "g", "pkg.g", 5, 9));
  insert_callable(g, callable(12, 1, "inner", "pkg.g.inner", 6, 7));
  insert_callable(g, callable(13, 1, "h", "pkg.h", 11, 12));
  insert_callable(g, callable(14, 1, "k", "pkg.k", 20, 25));
  insert_callable(g, callable(20, 2, "f", "pkg.f", 1, 3));  // same name as a seed of a.py
  insert_callable(g, callable(30, 3, "m", "m", 1, 2));
  insert_callable(g, callable(60, 6, "x", "x", 1, 2));

  ChangedLines changed;
  // One shared line is enough for a match: 3-4 touches `f` (1-3), 7 lies in both `g` (5-9) and the
  // nested `inner` (6-7), and 10-11 touches `h` (11-12). `k` (20-25) is not reached.
  changed[p("a.py")] = {{3, 4}, {7, 7}, {10, 11}};  // f ends on a first line, h starts on a last
  changed[p("b.py")] = {{2, 2}};
  changed[p("c.py")] = {{3, 9}};  // outside m's span
  changed[p("d.py")] = {{1, 1}};  // not analysed
  changed[p("e.py")] = {{1, 1}};  // no callables
  // The extra `.` differs from the spelling in the graph, so the two must still compare equal when
  // the file cannot be canonicalized.
  changed["/nonexistent/qov/./x.py"] = {{2, 2}};

  const SinceMatch m = match_changed_lines(changed, g);
  EXPECT_EQ(m.seeds, (std::set<std::string>{"pkg.f", "pkg.g", "pkg.g.inner", "pkg.h", "x"}));
  EXPECT_EQ(m.unmatched_files, (std::vector<std::string>{p("b.py"), p("c.py"), p("d.py"), p("e.py")}));
}

TEST_F(SinceTest, PatternsAndGitDirectory) {
  // The escaped dots and the anchors make the pattern match this one name, not a longer name that
  // contains it.
  EXPECT_EQ(anchored_name_pattern("pkg.mod.Cls.run"), "^pkg\\.mod\\.Cls\\.run$");
  EXPECT_EQ(anchored_name_pattern("#$&()*+-.?[\\]^{|}~ a:b<T>_/"),
            "^\\#\\$\\&\\(\\)\\*\\+\\-\\.\\?\\[\\\\\\]\\^\\{\\|\\}\\~ a:b<T>_/$");
  write("repo/src/a.py", "");
  // A directory stands for itself and a file for its parent; a bare file name has no parent part
  // and gives the current directory.
  EXPECT_EQ(git_directory_of(p("repo/src")), p("repo/src"));
  EXPECT_EQ(git_directory_of(p("repo/src/a.py")), p("repo/src"));
  EXPECT_EQ(git_directory_of("a.py"), ".");
}

// A commit, then edits that add, change and delete functions, a changed line that begins
// with "++ " (the diff prints it as "+++ "), a non-ASCII file name and a new file.
TEST_F(SinceTest, SeedsFromAWorkingTreeDiff) {
  write("repo/pkg/__init__.py", "");
  write("repo/pkg/app.py",
        "def keep():\n    return 1\n\n\ndef change():\n    return (1\n+ 2)\n\n\ndef remove():\n    pass\n\n\n"
        "def tail():\n    return 3\n");
  // The literal is split because `b` and `e` are hex digits and would otherwise be read as part of
  // the `\xbc` escape.
  write("repo/pkg/\xc3\xbc" "ber.py", "def gruss():\n    return 'hallo'\n");
  write("repo/README.txt", "text\n");
  git({"init", "-q"});
  git({"add", "-A"});
  git({"commit", "-q", "-m", "base"});

  // `keep` stays as it was and gives no seed. `remove` is gone from the new text, so there is no
  // callable left to seed.
  write("repo/pkg/app.py",
        "def keep():\n    return 1\n\n\ndef change():\n    return (1\n++ 2)\n\n\n"
        "def tail():\n    return 4\n\n\ndef added():\n    return 5\n");
  write("repo/pkg/\xc3\xbc" "ber.py", "def gruss():\n    return 'servus'\n");
  write("repo/pkg/new.py", "def fresh():\n    pass\n");
  write("repo/README.txt", "more text\n");
  // `git diff` leaves out untracked files, so the new file must be in the index to be seen; it is
  // not committed.
  git({"add", "pkg/new.py"});

  AnalysisOptions o;
  o.paths = {p("repo")};
  o.since = "HEAD";
  o.filter = {"keep"};
  auto r = spawn_analysis_host(o);
  ASSERT_TRUE(r.ok()) << r.error().to_line();
  const SinceSeedsEvent* seeds = nullptr;
  for (const auto& e : r.value().audit_events) {
    // The pointer refers into the events held by `r`, which outlives its use.
    if (audit_event_kind(e) == 17) seeds = &std::get<SinceSeedsEvent>(e);
  }
  ASSERT_NE(seeds, nullptr);
  EXPECT_EQ(seeds->since, "HEAD");
  // Byte order puts the name starting with `\xc3` after the ASCII ones.
  EXPECT_EQ(seeds->seeds, (std::vector<std::string>{"pkg.app.added", "pkg.app.change", "pkg.app.tail",
                                                    "pkg.new.fresh", "pkg.\xc3\xbc" "ber.gruss"}));
  // Git reports the top directory with symbolic links resolved, and the temporary directory may be
  // reached through one.
  const std::string top = fs::canonical(base_ / "repo").string();
  EXPECT_EQ(seeds->unmatched_files, std::vector<std::string>{top + "/README.txt"});
  // The four are `app.py`, `new.py`, the non-ASCII file and `README.txt`; `__init__.py` did not
  // change.
  EXPECT_EQ(seeds->changed_files, 4u);
  bool noticed = false;
  for (const auto& n : r.value().notices) {
    noticed |= n.text == "qov: --since HEAD: 4 file(s) changed, 5 callable seed(s), 1 unmatched file(s)\n" && !n.flag;
  }
  EXPECT_TRUE(noticed);

  // The view patterns: `filter`, then one anchored pattern per seed in byte order.
  std::vector<Notice> notices;
  std::vector<AuditEvent> events;
  auto patterns = seed_from_git_diff(o, r.value().graph, notices, events);
  ASSERT_TRUE(patterns.ok()) << patterns.error().to_line();
  EXPECT_EQ(patterns.value(), (std::vector<std::string>{"keep", "^pkg\\.app\\.added$", "^pkg\\.app\\.change$",
                                                        "^pkg\\.app\\.tail$", "^pkg\\.new\\.fresh$",
                                                        "^pkg\\.\xc3\xbc" "ber\\.gruss$"}));

  // No revision: the filter alone, no git, no notice, no event.
  o.since.reset();
  // Cleared so that the checks below speak for this call alone.
  notices.clear();
  events.clear();
  patterns = seed_from_git_diff(o, r.value().graph, notices, events);
  ASSERT_TRUE(patterns.ok());
  EXPECT_EQ(patterns.value(), std::vector<std::string>{"keep"});
  EXPECT_TRUE(notices.empty());
  EXPECT_TRUE(events.empty());
}

TEST_F(SinceTest, EmptyDiffAndRedirectingEnvironment) {
  write("repo/a.py", "def f():\n    pass\n");
  git({"init", "-q"});
  git({"add", "-A"});
  git({"commit", "-q", "-m", "base"});
  // Variables that would point git elsewhere are removed before it runs.
  ::setenv("GIT_DIR", p("nowhere").c_str(), 1);
  ::setenv("GIT_WORK_TREE", p("nowhere").c_str(), 1);
  AnalysisOptions o;
  o.paths = {p("repo/a.py")};
  o.since = "HEAD";
  std::vector<Notice> notices;
  std::vector<AuditEvent> events;
  auto patterns = seed_from_git_diff(o, graph_new(), notices, events);
  ::unsetenv("GIT_DIR");
  ::unsetenv("GIT_WORK_TREE");
  // The two variables name a directory that does not exist, so success here shows that git did not
  // use them.
  ASSERT_TRUE(patterns.ok()) << patterns.error().to_line();
  EXPECT_TRUE(patterns.value().empty());
  // An empty diff is still reported, with zero counts in both the notice and the event, unlike a
  // run without a revision.
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].text, "qov: --since HEAD: 0 file(s) changed, 0 callable seed(s), 0 unmatched file(s)\n");
  ASSERT_EQ(events.size(), 1u);
  const auto& event = std::get<SinceSeedsEvent>(events[0]);
  EXPECT_TRUE(event.seeds.empty() && event.unmatched_files.empty());
  EXPECT_EQ(event.changed_files, 0u);
}

TEST_F(SinceTest, FailuresCarryTheirChain) {
  write("repo/a.py", "def f():\n    pass\n");
  write("norepo/b.py", "def g():\n    pass\n");
  git({"init", "-q"});
  git({"add", "-A"});
  git({"commit", "-q", "-m", "base"});
  const std::string needs_repo =
      "`--since` requires a git repository \u2014 `git rev-parse --show-toplevel` failed";

  auto attempt = [&](std::string input, std::string since) {
    AnalysisOptions o;
    o.paths = {p(input)};
    o.since = since;
    return spawn_analysis_host(o);
  };

  auto bad = attempt("repo", "no-such-rev");
  ASSERT_FALSE(bad.ok());
  ASSERT_GE(bad.error().chain().size(), 2u);
  EXPECT_EQ(bad.error().chain()[0], "resolving --since no-such-rev");
  // 128 is git's exit status for fatal errors. The rest of its message is left open, as the
  // wording can differ between git releases.
  EXPECT_TRUE(bad.error().chain()[1].starts_with("`git diff no-such-rev` failed (exit 128): fatal: "))
      << bad.error().to_line();

  // Git would read such a revision as an option, here one that writes the diff to a file, so it
  // must be refused before git runs.
  auto dashed = attempt("repo", "--output=/tmp/x");
  ASSERT_FALSE(dashed.ok());
  EXPECT_EQ(dashed.error().to_line(),
            "resolving --since --output=/tmp/x: a revision may not begin with \"-\" (got `--output=/tmp/x`)");

  // GIT_CEILING_DIRECTORIES keeps git from finding a repository above the temporary tree.
  ::setenv("GIT_CEILING_DIRECTORIES", base_.string().c_str(), 1);
  auto outside = attempt("norepo", "HEAD");
  ::unsetenv("GIT_CEILING_DIRECTORIES");
  ASSERT_FALSE(outside.ok());
  // The three links are the revision being resolved, the command that failed and git's own
  // message.
  ASSERT_EQ(outside.error().chain().size(), 3u);
  EXPECT_EQ(outside.error().chain()[1], needs_repo);
  EXPECT_TRUE(outside.error().chain()[2].starts_with("fatal: not a git repository")) << outside.error().to_line();

  // Copied into a string because changing the variable may invalidate the pointer that `getenv`
  // returned.
  const std::string saved_path = std::getenv("PATH") ? std::getenv("PATH") : "";
  ::setenv("PATH", p("empty-bin").c_str(), 1);
  auto no_git = attempt("repo", "HEAD");
  ::setenv("PATH", saved_path.c_str(), 1);
  ASSERT_FALSE(no_git.ok());
  // `empty-bin` is never created, so git cannot be started at all, and the last link is the
  // system's error in place of git's output.
  EXPECT_EQ(no_git.error().to_line(), "resolving --since HEAD: " + needs_repo +
                                          ": failed to invoke `git rev-parse`: No such file or directory");
}

// A program that outlasts its time limit, or runs when a stop is asked for, is ended with
// everything it started (a grandchild holding the pipes open would keep the reader waiting).
TEST(RunProgramLimits, EndsTheProgramAndWhatItStartedAtTheLimits) {
  // The shell leaves one sleep in the background and waits for another. `echo late` would show up
  // in the output if the shell outlived its limit.
  const std::vector<std::string> lingering{"-c", "sleep 60 & sleep 60; echo late"};
  auto timed = run_program("sh", lingering, {}, ProgramLimits{std::chrono::milliseconds(200), nullptr});
  ASSERT_TRUE(timed.ok()) << timed.error().to_line();
  EXPECT_TRUE(timed.value().timed_out);
  EXPECT_FALSE(timed.value().stopped);
  // A program ended at the limit did not exit by itself, so it has no exit code, yet the call as a
  // whole still succeeds.
  EXPECT_FALSE(timed.value().exit_code.has_value());
  EXPECT_EQ(timed.value().out, "");

  const std::atomic<bool> stop{true};
  // The flag is set before the start, and the result must say stopped, not timed out, even with a
  // time limit of zero.
  auto stopped = run_program("sh", lingering, {}, ProgramLimits{std::chrono::milliseconds(0), &stop});
  ASSERT_TRUE(stopped.ok());
  EXPECT_TRUE(stopped.value().stopped);
  EXPECT_FALSE(stopped.value().timed_out);

  // Within the limits the output and the exit code are the program's.
  const std::atomic<bool> go_on{false};
  auto quick = run_program("sh", std::vector<std::string>{"-c", "echo out; echo err >&2; exit 3"}, {},
                           ProgramLimits{std::chrono::milliseconds(60'000), &go_on});
  ASSERT_TRUE(quick.ok());
  // A nonzero exit is a normal result, not an error of the call, and the two output streams are
  // kept apart.
  EXPECT_EQ(quick.value().exit_code, 3);
  EXPECT_EQ(quick.value().out, "out\n");
  EXPECT_EQ(quick.value().err, "err\n");
  EXPECT_FALSE(quick.value().timed_out || quick.value().stopped);
}

}  // namespace
}  // namespace qov
