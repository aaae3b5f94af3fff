/*
 * Maps file paths to display paths in two stages. First each input gets a prefix, which is empty
 * when there is just one input; then a path is compared with the inputs component by component,
 * and what remains after the match is appended to that prefix.
 */
#include "driver/input_roots.hpp"

#include <filesystem>
#include <system_error>

#include "core/paths.hpp"
#include "core/unicode.hpp"

namespace qov {
namespace {

bool same_component(const PathComponent& a, const PathComponent& b) { return a.kind == b.kind && a.text == b.text; }

std::string prefix_for(const std::string& input) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::path p = fs::canonical(fs::path(input), ec);
  if (ec) p = fs::path(input);
  std::error_code ec2;
  // A file input takes its parent directory's name, so "lib/a.c" gets the prefix "lib/".
  if (fs::is_regular_file(p, ec2) && p.has_parent_path()) p = p.parent_path();
  const auto comps = path_components(p.native());
  if (comps.empty() || comps.back().kind == ComponentKind::Root) return "";
  // A trailing ".." or "." of an uncanonicalizable path is still the final component here.
  return to_lossy_text(comps.back().text) + "/";
}

}  // namespace

std::vector<InputRoot> build_input_roots(std::span<const std::string> paths) {
  std::vector<InputRoot> roots;
  roots.reserve(paths.size());
  for (const auto& p : paths) {
    roots.push_back({p, paths.size() == 1 ? std::string() : prefix_for(p)});
  }
  return roots;
}

std::string display_path_under_root(std::string_view path, std::span<const InputRoot> roots) {
  const auto comps = path_components(path);
  for (const auto& root : roots) {
    const auto rcomps = path_components(root.path);
    if (rcomps.size() > comps.size()) continue;
    bool prefix = true;
    // Comparing whole components keeps "src" from matching "src2/a.c".
    for (std::size_t i = 0; i < rcomps.size() && prefix; ++i) prefix = same_component(rcomps[i], comps[i]);
    if (!prefix) continue;
    std::string_view rest;
    if (rcomps.size() == comps.size()) {
      // The path is the input itself, so its last component stands as the rest.
      if (!comps.empty() && comps.back().kind == ComponentKind::Normal) rest = comps.back().text;
    } else {
      rest = path.substr(comps[rcomps.size()].begin);
    }
    return root.display_prefix + to_lossy_text(rest);
  }
  return to_lossy_text(path);
}

}  // namespace qov
