// Path components by POSIX rules, over byte strings: a leading "/" is a root component,
// repeated separators and "." components (other than a leading one) disappear, ".." is a
// parent component. Each component keeps its byte range in the original text, so a caller
// can cut "the rest of the path" with its separators as written.
#pragma once

#include <cstddef>
#include <compare>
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

// The extension of a path's final component: the text after its last dot; none for a name
// that begins with its only dot, for "..", and for a name without a dot.
std::optional<std::string_view> path_extension(std::string_view path);

// Component by component from the left: kinds in the order root, leading ".", "..", name;
// two names by their bytes. A path that is a proper prefix of the other in whole components
// comes first, so a directory a and everything below it precede a sibling file a.c. The
// walk order of files and the order of file paths in every sorted result.
std::strong_ordering walk_path_order(std::string_view a, std::string_view b);

}  // namespace qov
