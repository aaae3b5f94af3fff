// Rollup levels and token budgets: the vocabulary shared by the options, the rollup and its
// ladder. Pure, thread-safe.
#pragma once

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

namespace qov {

enum class RollupLevelKind : std::uint8_t { Callable, Type, Module, File, Package, Dir, Language };

// Ordered by kind, then (for dir) by depth: callable < type < ... < dir:1 < dir:255 < language.
struct RollupLevel {
  RollupLevelKind kind = RollupLevelKind::Callable;
  std::uint8_t depth = 0;  // dir only, 1..255
  friend auto operator<=>(const RollupLevel&, const RollupLevel&) = default;
};

// "callable", "type", ..., "dir:2", "language".
std::string rollup_level_name(RollupLevel level);

// The level of a `rollup_by` text, or the refusal message.
std::variant<RollupLevel, std::string> parse_rollup_level(std::string_view text);

// The token budget of a `rollup` text ("100k", "2.5M", "1_500"), or the refusal message.
std::variant<std::uint64_t, std::string> parse_rollup_budget(std::string_view text);

// max(5 * bytes / 9, 5 * words / 2), words being runs of non-White_Space characters.
std::uint64_t estimate_tokens(std::string_view text);

}  // namespace qov
