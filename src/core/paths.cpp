/*
 * Splits paths into typed components and builds name, extension and ordering queries on that
 * split. The work is purely on text: ".." is kept, not resolved, and the file system is not asked.
 * Component texts are views into the path passed in, which must outlive them.
 */
#include "core/paths.hpp"

#include <algorithm>

namespace qov {

// "./a//b/./c" gives CurDir, "a", "b", "c": repeated slashes and inner dots vanish.
std::vector<PathComponent> path_components(std::string_view path) {
  std::vector<PathComponent> out;
  std::size_t i = 0;
  if (!path.empty() && path[0] == '/') {
    out.push_back({ComponentKind::Root, path.substr(0, 1), 0, 1});
    i = 1;
  }
  while (i < path.size()) {
    while (i < path.size() && path[i] == '/') ++i;
    if (i >= path.size()) break;
    std::size_t j = i;
    while (j < path.size() && path[j] != '/') ++j;
    const std::string_view part = path.substr(i, j - i);
    if (part == ".") {
      // Only a leading "." (as in "./a") survives, as its own kind.
      if (i == 0) out.push_back({ComponentKind::CurDir, part, i, j});
    } else if (part == "..") {
      out.push_back({ComponentKind::ParentDir, part, i, j});
    } else {
      out.push_back({ComponentKind::Normal, part, i, j});
    }
    i = j;
  }
  return out;
}

std::optional<std::string_view> path_file_name(std::string_view path) {
  const auto comps = path_components(path);
  // "a/b/" still gives "b", while "/" and "a/.." give none.
  if (comps.empty() || comps.back().kind != ComponentKind::Normal) return std::nullopt;
  return comps.back().text;
}

std::optional<std::string_view> path_extension(std::string_view path) {
  const auto name = path_file_name(path);
  if (!name) return std::nullopt;
  const std::size_t dot = name->rfind('.');
  // A leading dot starts no extension, so ".profile" has none; "a." has an empty one.
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  return name->substr(dot + 1);
}

// Comparing by component puts "a/b" before "a.b", which a plain text comparison would reverse
// because '.' sorts below '/'.
std::strong_ordering walk_path_order(std::string_view a, std::string_view b) {
  const auto ca = path_components(a);
  const auto cb = path_components(b);
  const std::size_t n = std::min(ca.size(), cb.size());
  for (std::size_t i = 0; i < n; ++i) {
    if (ca[i].kind != cb[i].kind) return ca[i].kind <=> cb[i].kind;
    if (const int c = ca[i].text.compare(cb[i].text); c != 0) {
      return c < 0 ? std::strong_ordering::less : std::strong_ordering::greater;
    }
  }
  // When one path is the start of the other, the shorter comes first.
  return ca.size() <=> cb.size();
}

}  // namespace qov
