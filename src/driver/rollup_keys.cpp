/*
 * Derives the text that groups callables, from their qualified names at the fine levels and from
 * file paths, manifests or the language at the coarser ones. rollup_group_key is the dispatcher:
 * framework entries and pseudo-files are settled first, then the level picks a rule. The name
 * rules are built on split_last_segment, while the package rule climbs directories through
 * find_package_root, which stores its answers in the caller's memo. Apart from that memo, the code
 * shown here keeps no state between calls.
 */
#include "driver/rollup_keys.hpp"

#include <array>
#include <system_error>
#include <vector>

#include "core/unicode.hpp"
#include "resolve/names.hpp"

namespace qov {
namespace {

namespace fs = std::filesystem;

// Tested in this order; the first present one decides.
constexpr std::array<std::string_view, 13> kManifestNames = {
    "Cargo.toml",   "package.json", "go.mod",        "pyproject.toml", "setup.py",  "pom.xml",       "build.gradle",
    "build.gradle.kts", "composer.json", "Gemfile", "mix.exs",        "pubspec.yaml", "CMakeLists.txt"};
constexpr std::string_view kManifestExtension = "csproj";  // the "*.csproj" pattern

// Compares the text after the last dot exactly, case included. App.csproj matches, while a bare
// .csproj does not, because a leading dot does not start an extension here.
bool is_csproj_name(const std::string& name) {
  if (name == ".." || !is_valid_utf8(name)) return false;
  const std::size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return false;
  return std::string_view(name).substr(dot + 1) == kManifestExtension;
}

std::string_view last_double_colon_segment(std::string_view text) {
  const std::size_t sep = text.rfind("::");
  return sep == std::string_view::npos ? text : text.substr(sep + 2);
}

// The first three "::" pieces of a name (empty pieces count), or the whole name.
std::string framework_entry_key(std::string_view name) {
  std::size_t pos = 0;
  for (int pieces = 0; pieces < 3; ++pieces) {
    const std::size_t sep = name.find("::", pos);
    if (sep == std::string_view::npos) return std::string(name);
    if (pieces == 2) return std::string(name.substr(0, sep));
    pos = sep + 2;
  }
  return std::string(name);
}

bool is_pseudo_file_path(std::string_view path) {
  return !path.empty() && path.front() == '<' && is_valid_utf8(path);
}

std::string package_key(std::string_view path, std::span<const InputRoot> roots, PackageRootMemo& memo) {
  const fs::path dir = fs::path(std::string(path)).parent_path();
  // With a package root, the key is that directory's display path, with "." standing in for an
  // empty one. Without one, the key is the first piece of the file's display path: lib/a/b.py
  // gives lib, and a path without a slash is kept whole.
  if (const auto root = find_package_root(memo, dir)) {
    std::string d = display_path_under_root(root->native(), roots);
    return d.empty() ? std::string(".") : d;
  }
  std::string d = display_path_under_root(path, roots);
  const std::size_t slash = d.find('/');
  if (slash != std::string::npos) d.resize(slash);
  return d;
}

std::string dir_key(std::string_view path, std::span<const InputRoot> roots, std::uint8_t depth) {
  const std::string d = display_path_under_root(path, roots);
  // The directory pieces are those before the last '/', at most `depth` of them.
  std::size_t end = 0;
  std::size_t taken = 0;
  std::size_t pos = 0;
  // For a/b/c/d.cpp at depth 2, `end` moves to the slash after a and then to the one after b,
  // giving a/b. A shallower path gives what it has: a/x.cpp gives a even at depth 3, and x.cpp
  // gives ".".
  while (taken < depth) {
    const std::size_t slash = d.find('/', pos);
    if (slash == std::string::npos) break;
    end = slash;
    ++taken;
    pos = slash + 1;
  }
  return taken == 0 ? std::string(".") : d.substr(0, end);
}

}  // namespace

std::optional<std::pair<std::string_view, std::string_view>> split_last_segment(std::string_view name) {
  int depth = 0;
  for (std::size_t i = name.size(); i-- > 0;) {
    const char c = name[i];
    if (c == '>') {
      ++depth;
    } else if (c == '<') {
      // The depth may go negative, as in A::operator<, and the `depth <= 0` test still accepts
      // separators there, giving A and operator<.
      --depth;
    } else if (depth <= 0) {
      if (c == '.') return std::pair{name.substr(0, i), name.substr(i + 1)};
      // The scan meets the second colon first, so the prefix ends one character earlier. A single
      // colon is no separator.
      if (c == ':' && i > 0 && name[i - 1] == ':') return std::pair{name.substr(0, i - 1), name.substr(i + 1)};
    }
  }
  return std::nullopt;
}

std::string type_group_key(std::string_view qualified_name) {
  // The first split drops the callable's own name and the second parts the type from its outer
  // path: a::b::C<T>::m gives a::b::C<T>, then a::b and C<T>, and finally a::b::C.
  const auto first = split_last_segment(qualified_name);
  if (!first) return std::string(qualified_name);
  const auto second = split_last_segment(first->first);
  if (!second) return std::string(last_double_colon_segment(type_head(first->first)));
  const std::string_view t = last_double_colon_segment(type_head(second->second));
  std::string key(second->first);
  if (!t.empty()) {
    key += "::";
    key += t;
  }
  return key;
}

bool has_manifest(const fs::path& dir) {
  std::error_code ec;
  for (const std::string_view name : kManifestNames) {
    // A directory that happens to bear a manifest's name does not count. The listing further down
    // runs only when none of the fixed names is found.
    const fs::file_status st = fs::status(dir / name, ec);
    if (!ec && fs::exists(st) && !fs::is_directory(st)) return true;
  }
  fs::directory_iterator it(dir, ec);
  if (ec) return false;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (is_csproj_name(it->path().filename().native())) return true;
    if (ec) break;
  }
  return false;
}

std::optional<fs::path> find_package_root(PackageRootMemo& memo, const fs::path& dir) {
  // Iterative, so that a path of many components (a saved document may hold any) cannot
  // exhaust the stack.
  std::vector<fs::path> visited;
  std::optional<fs::path> answer;
  fs::path current = dir;
  while (true) {
    if (const auto it = memo.find(current); it != memo.end()) {
      answer = it->second;
      break;
    }
    // Recorded before the empty test, so that the answer for an empty directory is remembered too.
    // The empty path must not be probed: joined with a manifest name it would look in the
    // process's working directory.
    visited.push_back(current);
    if (current.empty()) break;
    if (has_manifest(current)) {
      answer = current;
      break;
    }
    fs::path parent = current.parent_path();
    // A relative path ends in an empty parent, while a filesystem root is its own parent; without
    // both tests the climb would not stop properly.
    if (parent.empty() || parent == current) break;
    current = std::move(parent);
  }
  // With a manifest only in a, a search from a/b/c stores a for a/b/c, a/b and a. A later search
  // from a/b/d then stops at a/b without probing it again.
  for (fs::path& d : visited) memo.insert_or_assign(std::move(d), answer);
  return answer;
}

std::string rollup_group_key(const CallableNode& node, RollupLevel level, const Graph& files_of,
                             std::span<const InputRoot> roots, PackageRootMemo& memo) {
  // Comes before the path rules, so a framework entry has the same key at every level.
  if (node.framework_entry) return framework_entry_key(node.qualified_name);
  const FileRecord* file = files_of.files.find(node.file);
  const std::string_view path = file ? std::string_view(file->path) : std::string_view();
  if (is_pseudo_file_path(path)) {
    switch (level.kind) {
      case RollupLevelKind::Type:
      case RollupLevelKind::Module:
      case RollupLevelKind::File: {
        const auto split = split_last_segment(node.qualified_name);
        return std::string(split ? split->first : std::string_view(node.qualified_name));
      }
      default:
        return std::string(path);
    }
  }
  switch (level.kind) {
    case RollupLevelKind::Type:
      return type_group_key(node.qualified_name);
    case RollupLevelKind::Module: {
      std::string k = type_group_key(node.qualified_name);
      // The type key of a member ends in its type, which has to be removed to reach the module:
      // method a::b::C::m gives a::b::C, then a::b. For a free function a::b::f the type key is
      // already a::b, so a further split would go one level too far.
      const bool member = node.kind == CallableKind::Method || node.kind == CallableKind::Constructor ||
                          node.kind == CallableKind::Destructor || node.kind == CallableKind::Property;
      if (!member) return k;
      const auto split = split_last_segment(k);
      return split ? std::string(split->first) : k;
    }
    case RollupLevelKind::File:
      return display_path_under_root(path, roots);
    case RollupLevelKind::Package:
      return package_key(path, roots, memo);
    case RollupLevelKind::Dir:
      return dir_key(path, roots, level.depth);
    case RollupLevelKind::Language:
      return node.language;
    case RollupLevelKind::Callable:
      break;
  }
  // Reached for the callable level, which build_rollup_graph refuses before asking for any key.
  return node.qualified_name;
}

}  // namespace qov
