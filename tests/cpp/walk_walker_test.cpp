/*
 * Runs the walker on small real directory trees and compares the kept and skipped paths, in order,
 * with exact lists. Most tests fill a TempTree, walk it with walk_ok and options_for, and read the
 * result through kept_below and skipped_below; tests that expect an error call walk_roots
 * themselves. Tests with relative paths change the working directory of the whole process for a
 * while, and permission tests do their walk in a child process. One test skips the walk and builds
 * the ignore levels by hand.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>

#include "walk/ignore_stack.hpp"
#include "walk/walker.hpp"
#include "walk_fixture.hpp"

namespace qov {
namespace {

using walk_test::differs;
using walk_test::kept_below;
using walk_test::run_as_nobody;
using walk_test::skipped_below;
using walk_test::TempTree;
using walk_test::walk_ok;
using V = std::vector<std::string>;

// Sets a limit far above the small files written here, so size plays no part unless a test lowers
// it. Tests that need another limit or an extra ignore file change the returned options.
WalkOptions options_for(std::vector<std::string> roots) {
  WalkOptions o;
  o.max_file_size = 26'214'400;
  o.roots = std::move(roots);
  return o;
}

// Leaves out the ignore files themselves, which are walked like any other file.
void drop_ignore_files(V& paths) {
  // Looks for "ignore" anywhere in the path, so a test that calls this must not use the word in
  // the name of an ordinary file or directory, or that entry would drop out of the comparison.
  paths.erase(std::remove_if(paths.begin(), paths.end(),
                             [](const std::string& p) { return p.find("ignore") != std::string::npos; }),
              paths.end());
}

// Runs the body with the working directory set to `dir`.
template <class F>
void in_directory(const std::string& dir, F&& body) {
  char old[PATH_MAX];
  ASSERT_NE(::getcwd(old, sizeof old), nullptr);
  ASSERT_EQ(::chdir(dir.c_str()), 0);
  // A failed ASSERT in the body returns from the body alone, so the old directory is still
  // restored and the next test starts where it should.
  body();
  ASSERT_EQ(::chdir(old), 0);
}

TEST(WalkWalker, EntriesComeInComponentWiseByteOrder) {
  const TempTree t;
  for (const char* f : {"b.rs", "B.rs", "a.rs", "a/x.rs", "a-b/y.rs", "a/c/z.rs"}) t.file(f);
  const auto r = walk_ok(options_for({t.root()}));
  // Names at one level compare byte by byte: "B" (66) comes before "a" (97), "a" before the longer
  // "a-b", and "a-b" before "a.rs" because "-" is 45 and "." is 46. The contents of "a" come where
  // the directory's own name sorts.
  EXPECT_EQ(kept_below(r, t.root()), (V{"B.rs", "a/c/z.rs", "a/x.rs", "a-b/y.rs", "a.rs", "b.rs"}));
  // The default contents of TempTree::file, "x = 1" and a line feed, are 6 bytes.
  EXPECT_EQ(r.files[0].size_bytes, 6U);

  // The first components are "a" and "a.c", and the shorter one is a prefix, hence less. As whole
  // strings, "/" (47) would be compared with "." (46) and come later.
  EXPECT_EQ(walk_path_order("a/x", "a.c"), std::strong_ordering::less);  // a plain string order says greater
  EXPECT_EQ(walk_path_order("a", "a/b"), std::strong_ordering::less);
  EXPECT_EQ(walk_path_order("B.rs", "a.rs"), std::strong_ordering::less);
  EXPECT_EQ(walk_path_order("a//b", "a/b"), std::strong_ordering::equal);
  // 0xc3 is 195, above "z" at 122. Compared as signed characters it would be negative and sort
  // first.
  EXPECT_EQ(walk_path_order("a/\xc3\xa9", "a/z"), std::strong_ordering::greater);  // bytes, unsigned
}

TEST(WalkWalker, ManyDirectoriesStillComeInWalkOrder) {
  // Directories are worked on in parallel; the records must still come out depth-first.
  const TempTree t;
  V want;
  // The names are picked so that a plain string sort would give another order: "a.b/" sorts before
  // "a/" there, and "x-y/" and "x.y/" before "x/".
  for (const char* a : {"A", "a", "a.b", "b"}) {
    for (const char* b : {"x", "x-y", "x.y", "y"}) {
      for (int i = 0; i < 12; ++i) t.file(std::string(a) + "/" + b + "/f" + std::to_string(i) + ".py");
      t.file(std::string(a) + "/" + b + ".py");
    }
  }
  const auto r = walk_ok(options_for({t.root()}));
  const V kept = kept_below(r, t.root());
  // The expected order comes from walk_path_order itself, so this test relies on the one above,
  // which checks that function against fixed answers.
  V sorted = kept;
  std::sort(sorted.begin(), sorted.end(),
            [](const std::string& x, const std::string& y) { return walk_path_order(x, y) < 0; });
  // There are 16 directories with 12 files each and one .py file beside each directory: 16 * 13 =
  // 208. The sorted copy is made from the result, so without this count a lost file would go
  // unnoticed.
  EXPECT_EQ(kept.size(), 4U * 4U * 13U);
  EXPECT_EQ(kept, sorted);
}

TEST(WalkWalker, PathsKeepTheRootAsWritten) {
  const TempTree t;
  t.file("p/src/a.py");
  in_directory(t.root(), [&] {
    for (const std::string root : {"p", "p/", "./p"}) {
      const auto r = walk_ok(options_for({root}));
      ASSERT_EQ(r.files.size(), 1U) << root;
      // A slash is added only when the root does not end in one: "p" and "p/" both give
      // "p/src/a.py", while "./p" keeps its "./".
      EXPECT_EQ(r.files[0].path, (root.back() == '/' ? root : root + "/") + "src/a.py");
    }
  });
}

TEST(WalkWalker, BuiltinNamesBelowTheRootOnly) {
  const TempTree t;
  t.file("proj/target/app/main.rs");  // the root runs through "target": still analysed
  t.file("proj/target/app/node_modules/m/index.js", std::string("\0", 1));  // never read: builtin, not binary
  t.file("proj/target/app/__pycache__/x.pyc");
  t.file("proj/target/app/.git/config");
  t.file("proj/target/app/src/bin");                // a file's own name counts
  t.file("proj/target/app/build/dist/gen.py");      // the first built-in component names the skip
  const std::string root = t.path("proj/target/app");
  const auto r = walk_ok(options_for({root}));
  EXPECT_EQ(kept_below(r, root), (V{"main.rs"}));
  // Unlike files dropped by an ignore file, these leave a record for each file, with the built-in
  // name as its detail. The list is in walk order too: "." (46), "_" (95), then the small letters.
  EXPECT_EQ(skipped_below(r, root),
            (V{".git/config: builtin .git", "__pycache__/x.pyc: builtin __pycache__",
               "build/dist/gen.py: builtin build", "node_modules/m/index.js: builtin node_modules",
               "src/bin: builtin bin"}));
  // A component has to equal a built-in name in full and in case: "Build" is no match although
  // "build" was one above.
  EXPECT_FALSE(builtin_skip_component("a/vendored/x.go").has_value());
  EXPECT_FALSE(builtin_skip_component("Build/x.go").has_value());
  ASSERT_EQ(kBuiltinSkipNames.size(), 16U);
  // With the size fixed at 16, this also shows that no name takes up two of the places.
  for (const auto name : kBuiltinSkipNames) {
    EXPECT_EQ(std::count(kBuiltinSkipNames.begin(), kBuiltinSkipNames.end(), name), 1) << name;
  }
}

TEST(WalkWalker, SingleFileRoots) {
  const TempTree t;
  const std::string f = t.file("build/tool.py");  // under "build", but nothing lies below a file root
  const std::string bin = t.file("x/data.py", std::string("\0", 1));
  // No other root reaches x/other.py, so its one record must come through the link and carry the
  // link's path.
  t.symlink(t.file("x/other.py"), "link.py");
  auto o = options_for({f, bin, t.path("link.py")});
  const auto r = walk_ok(o);
  ASSERT_EQ(r.files.size(), 2U);
  EXPECT_EQ(r.files[0].path, f);
  EXPECT_EQ(r.files[1].path, t.path("link.py"));  // a root that is a link is entered through it
  ASSERT_EQ(r.skipped.size(), 1U);
  EXPECT_EQ(r.skipped[0].path, bin);
  EXPECT_EQ(r.skipped[0].reason.kind, SkipKind::Binary);

  o = options_for({f});
  // The file holds 6 bytes, so a limit of 3 shows that the size check applies to a file given as a
  // root as well.
  o.max_file_size = 3;
  const auto big = walk_ok(o);
  ASSERT_EQ(big.skipped.size(), 1U);
  EXPECT_EQ(big.skipped[0].reason.kind, SkipKind::TooLarge);
}

// A file that several roots reach (by its real location: through a subdirectory, the same
// root written another way, a link given as a root) is listed once, under the first root that
// reaches it; `repeated` says which later root reached how many entries again.
TEST(WalkWalker, OverlappingRootsListEachFileOnce) {
  const TempTree t;
  t.file("src/a.py");
  t.file("src/lib/b.py");
  t.file("src/lib/c.bin", std::string("\0", 1));
  t.symlink(t.path("src/lib"), "alias");
  // The smaller directory comes first on purpose: src then has to leave out what src/lib already
  // listed and still add its own a.py.
  const auto r = walk_ok(options_for({t.path("src/lib"), t.path("src"), t.path("alias") + "/", t.path("src/a.py")}));
  V got;
  for (const auto& f : r.files) got.push_back(f.path);
  EXPECT_EQ(got, (V{t.path("src/lib/b.py"), t.path("src/a.py")}));
  ASSERT_EQ(r.skipped.size(), 1U);
  EXPECT_EQ(r.skipped[0].path, t.path("src/lib/c.bin"));
  V repeated;
  for (const auto& rr : r.repeated) repeated.push_back(rr.root + " < " + rr.earlier_root + " " + std::to_string(rr.files));
  // src reaches b.py and c.bin again, so skipped files count too, which gives 2. The alias leads
  // to the same two files and keeps its trailing slash in the report. src/a.py was first listed by
  // src and not by the first root, so that is the earlier root named.
  EXPECT_EQ(repeated, (V{t.path("src") + " < " + t.path("src/lib") + " 2",
                         t.path("alias") + "/ < " + t.path("src/lib") + " 2",
                         t.path("src/a.py") + " < " + t.path("src") + " 1"}));
  // One root: nothing to compare, nothing repeated.
  EXPECT_TRUE(walk_ok(options_for({t.path("src")})).repeated.empty());
}

TEST(WalkWalker, ARootThatDoesNotResolveStopsEverything) {
  const TempTree t;
  t.file("ok/a.py");
  const std::string missing = t.path("missing");
  // The good root comes first, so the error shows that a bad later root fails the whole call and
  // does not give a partial result.
  auto r = walk_roots(options_for({t.path("ok"), missing}));
  ASSERT_FALSE(r.ok());
  // The chain runs from the outer step to the cause; to_line, used below, joins the two with ": ".
  EXPECT_EQ(r.error().chain(), (V{"canonicalizing input path " + missing, "No such file or directory"}));

  // The link's target is its own relative name, so resolving it never reaches a file.
  t.symlink("loop", "loop");  // a link loop as a root cannot be resolved either
  r = walk_roots(options_for({t.path("loop")}));
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().to_line(), "canonicalizing input path " + t.path("loop") + ": Too many levels of symbolic links");
}

TEST(WalkWalker, LinksFifosAndHiddenNames) {
  const TempTree t;
  t.file("real.py");
  t.file(".eslintrc.js");
  t.file(".config/x.py");
  t.symlink(t.path("real.py"), "link.py");
  // If the walker followed this link, x.py would show up a second time under linkdir.
  t.symlink(t.path(".config"), "linkdir");
  t.symlink("self", "self");  // a loop: passed over like any link, never followed
  t.fifo("pipe.py");          // would block a reader forever
  const auto r = walk_ok(options_for({t.root()}));
  EXPECT_EQ(kept_below(r, t.root()), (V{".config/x.py", ".eslintrc.js", "real.py"}));
  // Links and FIFOs met below a root leave no record at all, while the FIFO given as a root below
  // does leave one.
  EXPECT_TRUE(r.skipped.empty());

  // A FIFO given as a root is not read either, and is passed over by name.
  const auto fifo_root = walk_ok(options_for({t.path("pipe.py")}));
  EXPECT_TRUE(fifo_root.files.empty());
  ASSERT_EQ(fifo_root.skipped.size(), 1U);
  EXPECT_EQ(fifo_root.skipped[0].path, t.path("pipe.py"));
  EXPECT_EQ(fifo_root.skipped[0].reason.text, "open " + t.path("pipe.py") + ": not a regular file");
}

TEST(WalkWalker, GitignoreCountsOnlyInsideARepository) {
  for (const char* marker : {"", ".git", ".jj"}) {
    const TempTree t;
    // An empty marker directory is enough: the test never sets up a real repository. For the empty
    // marker no directory is made, which is the case outside a repository.
    if (*marker != '\0') t.dir(std::string("repo/") + marker);
    t.file("repo/.gitignore", "*.log\n");
    t.file("repo/.ignore", "*.tmp\n");
    t.file("repo/sub/.qovignore", "gen/\n");
    for (const char* f : {"a.log", "a.tmp", "a.py", "sub/gen/g.py", "sub/x.py"}) t.file(std::string("repo/") + f);
    const std::string root = t.path("repo");
    const auto r = walk_ok(options_for({root}));
    V kept = kept_below(r, root);
    drop_ignore_files(kept);
    // Without a marker only .gitignore loses its effect, so a.log stays. The lines in .ignore and
    // .qovignore still remove a.tmp and sub/gen/g.py.
    if (*marker == '\0') {
      EXPECT_EQ(kept, (V{"a.log", "a.py", "sub/x.py"})) << "no repository";
    } else {
      EXPECT_EQ(kept, (V{"a.py", "sub/x.py"})) << marker;
    }
    // The marker directory holds no files, so not even the built-in name .git gives a record here.
    EXPECT_TRUE(r.skipped.empty()) << marker;  // ignored files leave no record
  }
}

TEST(WalkWalker, IgnoreFilesAboveTheRoot) {
  const TempTree t;
  t.file("outer/.gitignore", "*.py\n");       // above the repository: not part of it
  t.file("outer/.ignore", "*.tmp\n");         // above everything, still honoured
  t.dir("outer/repo/.git");
  // "sub/gen/" has a slash in the middle and is therefore anchored at repo, the directory of this
  // file. It must still hit gen although the walk starts in sub, where the path is just "gen".
  t.file("outer/repo/.gitignore", "*.log\nsub/gen/\n");
  t.file("outer/repo/.git/info/exclude", "*.bak\n");
  for (const char* f : {"a.py", "a.log", "a.tmp", "a.bak", "gen/g.rs", "keep.rs"}) {
    t.file(std::string("outer/repo/sub/") + f);
  }
  const std::string root = t.path("outer/repo/sub");
  const auto r = walk_ok(options_for({root}));
  // a.py stays because outer/.gitignore lies above the repository. The others each fall to a
  // different file: a.log and gen/ to repo/.gitignore, a.tmp to outer/.ignore, and a.bak to
  // info/exclude.
  EXPECT_EQ(kept_below(r, root), (V{"a.py", "keep.rs"}));
  EXPECT_TRUE(r.skipped.empty());
}

TEST(WalkWalker, NestedRepositoryStartsAfresh) {
  const TempTree t;
  t.dir(".git");
  t.file(".gitignore", "*.log\n");
  t.dir("inner/.git");
  t.file("inner/.git/info/exclude", "*.tmp\n");
  for (const char* f : {"a.log", "a.tmp", "inner/b.log", "inner/b.tmp"}) t.file(f);
  const auto r = walk_ok(options_for({t.root()}));
  V kept = kept_below(r, t.root());
  // Git's rules stop at the inner repository in both directions: the outer "*.log" removes a.log
  // but not inner/b.log, and the inner "*.tmp" removes inner/b.tmp but not a.tmp.
  EXPECT_EQ(kept, (V{".gitignore", "a.tmp", "inner/b.log"}));
}

TEST(WalkWalker, PrecedenceBetweenKindsAndDepths) {
  const TempTree t;
  t.dir(".git");
  t.file(".gitignore", "*.log\n*.gen\n");
  t.file(".qovignore", "!keep.log\n");                    // the system's own file beats git's
  t.file("d/.gitignore", "!*.gen\n");                     // deeper beats shallower
  t.file("d/e/.gitignore", "x.gen\n");                    // and deeper again
  t.file(".ignore", "gone/\n");
  t.file("gone/.qovignore", "!*\n");                      // an excluded directory is not entered
  for (const char* f : {"a.log", "keep.log", "d/y.gen", "d/e/x.gen", "d/e/z.gen", "gone/a.py"}) t.file(f);
  const auto r = walk_ok(options_for({t.root()}));
  V kept = kept_below(r, t.root());
  drop_ignore_files(kept);
  // d/e/z.gen matches nothing in d/e/.gitignore, so the next file up, d/.gitignore, brings it
  // back; d/e/x.gen is excluded again by the deepest file. gone/a.py stays out because the
  // directory itself is excluded, so the "!*" inside it is never consulted.
  EXPECT_EQ(kept, (V{"d/e/z.gen", "d/y.gen", "keep.log"}));
}

// The whole order, one pair of rules at a time: the first kind of file with a matching line
// decides (extra file, .qovignore, .ignore, .gitignore, info/exclude), then the deepest
// file of that kind, then the last matching line. Each case has the two rules disagree about
// sub/x.log, so a swapped pair flips the answer.
TEST(WalkWalker, IgnorePrecedenceTable) {
  using Files = std::vector<std::pair<std::string, std::string>>;  // path ("extra": the extra file), text
  // The paths in `files` are relative to the repository, and `kept` says whether sub/x.log must
  // survive. Most pairs appear in both directions, since a single direction would also pass if,
  // say, a "!" line always won.
  struct Case {
    const char* name;
    Files files;
    bool kept;
  } cases[] = {
      {"extra over .qovignore", {{"extra", "!x.log\n"}, {".qovignore", "x.log\n"}}, true},
      {"extra over .qovignore, excluding", {{"extra", "x.log\n"}, {".qovignore", "!x.log\n"}}, false},
      {".qovignore over .ignore", {{".qovignore", "!x.log\n"}, {".ignore", "x.log\n"}}, true},
      {".qovignore over .ignore, excluding", {{".qovignore", "x.log\n"}, {".ignore", "!x.log\n"}}, false},
      {".ignore over .gitignore", {{".ignore", "!x.log\n"}, {".gitignore", "x.log\n"}}, true},
      {".ignore over .gitignore, excluding", {{".ignore", "x.log\n"}, {".gitignore", "!x.log\n"}}, false},
      {".gitignore over info/exclude", {{".gitignore", "!x.log\n"}, {".git/info/exclude", "x.log\n"}}, true},
      {".gitignore over info/exclude, excluding", {{".gitignore", "x.log\n"}, {".git/info/exclude", "!x.log\n"}},
       false},
      {"deepest .qovignore", {{"sub/.qovignore", "!x.log\n"}, {".qovignore", "x.log\n"}}, true},
      {"deepest .qovignore, excluding", {{"sub/.qovignore", "x.log\n"}, {".qovignore", "!x.log\n"}}, false},
      {"deepest .ignore", {{"sub/.ignore", "!x.log\n"}, {".ignore", "x.log\n"}}, true},
      {"deepest .ignore, excluding", {{"sub/.ignore", "x.log\n"}, {".ignore", "!x.log\n"}}, false},
      {"deepest .gitignore, excluding", {{"sub/.gitignore", "x.log\n"}, {".gitignore", "!x.log\n"}}, false},
      {"kind before depth", {{"sub/.ignore", "!x.log\n"}, {".qovignore", "x.log\n"}}, false},
      {"kind before depth, git", {{"sub/.gitignore", "x.log\n"}, {".ignore", "!x.log\n"}}, true},
      {"last line of a file", {{".qovignore", "x.log\n!x.log\n"}}, true},
      {"last line of a file, excluding", {{".qovignore", "!x.log\nx.log\n"}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TempTree t;
    // Without this directory the .gitignore and info/exclude lines would not count, and the cases
    // built on them would test nothing.
    t.dir("repo/.git");
    t.file("repo/sub/x.log");
    auto o = options_for({t.path("repo")});
    for (const auto& [path, text] : c.files) {
      // The extra file is written beside repo, outside the walked root. Its pattern has no slash,
      // so it matches by name, whatever the working directory is.
      if (path == "extra") {
        o.ignore_file = t.file("extra.ignore", text);
      } else {
        t.file("repo/" + path, text);
      }
    }
    const V kept = kept_below(walk_ok(o), t.path("repo"));
    // Counts the one path and does not compare whole lists, because the ignore files of each case
    // are walked and kept as well.
    EXPECT_EQ(std::count(kept.begin(), kept.end(), "sub/x.log"), c.kept ? 1 : 0);
  }
}

TEST(WalkWalker, VerdictNamesTheDecidingFileAndLine) {
  const TempTree t;  // an empty directory: nothing above it takes part
  // Drives the stack directly. The ignore files are parsed from strings, so paths such as
  // "/.gitignore" are labels to check in the verdict and name nothing on disk.
  IgnoreStack stack;
  EXPECT_TRUE(stack.open_root(t.root(), t.root(), std::nullopt).empty());
  DirIgnoreFiles top;
  // Stands for a directory that holds .git, since .gitignore lines count only inside a repository.
  top.repo_top = true;
  top.gitignore = std::make_unique<IgnoreFile>(IgnoreFile::parse("*.log\n", "/.gitignore"));
  top.qovignore = std::make_unique<IgnoreFile>(IgnoreFile::parse("# keep\n!keep.log\n", "/.qovignore"));
  // The level for a directory is made from the level of its parent, passed as a plain pointer. A
  // decision at the lower level can still return a line from the upper one, so root_level has to
  // stay alive as long as sub_level is used.
  const auto root_level = stack.make_level(stack.above_root(), std::move(top), "");
  DirIgnoreFiles sub;
  sub.gitignore = std::make_unique<IgnoreFile>(IgnoreFile::parse("!x.log\n", "/sub/.gitignore"));
  const auto sub_level = stack.make_level(root_level.get(), std::move(sub), "sub");

  // Three lines could speak here. "*.log" in the top .gitignore would ignore the file, but
  // .qovignore is asked first, and its "!" line decides. That line is number 2 because the comment
  // line counts.
  auto v = stack.decide(sub_level.get(), "sub/keep.log", false);
  ASSERT_TRUE(v.has_value());
  EXPECT_EQ(v->source, IgnoreSource::Qovignore);
  EXPECT_FALSE(v->ignored);
  EXPECT_EQ(v->file->path(), "/.qovignore");
  EXPECT_EQ(v->pattern->line, 2U);
  // Both .gitignore files match this name, and the deeper one wins.
  v = stack.decide(sub_level.get(), "sub/x.log", false);
  ASSERT_TRUE(v.has_value());
  EXPECT_EQ(v->file->path(), "/sub/.gitignore");
  EXPECT_FALSE(v->ignored);
  // The file in sub has no line for y.log, so the search goes on to the parent level.
  v = stack.decide(sub_level.get(), "sub/y.log", false);
  ASSERT_TRUE(v.has_value());
  EXPECT_EQ(v->file->path(), "/.gitignore");
  EXPECT_TRUE(v->ignored);
  // No matching line gives an empty result, which differs from a verdict whose `ignored` is false:
  // that one means a "!" line matched.
  EXPECT_FALSE(stack.decide(sub_level.get(), "sub/y.py", false).has_value());
}

TEST(WalkWalker, ExtraIgnoreFileIsAnchoredAtTheWorkingDirectory) {
  const TempTree t;
  // The first line is anchored and removes only proj/top.py, the second matches by name at any
  // depth, and the third has to beat "*.log" in proj/.gitignore.
  t.file("extra.ignore", "/proj/top.py\ngen.py\n!keep.log\n");
  t.dir("proj/.git");
  t.file("proj/.gitignore", "*.log\n");
  for (const char* f : {"top.py", "gen.py", "keep.log", "sub/top.py", "sub/gen.py"}) t.file(std::string("proj/") + f);
  const V want{"keep.log", "sub/top.py"};
  in_directory(t.root(), [&] {
    // The anchored line must hit the same file whether the root is relative, has "./" and a
    // trailing slash, or is absolute.
    for (const std::string& root : {std::string("proj"), std::string("./proj/"), t.path("proj")}) {
      auto o = options_for({root});
      o.ignore_file = "extra.ignore";
      const auto r = walk_ok(o);
      V kept;
      for (const auto& f : r.files) {
        // Cuts off the root as written. "./proj/" already ends in the separator; the other two
        // need one more character removed.
        const std::string p = f.path.substr(root.size() + (root.back() == '/' ? 0 : 1));
        if (p != ".gitignore") kept.push_back(p);
      }
      EXPECT_EQ(kept, want) << root;
    }
    // The caller named the file: one that cannot be read fails the walk.
    auto o = options_for({"proj"});
    o.ignore_file = "no-such.ignore";
    const auto r = walk_roots(o);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().to_line(), "reading --ignore-file: open no-such.ignore: No such file or directory");
  });
  // Roots outside the working directory: only the name patterns reach them.
  in_directory(t.path("proj/sub"), [&] {
    // The working directory is now proj/sub, below the walk root, so proj/top.py lies outside the
    // directory at which the extra file's patterns are anchored.
    auto o = options_for({t.path("proj")});
    o.ignore_file = t.path("extra.ignore");
    const auto r = walk_ok(o);
    // top.py is back because the anchored line no longer reaches it, while gen.py is still removed
    // in both places and keep.log is still brought back.
    EXPECT_EQ(kept_below(r, t.path("proj")), (V{".gitignore", "keep.log", "sub/top.py", "top.py"}));
  });
}

TEST(WalkWalker, QovignoreOutsideAnyRepository) {
  const TempTree t;
  t.file("p/.qovignore", "generated/\n*.pb.go\n");
  for (const char* f : {"main.go", "x.pb.go", "generated/a.go", "sub/y.pb.go"}) t.file(std::string("p/") + f);
  const auto r = walk_ok(options_for({t.path("p")}));
  // No .git is needed for this kind of file. "*.pb.go" has no slash and so also removes
  // sub/y.pb.go, and the ignore file itself is kept like any other file.
  EXPECT_EQ(kept_below(r, t.path("p")), (V{".qovignore", "main.go"}));
}

// The permission cases run as "nobody" in a re-executed child (see run_as_nobody): root
// would read what they lock.
TEST(WalkWalker, UnreadableDirectoryIsRecordedAndTheWalkGoesOn) {
  // In this style the child runs the test again from its start, so it builds and locks a tree of
  // its own, and `t` in the lambda is that tree. The parent's tree stays with the parent, whose
  // TempTree destructor makes it accessible again before removing it.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const TempTree t;
  t.file("a/x.py");
  t.file("locked/y.py");
  t.file("listed/w.py");
  t.file("z.py");
  ::chmod(t.path("locked").c_str(), 0);
  ::chmod(t.path("listed").c_str(), 0444);  // listed, never entered
  EXPECT_EXIT(run_as_nobody(t,
                            [&] {
                              // The child's exit code depends only on the returned string, so a
                              // mismatch has to be returned; a failed EXPECT in here would not
                              // change it.
                              const auto r = walk_roots(options_for({t.root()}));
                              if (!r.ok()) return "walk failed: " + r.error().to_line();
                              // There is one record for each directory and none for the files
                              // inside. "listed" can be read but not entered: the name w.py is
                              // visible, yet the file cannot be reached, and the result is the
                              // same as for a fully locked directory.
                              return differs("kept", kept_below(r.value(), t.root()), V{"a/x.py", "z.py"}) +
                                     differs("skipped", skipped_below(r.value(), t.root()),
                                             V{"listed: unreadable-directory Permission denied",
                                               "locked: unreadable-directory Permission denied"});
                            }),
              ::testing::ExitedWithCode(0), "");
}

TEST(WalkWalker, UnreadableFileIsASkipAndTheWalkGoesOn) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const TempTree t;
  t.file("a.py");
  const std::string later = t.file("b.py");
  // Two locked files, one in a subdirectory and one beside it, show that the first failure does
  // not hide the second and that records keep walk order.
  const std::string first = t.file("a/z.py");  // comes before b.py in walk order
  ::chmod(later.c_str(), 0);
  ::chmod(first.c_str(), 0);
  EXPECT_EXIT(run_as_nobody(t,
                            [&] {
                              const auto r = walk_roots(options_for({t.root()}));
                              if (!r.ok()) return "walk failed: " + r.error().to_line();
                              // The path appears twice in a record: below the root in front, then
                              // in full inside the error text, which also names the step that
                              // failed.
                              return differs("kept", kept_below(r.value(), t.root()), V{"a.py"}) +
                                     differs("skipped", skipped_below(r.value(), t.root()),
                                             V{"a/z.py: parse-error open " + first + ": Permission denied",
                                               "b.py: parse-error open " + later + ": Permission denied"});
                            }),
              ::testing::ExitedWithCode(0), "");
}

TEST(WalkWalker, UnreadableIgnoreFileAboveTheRootIsRecorded) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const TempTree t;
  const std::string ignore = t.file(".ignore", "*.py\n");
  t.file("p/a.py");
  t.file("p/b.rs");
  ::chmod(ignore.c_str(), 0);
  EXPECT_EXIT(run_as_nobody(t,
                            [&] {
                              const auto r = walk_roots(options_for({t.path("p")}));
                              if (!r.ok()) return "walk failed: " + r.error().to_line();
                              // The walk goes on as if the file had no lines, so a.py is kept
                              // despite "*.py". The record's path lies above the root, so
                              // skipped_below leaves it absolute. An unreadable extra ignore file,
                              // in contrast, fails the whole walk.
                              return differs("kept", kept_below(r.value(), t.path("p")), V{"a.py", "b.rs"}) +
                                     differs("skipped", skipped_below(r.value(), t.path("p")),
                                             V{ignore + ": parse-error " + ignore + ": Permission denied"});
                            }),
              ::testing::ExitedWithCode(0), "");
}

TEST(WalkWalker, GitFileLeadsToTheWorktreesExcludeFile) {
  const TempTree t;
  t.file("main/.git/info/exclude", "*.tmp\n");
  t.dir("main/.git/worktrees/wt");
  t.file("main/.git/worktrees/wt/commondir", "../..\n");
  // In a linked worktree .git is a file that names a directory under main/.git/worktrees. The
  // commondir file there leads two levels up, to main/.git, and that is where info/exclude lies.
  t.file("wt/.git", "gitdir: " + t.path("main/.git/worktrees/wt") + "\n");
  t.file("wt/a.tmp");
  t.file("wt/a.py");
  // The parts are joined as text and not normalised, so the "../.." from commondir stays in the
  // path.
  EXPECT_EQ(git_exclude_path(t.path("wt")), t.path("main/.git/worktrees/wt/../../info/exclude"));
  const auto r = walk_ok(options_for({t.path("wt")}));
  // a.tmp is gone, so the walker did read the exclude file of the main repository through that
  // path.
  EXPECT_EQ(kept_below(r, t.path("wt")), (V{"a.py"}));
  EXPECT_EQ(skipped_below(r, t.path("wt")), (V{".git: builtin .git"}));  // the ".git" file itself
}

}  // namespace
}  // namespace qov
