// Overload sets: several candidates of one call that share one qualified name are one
// overloaded function in the languages that have overloading or multi-clause definitions.
// The call links to all of them up to the fan-out cap; in Erlang, Elixir and Haskell one
// clause per arity is chosen, preferring the arity of the call. Pure; safe from any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "core/enums.hpp"
#include "core/extraction.hpp"
#include "resolve/parameter_lists.hpp"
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

// ---- The overload choice shared by the typed languages ----
//
// Which of several callables of one name a call can reach, decided by their parameter lists
// (resolve/parameter_lists.hpp) and what the call site tells of its arguments:
//
//   `CallSite::arity`           how many arguments the call passes, named ones included;
//   `CallSite::tags`            the names of its named arguments (`x: 1`, `x = 1`, `x: 1`);
//   `CallSite::argument_types`  per leading positional argument, its type when known.
//
// A plugin fills what its language's syntax shows. For `argument_types` it writes, per
// argument: the type a literal, a creation (`new T()`) or a cast (`(T)x`) gives, in the
// language's own spelling ("string", "int", "String", "Int", "T"); `kNullArgument` for a null
// literal; `kArgumentName` followed by a plain name whose declared type the receiver
// propagation looks up (a local, a parameter, a field), which it replaces by that type or by
// the empty text; and the empty text when nothing is known. The list may stop before the last
// argument. The propagation runs before any resolution pass, so the passes see types only.
// Swift lists every argument, labelled or not, trailing closures included: the labels the
// plugin writes in `CallSite::string_hint` (resolve/argument_labels.hpp) say which parameter
// each fills, and a list that does not take them cannot take the call.

// A callable as the choice reads it: its simple name and its signature text.
struct OverloadCandidate {
  std::string_view name;
  std::string_view signature;
};

// Of `candidates` (all of one name), the positions of those the call `site` can reach, in
// order:
// 1. A callable no call names (a C# static constructor) drops out.
// 2. With the argument count known, the candidates whose parameter lists cannot take the
//    call's arguments (count, named arguments) drop out; one whose list cannot be read stays.
// 3. Where several remain and argument types are known, those with a parameter that cannot
//    take its argument's type drop out, and of the rest those that fit best stay (an exact
//    type over a conversion, a conversion over `object` or a generic parameter, a plain
//    parameter over a variadic one; with every argument's type known, one that needs no
//    default value over one that does).
// 4. `caller`, the position of the callable the call sits in when it is among the
//    candidates, drops out while others remain, unless the known types pick it alone: an
//    overload forwarding to a sibling does not call itself; left alone, it drops out when a
//    known argument type cannot go to its parameter.
// The result may be empty: the call then reaches none of them. A language without a
// parameter-list rule keeps every candidate. Pure; safe from any thread.
// `derives`, when given, tells whether a named type derives from another by the program's
// base lists: 1 it does, -1 it does not (both are types of the program, whose base lists say
// all there is), 0 unknown. A parameter of a base of the argument's type then fits better
// than one of an unrelated type, and one of a type the argument's is known not to derive
// from cannot take it.
using DerivesFrom = std::function<int(std::string_view derived, std::string_view base)>;

// Whether `name` is one of the language's built-in value types as a value of it is called
// by (Int32, String, Boolean ...).
bool is_builtin_type_name(std::string_view language, std::string_view name);
std::vector<std::size_t> choose_overloads(std::string_view language, std::span<const OverloadCandidate> candidates,
                                          const CallSite& site, std::optional<std::size_t> caller = std::nullopt,
                                          const DerivesFrom* derives = nullptr);

// How well an argument of type `argument` fits a parameter declared `parameter` in
// `language`: none when it cannot (a string for an int, null for a non-nullable value type),
// else a rank, higher for a better fit: 3 the same type, 2 a conversion between built-in
// types or into a nullable one, 1 a named type that may derive from the parameter's (its name
// ends with the parameter's, or the parameter's is an interface's), 0 `object`, `Any` or a
// generic parameter, -1 another named type (it derives from the parameter's only through
// base lists the program does not hold).
std::optional<int> argument_fit(std::string_view language, std::string_view parameter, std::string_view argument);

// Whether the parameter list after the first whole-word `name` in a Java-like signature takes
// `count` arguments: as many parameters (type arguments `<K, V>` read as brackets), fewer by
// those with a default value (`x: Int = 0`), or a trailing `...` (Kotlin's `vararg`, Scala's `A*`)
// parameter that takes the rest; Scala's type parameters after the name are passed over.
// True when no list can be read there.
bool accepts_argument_count(std::string_view name, std::string_view signature, std::uint32_t count);

// Rust has no overloads, but a type may convert from several others: `impl From<String> for
// T` and `impl From<&str> for T` each give T a `from`. Of the candidates of a call
// `T::from(x)` (`try_from` likewise), by their qualified names (`m::<T as From<String>>::from`),
// the positions of those that take x's type as `CallSite::argument_types` gives it (lifetimes
// aside; an unsuffixed literal takes any type of its kind): those whose impl names that type
// exactly; else those of a generic impl and those that are no conversion impl; else all.
// Every candidate where the argument's type is unknown.
std::vector<std::size_t> choose_from_impls(std::span<const std::string_view> qualified_names, const CallSite& site);

}  // namespace qov
