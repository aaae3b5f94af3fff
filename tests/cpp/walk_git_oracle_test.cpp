// The walker's keep-or-ignore decision against git's own, on generated trees with generated
// ignore files. Git is the oracle: for every tree, the files the walker keeps must be exactly
// the untracked files that `git ls-files --others --exclude-standard` lists, both from the
// repository's top and from a directory inside it (where the ignore files above the walk
// root take part).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <set>
#include <sstream>

#include "walk/walker.hpp"
#include "walk_fixture.hpp"

namespace qov {
namespace {

using walk_test::TempTree;

// Runs a shell command with git's user and system configuration out of the way (the user's
// global excludes file must not be read by the oracle either); returns its output, or none.
std::optional<std::string> run_git(const std::string& repo, const std::string& home, const std::string& args) {
  const std::string cmd = "env -i PATH=/usr/local/bin:/usr/bin:/bin HOME='" + home +
                          "' XDG_CONFIG_HOME='" + home + "' GIT_CONFIG_NOSYSTEM=1 git -C '" + repo + "' " + args +
                          " 2>/dev/null";
  FILE* pipe = ::popen(cmd.c_str(), "r");
  if (pipe == nullptr) return std::nullopt;
  std::string out;
  char buf[4096];
  std::size_t n = 0;
  while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
  if (::pclose(pipe) != 0) return std::nullopt;
  return out;
}

class TreeGenerator {
 public:
  explicit TreeGenerator(unsigned seed) : rng_(seed) {}

  // Files and directories below the root, each file with its ignore files chosen afterwards.
  void build(const TempTree& tree) {
    grow(tree, "", 0);
    for (const auto& d : dirs_) {
      if (chance(d.empty() ? 0.9 : 0.35)) tree.file(join(d, ".gitignore"), ignore_text(d));
    }
    if (chance(0.3)) tree.file(".git/info/exclude", ignore_text(""));
  }

  std::string describe(const TempTree& tree) const {
    std::ostringstream out;
    for (const auto& d : dirs_) {
      std::ifstream in(tree.path(join(d, ".gitignore")));
      if (in) out << "--- " << join(d, ".gitignore") << "\n" << in.rdbuf() << "\n";
    }
    std::ifstream ex(tree.path(".git/info/exclude"));
    if (ex) out << "--- .git/info/exclude\n" << ex.rdbuf() << "\n";
    return out.str();
  }

 private:
  static std::string join(const std::string& dir, const std::string& name) {
    return dir.empty() ? name : dir + "/" + name;
  }

  bool chance(double p) { return std::uniform_real_distribution<double>(0, 1)(rng_) < p; }
  std::size_t pick(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng_); }
  template <class C>
  const auto& one_of(const C& c) { return c[pick(std::size(c))]; }

  void grow(const TempTree& tree, const std::string& dir, int depth) {
    dirs_.push_back(dir);
    std::set<std::string> used;
    const std::size_t files = 1 + pick(4);
    for (std::size_t i = 0; i < files; ++i) {
      const std::string name = one_of(kFileNames);
      if (!used.insert(name).second) continue;
      tree.file(join(dir, name), "text\n");
    }
    if (depth >= 3) return;
    const std::size_t subdirs = pick(depth == 0 ? 4 : 3);
    for (std::size_t i = 0; i < subdirs; ++i) {
      const std::string name = one_of(kDirNames);
      if (!used.insert(name).second) continue;
      tree.dir(join(dir, name));
      grow(tree, join(dir, name), depth + 1);
    }
  }

  // A name, or a glob made from one.
  std::string segment() {
    std::string name = chance(0.5) ? one_of(kFileNames) : one_of(kDirNames);
    switch (pick(20)) {
      case 0: return "*";
      case 1: return "**";
      case 2: case 3: case 4: {  // "*" for a prefix or a suffix
        const std::size_t cut = pick(name.size());
        return chance(0.5) ? "*" + name.substr(cut) : name.substr(0, cut) + "*";
      }
      case 5: case 6: {
        name[pick(name.size())] = '?';
        return name;
      }
      case 7: case 8: {
        const char c = name[0];
        const std::string rest = name.substr(1);
        switch (pick(3)) {
          case 0: return std::string("[") + c + "q]" + rest;
          case 1: return std::string("[!") + c + "]" + rest;
          default: return "[a-m]" + rest;
        }
      }
      default: break;
    }
    // Literal names; escape what would start a comment or a negation.
    if (name[0] == '#' || name[0] == '!') name = "\\" + name;
    return name;
  }

  std::string pattern() {
    std::string p;
    if (chance(0.25)) p += "!";
    const double anchor = std::uniform_real_distribution<double>(0, 1)(rng_);
    if (anchor < 0.2) p += "/";
    else if (anchor < 0.3) p += "**/";
    const std::size_t segments = chance(0.6) ? 1 : 2 + pick(2);
    for (std::size_t i = 0; i < segments; ++i) {
      if (i > 0) p += "/";
      p += segment();
    }
    const double tail = std::uniform_real_distribution<double>(0, 1)(rng_);
    if (tail < 0.2) p += "/";
    else if (tail < 0.28) p += "/**";
    if (chance(0.1)) p += "  ";
    return p;
  }

  std::string ignore_text(const std::string& /*dir*/) {
    std::string text;
    const std::size_t lines = 1 + pick(5);
    for (std::size_t i = 0; i < lines; ++i) {
      if (chance(0.08)) text += "# comment\n";
      if (chance(0.05)) text += "\n";
      text += pattern() + "\n";
    }
    return text;
  }

  static constexpr const char* kFileNames[] = {"x.py", "y.rs", "z.txt", "a.log", "foo", "foo.py", "b.c", "Makefile",
                                               "#h", "!bang", "sp ace", ".hidden", "a", "lib.rs", "q"};
  static constexpr const char* kDirNames[] = {"a", "b", "src", "lib", "foo", "sub", "deep", ".dot"};

  std::mt19937 rng_;
  std::vector<std::string> dirs_;
};

// The untracked files git lists from `dir` (relative to it), or none when git fails.
std::optional<std::set<std::string>> git_untracked(const std::string& dir, const std::string& home) {
  const auto listed = run_git(dir, home, "ls-files --others --exclude-standard -z");
  if (!listed) return std::nullopt;
  std::set<std::string> out;
  for (std::size_t pos = 0; pos < listed->size();) {
    const std::size_t end = listed->find('\0', pos);
    out.insert(listed->substr(pos, end - pos));
    pos = end + 1;
  }
  return out;
}

// Walks `root` and reports every difference from git's answer for it.
std::string compare_with_git(const std::string& root, const std::set<std::string>& want) {
  WalkOptions options;
  options.roots = {root};
  const WalkResult result = walk_test::walk_ok(options);
  const auto kept = walk_test::kept_below(result, root);
  const std::set<std::string> got(kept.begin(), kept.end());
  std::ostringstream diff;
  for (const auto& f : got)
    if (!want.count(f)) diff << "  kept by us, ignored by git: " << f << "\n";
  for (const auto& f : want)
    if (!got.count(f)) diff << "  ignored by us, kept by git: " << f << "\n";
  return diff.str();
}

TEST(WalkGitOracle, KeptFilesEqualGitsUntrackedFiles) {
  const TempTree home;
  ASSERT_TRUE(run_git(home.root(), home.root(), "--version").has_value()) << "git is needed for this test";
  std::size_t subdirectories_walked = 0;
  for (unsigned seed = 1; seed <= 60; ++seed) {
    const TempTree tree;
    ASSERT_TRUE(run_git(tree.root(), home.root(), "init -q").has_value());
    TreeGenerator gen(seed);
    gen.build(tree);

    const auto want = git_untracked(tree.root(), home.root());
    ASSERT_TRUE(want.has_value()) << "seed " << seed;
    const std::string diff = compare_with_git(tree.root(), *want);
    if (!diff.empty()) ADD_FAILURE() << "seed " << seed << "\n" << diff << gen.describe(tree);

    // Walk from directories inside the repository: the shallowest and the deepest that hold a
    // file git keeps (so that git does not exclude the directory itself, which a walk root
    // never is).
    std::set<std::string> dirs;
    for (const auto& f : *want) {
      for (std::size_t slash = f.find('/'); slash != std::string::npos; slash = f.find('/', slash + 1)) {
        dirs.insert(f.substr(0, slash));
      }
    }
    if (dirs.empty()) continue;
    const auto by_depth = [](const std::string& a, const std::string& b) {
      const auto depth = [](const std::string& s) { return std::count(s.begin(), s.end(), '/'); };
      return std::make_pair(depth(a), a) < std::make_pair(depth(b), b);
    };
    const std::string shallow = *std::min_element(dirs.begin(), dirs.end(), by_depth);
    const std::string deep = *std::max_element(dirs.begin(), dirs.end(), by_depth);
    for (const std::string& sub : std::set<std::string>{shallow, deep}) {
      const auto sub_want = git_untracked(tree.path(sub), home.root());
      ASSERT_TRUE(sub_want.has_value()) << "seed " << seed << " in " << sub;
      const std::string sub_diff = compare_with_git(tree.path(sub), *sub_want);
      if (!sub_diff.empty()) ADD_FAILURE() << "seed " << seed << ", walking " << sub << "\n" << sub_diff << gen.describe(tree);
      ++subdirectories_walked;
    }
  }
  EXPECT_GT(subdirectories_walked, 60u) << "the generated trees should give directories to walk from";
}

}  // namespace
}  // namespace qov
