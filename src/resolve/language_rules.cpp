#include "resolve/language_rules.hpp"

#include <array>

namespace qov {
namespace {

using R = ResolveLanguageRules;

// id, skip members, nested scopes, own type, overload sets, arity clauses, arity zero, C family, C++
constexpr std::array<R, 20> kRows = {{
    {"c", false, false, false, false, false, false, true, false},
    {"cpp", false, false, true, true, false, false, true, true},
    {"csharp", false, false, false, true, false, false, false, false},
    {"elixir", false, false, false, true, true, false, false, false},
    {"erlang", false, false, false, true, true, false, false, false},
    {"fsharp", false, false, false, true, false, false, false, false},
    {"go", true, false, false, false, false, false, false, false},
    {"groovy", false, false, false, true, false, false, false, false},
    {"haskell", false, false, false, true, true, true, false, false},
    {"java", false, false, false, true, false, false, false, false},
    {"javascript", true, false, false, false, false, false, false, false},
    {"julia", false, false, false, true, false, false, false, false},
    {"kotlin", false, false, false, true, false, false, false, false},
    {"php", true, false, false, false, false, false, false, false},
    {"python", true, true, false, false, false, false, false, false},
    {"rust", true, false, false, false, false, false, false, false},
    {"scala", false, false, false, true, false, false, false, false},
    {"solidity", false, false, false, true, false, false, false, false},
    {"swift", false, false, false, true, false, false, false, false},
    {"typescript", true, false, false, true, false, false, false, false},
}};

constexpr R kGeneral{};

}  // namespace

const ResolveLanguageRules& resolve_rules_for(std::string_view language) {
  for (const R& row : kRows) {
    if (row.id == language) return row;
  }
  return kGeneral;
}

std::span<const ResolveLanguageRules> resolve_language_rows() { return kRows; }

}  // namespace qov
