// A throw-away directory tree for the file-discovery tests.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "walk/walker.hpp"

namespace qov::walk_test {

class TempTree {
 public:
  TempTree() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "qov-walk-XXXXXX").string();
    if (::mkdtemp(tmpl.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed";
    // Canonical, so that tests can compare paths with what the walker derives.
    root_ = std::filesystem::canonical(tmpl).string();
  }
  ~TempTree() {
    std::error_code ec;
    std::filesystem::permissions(root_, std::filesystem::perms::owner_all, ec);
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

}  // namespace qov::walk_test
