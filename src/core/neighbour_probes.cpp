/*
 * Answers file-system questions from two concurrent maps, one for single paths and one for whole
 * directory listings. A lookup tries its map first and goes to the system only on a miss, then
 * stores what it found, failures included. The free function takes the same path through a memo or
 * goes straight to the system.
 */
#include "core/neighbour_probes.hpp"

#include <dirent.h>
#include <sys/stat.h>

#include <unordered_set>

#include <tbb/concurrent_unordered_map.h>

namespace qov {
namespace {

// stat follows links, so a link whose target is gone counts as absent.
bool look_exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

// The transparent hash lets a string_view be looked up without building a std::string.
struct NameHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view name) const noexcept { return std::hash<std::string_view>{}(name); }
};
using NameIndex = std::unordered_set<std::string, NameHash, std::equal_to<>>;

NameIndex look_directory(const std::string& dir) {
  NameIndex names;
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) return names;
  while (const dirent* entry = ::readdir(d)) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace(name);
  }
  ::closedir(d);
  return names;
}

}  // namespace

struct NeighbourProbes::Tables {
  tbb::concurrent_unordered_map<std::string, bool> exists;
  // Boxed, so that an index being read stays where it is while the map grows.
  tbb::concurrent_unordered_map<std::string, std::unique_ptr<const NameIndex>> directories;
};

NeighbourProbes::NeighbourProbes() : tables_(std::make_unique<Tables>()) {}
// Defined here because unique_ptr needs the complete Tables type to destroy it.
NeighbourProbes::~NeighbourProbes() = default;

bool NeighbourProbes::exists(const std::string& path) {
  if (const auto it = tables_->exists.find(path); it != tables_->exists.end()) return it->second;
  return tables_->exists.emplace(path, look_exists(path)).first->second;
}

bool NeighbourProbes::directory_has(const std::string& dir, std::string_view name) {
  const NameIndex* index = nullptr;
  if (const auto it = tables_->directories.find(dir); it != tables_->directories.end()) {
    index = it->second.get();
  } else {
    auto listed = std::make_unique<const NameIndex>(look_directory(dir));
    // If another thread stored a listing first, emplace keeps that one, and the index is taken
    // from the map rather than from `listed`.
    index = tables_->directories.emplace(dir, std::move(listed)).first->second.get();
  }
  return index->find(name) != index->end();
}

bool probe_exists(NeighbourProbes* probes, const std::string& path) {
  return probes != nullptr ? probes->exists(path) : look_exists(path);
}

}  // namespace qov
