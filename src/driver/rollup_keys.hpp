// Rollup group keys: the text that decides which group a callable joins at a rollup level.
// Callables with the same key at a level become one group node whose qualified name is
// the key. Keys may be empty; an empty key is a group like any other.
#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "core/graph.hpp"
#include "driver/input_roots.hpp"
#include "format/rollup_level.hpp"

namespace qov {

struct PathHash {
  std::size_t operator()(const std::filesystem::path& p) const noexcept { return std::filesystem::hash_value(p); }
};

// Directory path -> its package root, or none; paths compare component by component. One
// memo per rollup build, so every directory touches the file system at most once a build.
using PackageRootMemo = std::unordered_map<std::filesystem::path, std::optional<std::filesystem::path>, PathHash>;

// The split of a qualified name at its last "." or "::" outside generic arguments (a '>'
// seen from the end opens a level, a '<' closes it): a::b::C<T>::m gives (a::b::C<T>, m),
// x.y gives (x, y); f<a::b> and main give nothing. Views into `name`. Pure.
std::optional<std::pair<std::string_view, std::string_view>> split_last_segment(std::string_view name);

// The type-level key: the owner's head type name under its outer path, always joined with
// "::": pkg.mod.Cls.meth gives pkg.mod::Cls, a::b::C<T>::m gives a::b::C, f gives f,
// <a::T as b::Tr>::m gives T. Pure.
std::string type_group_key(std::string_view qualified_name);

// True when `dir` holds one of the project manifests (Cargo.toml, package.json, go.mod,
// pyproject.toml, setup.py, pom.xml, build.gradle, build.gradle.kts, composer.json,
// Gemfile, mix.exs, pubspec.yaml, CMakeLists.txt as existing non-directories, links
// followed; or an entry named "*.csproj" of any kind). Reads the file system (existence
// tests and one listing; nothing is opened); what cannot be examined counts as absent.
bool has_manifest(const std::filesystem::path& dir);

// The nearest directory at or above `dir` that has a manifest, or none (also for the empty
// directory). Every directory visited on the way up is recorded in `memo`.
std::optional<std::filesystem::path> find_package_root(PackageRootMemo& memo, const std::filesystem::path& dir);

// The group key of `node` at `level` (not callable): a framework entry by the first three
// "::" pieces of its name at every level; a callable of a pseudo-file ("<…>") by its owner
// prefix at type, module and file, by the pseudo-file's path at the coarser levels;
// otherwise by the level's own rule (type and module from the name, file, package and dir
// from the file's display path under `roots`, language from the callable). A callable whose
// file has no record in `files_of` counts as having the empty path.
std::string rollup_group_key(const CallableNode& node, RollupLevel level, const Graph& files_of,
                             std::span<const InputRoot> roots, PackageRootMemo& memo);

}  // namespace qov
