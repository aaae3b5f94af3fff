// The declarations of one file by name for the languages whose locals hold in the callable
// around them and in those nested in it (Java, Kotlin, C#, Rust, Swift, JavaScript and the
// other block-scoped ones).
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/extraction.hpp"

namespace qov {

// A name bound in one scope: a callable's index in its file's list, or a marker for the file.
struct ScopedName {
  std::string_view name;
  std::uint32_t scope;
  bool operator==(const ScopedName&) const = default;
};
struct ScopedNameHash {
  std::size_t operator()(const ScopedName& k) const noexcept {
    return std::hash<std::string_view>{}(k.name) ^ (static_cast<std::size_t>(k.scope) * 0x9E3779B97F4A7C15ULL);
  }
};

// A binding holds where the callable around it (none: the whole file) encloses the site. Of
// the bindings that hold, the one of the narrowest callable wins; within one callable the
// last at or before the site, and, in a constructor (a class's fields, declared anywhere in
// it), the first after the site when none is before; at file level likewise. A site costs
// the callables around it and a binary search in each, not every binding of its name: a
// file of many functions that each declare the same local once made this the square of
// the file. Keeps a reference to the record.
class NestedBindings {
 public:
  explicit NestedBindings(const FileExtraction& record);

  // The binding of `name` that decides at `byte`, or none.
  const TypeBinding* binding_at(std::uint32_t byte, std::string_view name) const;

  std::optional<std::string_view> type_at(std::uint32_t byte, std::string_view name) const {
    const TypeBinding* b = binding_at(byte, name);
    if (b == nullptr) return std::nullopt;
    return std::string_view(b->type_name);
  }

 private:
  static constexpr std::uint32_t kFile = UINT32_MAX;

  // The binding of one scope's list (by position) that serves `byte`, or none.
  std::optional<std::uint32_t> in_scope(const std::vector<std::uint32_t>& list, std::uint32_t byte,
                                        bool later_hold) const;
  // `a` serves the site at `byte` better than `b`; on a tie the earlier binding.
  bool better(std::uint32_t a, std::uint32_t b, std::uint32_t byte) const;
  // The answer by a scan of every binding of the name: files whose callables overlap
  // without nesting, where the chain of callables around a site is not a chain.
  const TypeBinding* scanned(std::uint32_t byte, std::string_view name) const;

  const FileExtraction& record_;
  std::vector<std::optional<std::uint32_t>> scope_;  // by binding: the callable around it
  std::unordered_map<ScopedName, std::vector<std::uint32_t>, ScopedNameHash> by_scope_;  // each by position
  std::unordered_map<std::string_view, std::vector<std::uint32_t>> by_name_;  // for the scan
  std::vector<std::uint32_t> by_start_;  // callables by start, the wider first on a tie
  std::vector<std::uint32_t> parent_;    // by callable: the callable around it, or kFile
  bool nested_ = true;                   // every two callables are nested or apart
};

}  // namespace qov
