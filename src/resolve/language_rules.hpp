// What the in-file resolution and the type-hint propagation do differently per language,
// as one table keyed by plugin id. A language without a row follows the general rules.
#pragma once

#include <span>
#include <string_view>

namespace qov {

struct ResolveLanguageRules {
  std::string_view id;
  // A bare call never reaches a method: member kinds leave its candidates.
  bool bare_calls_skip_members = false;
  // A bare call sees the function of the innermost enclosing function first (Python).
  bool nested_scopes = false;
  // A bare call with several candidates prefers those of the caller's own type (C++).
  bool bare_calls_prefer_own_type = false;
  // Candidates sharing one qualified name are one overloaded function.
  bool overload_sets = false;
  // Overload sets choose one clause per arity (multi-clause definitions).
  bool arity_clauses = false;
  // Every clause counts as taking no parameters (its equations carry no parameter list).
  bool arity_always_zero = false;
  // Macro and alias receivers, and the self-attribute map only outside C++ (C, C++).
  bool c_family = false;
  // Member chains, declarations by position, alias-chased results and rewrite records (C++).
  bool cpp = false;
};

// The row of `language`, or the general rules (every flag false) when it has none.
const ResolveLanguageRules& resolve_rules_for(std::string_view language);

// Every row, in table order (for the test that checks the ids against the registry).
std::span<const ResolveLanguageRules> resolve_language_rows();

}  // namespace qov
