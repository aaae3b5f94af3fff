// One entry handler found by a framework rule, as the per-rule matcher makes it and the
// framework pass merges and hands to the driver.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/enums.hpp"
#include "core/ids.hpp"

namespace qov {

// How a handler was found. The numbers are fixed; the merge ranks them differently (below).
enum class MatchKind : std::uint8_t { Attribute, Registrar, Closure, BaseType, StringTarget, ModulePath };

inline constexpr std::array<std::string_view, 6> kMatchKindWords = {
    "attribute", "registrar", "closure", "base-type", "string-target", "module-path"};

constexpr std::string_view text_of(MatchKind kind) { return kMatchKindWords[static_cast<std::size_t>(kind)]; }

// Strength of the evidence, lower is stronger: attribute, registrar, closure, string target,
// module path, and a base type weakest of all although its number is 3.
constexpr int match_kind_rank(MatchKind kind) {
  constexpr std::array<int, 6> kRanks = {0, 1, 2, 5, 3, 4};
  return kRanks[static_cast<std::size_t>(kind)];
}

struct EntryMatch {
  std::string rule_id;   // the framework
  std::string detail;    // short call-like text of the registration or attribute; may be empty
  std::string handler;   // qualified name of the handler
  std::string evidence;  // the matched text, saying why the callable matched
  CallableId callable;
  FileId file;             // the handler's file, or the registration call's for registrar matches
  std::uint32_t line = 0;  // the handler's line, or the registration call's
  bool node = true;        // mint an entry node (true) or only mark the handler as a root
  MatchKind match_kind = MatchKind::Attribute;
  EntryKind entry_kind = EntryKind::Lifecycle;
  friend bool operator==(const EntryMatch&, const EntryMatch&) = default;
};

}  // namespace qov
