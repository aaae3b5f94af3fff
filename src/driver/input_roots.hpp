// Display paths: a file's path as seen from the input it was found under. The display
// path, not the tree's place on disk, enters the stable-id keys, so a tree analysed from
// elsewhere keeps its ids.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qov {

struct InputRoot {
  std::string path;            // as the caller gave it (bytes)
  std::string display_prefix;  // "" for a single input; else the input's directory name and "/"
};

// One entry per input path, in order. Reads the file system (canonical paths, file types);
// never fails: what cannot be examined is used as written.
std::vector<InputRoot> build_input_roots(std::span<const std::string> paths);

// The first root that is a component-wise prefix of `path` gives its prefix and the rest of
// the path; a path under no root is returned whole. Invalid UTF-8 becomes U+FFFD.
std::string display_path_under_root(std::string_view path, std::span<const InputRoot> roots);

}  // namespace qov
