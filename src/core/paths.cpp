#include "core/paths.hpp"

namespace qov {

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
  if (comps.empty() || comps.back().kind != ComponentKind::Normal) return std::nullopt;
  return comps.back().text;
}

}  // namespace qov
