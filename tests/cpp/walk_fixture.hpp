// A throw-away directory tree for the file-discovery tests.
#pragma once

#include <dirent.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "walk/walker.hpp"

namespace qov::walk_test {

// Calls `visit(path, is_directory)` on `dir` and then on every entry below it, each
// directory before its contents, so that a visit may make the directory readable.
template <class Visit>
void for_each_below(const std::string& dir, Visit&& visit) {
  visit(dir, true);
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) return;
  while (const dirent* e = ::readdir(d)) {
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    const std::string p = dir + "/" + name;
    struct stat st {};
    if (::lstat(p.c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      for_each_below(p, visit);
    } else {
      visit(p, false);
    }
  }
  ::closedir(d);
}

// Gives the owner every permission again on every directory below `dir` (the tests take
// them away), so that the tree can be removed.
inline void restore_permissions(const std::string& dir) {
  for_each_below(dir, [](const std::string& p, bool is_dir) {
    if (is_dir) ::chmod(p.c_str(), 0700);
  });
}

// Hands every entry below `dir` (and `dir` itself) to the given user and group.
inline void change_owner(const std::string& dir, uid_t uid, gid_t gid) {
  for_each_below(dir, [&](const std::string& p, bool) { ::lchown(p.c_str(), uid, gid); });
}

class TempTree {
 public:
  TempTree() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "qov-walk-XXXXXX").string();
    if (::mkdtemp(tmpl.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed";
    // Canonical, so that tests can compare paths with what the walker derives.
    root_ = std::filesystem::canonical(tmpl).string();
  }
  ~TempTree() {
    restore_permissions(root_);
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }
  TempTree(const TempTree&) = delete;
  TempTree& operator=(const TempTree&) = delete;

  const std::string& root() const { return root_; }
  std::string path(const std::string& rel) const { return rel.empty() ? root_ : root_ + "/" + rel; }

  // Writes a file (parents created), returns its path.
  std::string file(const std::string& rel, const std::string& contents = "x = 1\n") const {
    const std::string p = path(rel);
    std::filesystem::create_directories(std::filesystem::path(p).parent_path());
    std::ofstream(p, std::ios::binary) << contents;
    return p;
  }
  std::string dir(const std::string& rel) const {
    std::filesystem::create_directories(path(rel));
    return path(rel);
  }
  void symlink(const std::string& target, const std::string& rel) const {
    std::filesystem::create_directories(std::filesystem::path(path(rel)).parent_path());
    if (::symlink(target.c_str(), path(rel).c_str()) != 0) ADD_FAILURE() << "symlink " << rel;
  }
  void fifo(const std::string& rel) const {
    std::filesystem::create_directories(std::filesystem::path(path(rel)).parent_path());
    if (::mkfifo(path(rel).c_str(), 0600) != 0) ADD_FAILURE() << "mkfifo " << rel;
  }

 private:
  std::string root_;
};

// Kept files as paths below `root` ("/" joined), in walk order.
inline std::vector<std::string> kept_below(const WalkResult& r, const std::string& root) {
  std::vector<std::string> out;
  for (const auto& f : r.files) {
    out.push_back(f.path.rfind(root + "/", 0) == 0 ? f.path.substr(root.size() + 1) : f.path);
  }
  return out;
}

// Skipped files as "path below root: kind[ detail]", in walk order.
inline std::vector<std::string> skipped_below(const WalkResult& r, const std::string& root) {
  std::vector<std::string> out;
  for (const auto& s : r.skipped) {
    std::string p = s.path.rfind(root + "/", 0) == 0 ? s.path.substr(root.size() + 1) : s.path;
    p += ": " + std::string(s.reason.kind_text());
    if (!s.reason.text.empty()) p += " " + s.reason.text;
    out.push_back(p);
  }
  return out;
}

inline WalkResult walk_ok(WalkOptions options) {
  auto r = walk_roots(options);
  if (!r.ok()) {
    ADD_FAILURE() << "walk failed: " << r.error().to_line();
    return {};
  }
  return std::move(r).value();
}

// Root reads every file, so a permission case run as root would pass without testing
// anything. This runs `check` as "nobody" instead: call it as the statement of an
// EXPECT_EXIT(..., ExitedWithCode(0), "") with the thread-safe death-test style, so that it
// runs in a re-executed child that starts afresh. As root the child first hands its own copy
// of the tree to nobody and drops to that user. `check` returns what went wrong (empty when
// nothing did); the child prints it and exits 1, or exits 0. The child removes its tree.
template <class Check>
[[noreturn]] void run_as_nobody(const TempTree& tree, Check&& check) {
  constexpr uid_t kNobody = 65534;
  if (::geteuid() == 0) {
    change_owner(tree.root(), kNobody, kNobody);
    if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) {
      std::fprintf(stderr, "cannot drop to nobody\n");
      std::_Exit(3);
    }
  }
  const std::string failure = check();
  restore_permissions(tree.root());
  std::error_code ec;
  std::filesystem::remove_all(tree.root(), ec);
  if (!failure.empty()) std::fprintf(stderr, "%s\n", failure.c_str());
  std::_Exit(failure.empty() ? 0 : 1);
}

// "what: got [..], want [..]" when the two lists differ, else empty.
inline std::string differs(const std::string& what, const std::vector<std::string>& got,
                           const std::vector<std::string>& want) {
  if (got == want) return {};
  auto join = [](const std::vector<std::string>& v) {
    std::string s = "[";
    for (std::size_t i = 0; i < v.size(); ++i) s += (i ? ", \"" : "\"") + v[i] + "\"";
    return s + "]";
  };
  return what + ": got " + join(got) + ", want " + join(want) + "\n";
}

}  // namespace qov::walk_test
