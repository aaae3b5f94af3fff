// Helpers for the language front-end tests: a scratch directory, fixture files, the
// registry, and parse-tree summaries.
#pragma once

#include <gtest/gtest.h>

#include <tree_sitter/api.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <unistd.h>

#include "lang/plugins.hpp"
#include "lang/plugins/node_text.hpp"
#include "plugin_extract_fixture.hpp"

namespace qov::lang_testing {

namespace fs = std::filesystem;

inline fs::path fixtures_dir() { return fs::path(QOV_FIXTURES_DIR); }

inline std::string read_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// A fresh directory removed with everything in it when the object dies.
class ScratchDir {
 public:
  ScratchDir() {
    static std::atomic<int> counter{0};
    path_ = fs::temp_directory_path() /
            ("qov-lang-" + std::to_string(::getpid()) + "-" + std::to_string(counter.fetch_add(1)));
    fs::remove_all(path_);
    fs::create_directories(path_);
  }
  ~ScratchDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const fs::path& path() const { return path_; }

  fs::path write(std::string_view name, std::string_view content) const {
    const fs::path file = path_ / fs::path(std::string(name));
    fs::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    return file;
  }

 private:
  fs::path path_;
};

inline const PluginRegistry& registry() { return testing::plugin_registry(); }

inline const LanguagePlugin& plugin(std::string_view id) {
  const LanguagePlugin* p = find_plugin(registry(), id);
  if (p == nullptr) {
    ADD_FAILURE() << "no plugin " << id;
    return *registry().front();
  }
  return *p;
}

// The first ERROR or MISSING node of a tree as "kind at row:column", or "" when none
// (iterative walk).
inline std::string first_error(const TSTree* tree) {
  std::string found;
  for_each_descendant(ts_tree_root_node(tree), [&](TSNode node) {
    if (!ts_node_is_error(node) && !ts_node_is_missing(node)) return false;
    const TSPoint at = ts_node_start_point(node);
    found = std::string(ts_node_type(node)) + (ts_node_is_missing(node) ? " (missing)" : "") + " at " +
            std::to_string(at.row + 1) + ":" + std::to_string(at.column + 1);
    return true;
  });
  return found;
}

// The S-expression of a (small) tree, with field names.
inline std::string sexp(const TSTree* tree) {
  char* text = ts_node_string(ts_tree_root_node(tree));
  std::string out(text);
  std::free(text);
  return out;
}

}  // namespace qov::lang_testing
