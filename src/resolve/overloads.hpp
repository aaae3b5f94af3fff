// Overload sets: several candidates of one call that share one qualified name are one
// overloaded function in the languages that have overloading or multi-clause definitions.
// The call links to all of them up to the fan-out cap; in Erlang, Elixir and Haskell one
// clause per arity is chosen, preferring the arity of the call. Pure; safe from any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "core/enums.hpp"
#include "core/extraction.hpp"
#include "resolve/scopes.hpp"

namespace qov {

// Whether the language has overload sets, and whether it chooses clauses by arity.
bool is_overload_set_language(std::string_view language);
bool is_arity_language(std::string_view language);

// What the overload-set rule decided for one call site.
struct OverloadDecision {
  bool is_overload_set = false;          // false: the caller records ambiguous-in-file
  std::vector<Candidate> targets;        // one edge each, in this order
  Confidence confidence = Confidence::Medium;
  std::optional<std::uint32_t> cap_exceeded;  // fanout-cap-exceeded with this many candidates
};

// The rule for at least two candidates of a site with an enclosing callable.
OverloadDecision decide_overload_set(std::span<const Candidate> candidates,
                                     std::span<const ExtractedCallable> callables, std::string_view language,
                                     std::optional<std::uint32_t> site_arity, std::uint32_t fanout_cap);

// The number of parameters a callable's signature declares after the first whole-word
// occurrence of its simple name: 0 without a following '(' (and always for Haskell); none
// when the name does not occur or the parameter list does not close.
std::optional<std::uint32_t> signature_arity(std::string_view language, const ExtractedCallable& callable);

// Whether the parameter list after the first whole-word `name` in a Java-like signature takes
// `count` arguments: as many parameters (type arguments `<K, V>` read as brackets), fewer by
// those with a default value (`x: Int = 0`), or a trailing `...` (Kotlin's `vararg`, Scala's `A*`)
// parameter that takes the rest; Scala's type parameters after the name are passed over.
// True when no list can be read there.
bool accepts_argument_count(std::string_view name, std::string_view signature, std::uint32_t count);

}  // namespace qov
