// Path components by POSIX rules, over byte strings: a leading "/" is a root component,
// repeated separators and "." components (other than a leading one) disappear, ".." is a
// parent component. Each component keeps its byte range in the original text, so a caller
// can cut "the rest of the path" with its separators as written.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

namespace qov {

enum class ComponentKind { Root, CurDir, ParentDir, Normal };

struct PathComponent {
  ComponentKind kind;
  std::string_view text;  // "/" for the root
  std::size_t begin;      // byte range in the original path
  std::size_t end;
};

std::vector<PathComponent> path_components(std::string_view path);

// The last component when it is a normal name; none for "", "/", "a/.." and the like.
std::optional<std::string_view> path_file_name(std::string_view path);

}  // namespace qov
