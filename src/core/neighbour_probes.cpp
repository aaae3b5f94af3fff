#include "core/neighbour_probes.hpp"

#include <dirent.h>
#include <sys/stat.h>

#include <tbb/concurrent_unordered_map.h>

namespace qov {
namespace {

bool look_exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

std::vector<std::string> look_directory(const std::string& dir) {
  std::vector<std::string> names;
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) return names;
  while (const dirent* entry = ::readdir(d)) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  ::closedir(d);
  return names;
}

}  // namespace

struct NeighbourProbes::Tables {
  tbb::concurrent_unordered_map<std::string, bool> exists;
  // Boxed, so that a list handed out stays where it is while the map grows.
  tbb::concurrent_unordered_map<std::string, std::unique_ptr<const std::vector<std::string>>> directories;
};

NeighbourProbes::NeighbourProbes() : tables_(std::make_unique<Tables>()) {}
NeighbourProbes::~NeighbourProbes() = default;

bool NeighbourProbes::exists(const std::string& path) {
  if (const auto it = tables_->exists.find(path); it != tables_->exists.end()) return it->second;
  return tables_->exists.emplace(path, look_exists(path)).first->second;
}

const std::vector<std::string>& NeighbourProbes::directory_names(const std::string& dir) {
  if (const auto it = tables_->directories.find(dir); it != tables_->directories.end()) return *it->second;
  auto listed = std::make_unique<const std::vector<std::string>>(look_directory(dir));
  return *tables_->directories.emplace(dir, std::move(listed)).first->second;
}

bool probe_exists(NeighbourProbes* probes, const std::string& path) {
  return probes != nullptr ? probes->exists(path) : look_exists(path);
}

std::vector<std::string> probe_directory_names(NeighbourProbes* probes, const std::string& dir) {
  return probes != nullptr ? probes->directory_names(dir) : look_directory(dir);
}

}  // namespace qov
