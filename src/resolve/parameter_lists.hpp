// Parameter lists read from signature texts, per language, and whether a call's arguments
// fit one: how many a callable takes (required, optional, variadic), by which names a call
// may pass them, and the type each one declares. The overload choice (resolve/overloads.hpp)
// reads callables through these; nothing else needs them.
//
// The reading is textual, like every signature reading of the resolution passes: the list
// after the callable's own name (its generic parameters skipped) is cut at the commas outside
// brackets, and each piece is read by the language's rule. Where a language has no rule, or a
// piece cannot be read, there is no list, and a caller must then treat the callable as one
// that any call may reach. Pure; never fails; safe from any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qov {

// One parameter as its declaration writes it. Texts are views into the signature.
struct Parameter {
  std::string_view name;   // the name a named argument uses (Swift: the argument label); may be empty
  std::string_view type;   // the declared type, modifiers removed; empty when not written
  bool optional = false;   // a default value, `?`, Dart's `[...]` and optional `{...}`
  bool variadic = false;   // takes every remaining positional argument (`params`, `...`, `vararg`, `*`)
  bool named_only = false; // passed by name only (Dart's `{...}`, a Swift parameter with a label)
};

struct ParameterList {
  std::vector<Parameter> parameters;
  // A C# extension method (`this T x` first): a call on an object passes that one as its
  // receiver, a call on the declaring class passes it as the first argument.
  bool receiver_parameter = false;
  // A C# static constructor (the runtime runs it, no call names it); a deleted C++ function
  // (no call that compiles runs it).
  bool uncallable = false;
  // A C++ const member function (`const` after its list): the one of a const and a non-const
  // overload that a call on a const object runs.
  bool const_method = false;
};

// What a call passes, as its plugin recorded it.
struct CallShape {
  std::uint32_t arity = 0;                       // every argument, named ones included
  std::span<const std::string> named;            // the names of the named arguments
  std::span<const std::string> argument_types;   // the leading positional arguments' types; "" unknown
};

// Whether the language's parameter lists are read here (C#, Java, Kotlin, C++, Swift, Scala,
// Dart, TypeScript, Groovy; not JavaScript, whose functions take any number of arguments).
bool reads_parameter_lists(std::string_view language);

// The parameter list of the callable `name` declared by `signature`, read by the language's
// rule: the list that follows the first whole-word `name` (generic parameters `<...>` between
// them skipped). None when the language has no rule, the name is not followed by a list, the
// list does not close, or a piece cannot be read.
std::optional<ParameterList> read_parameter_list(std::string_view language, std::string_view name,
                                                 std::string_view signature);

// The name and type of every parameter of `list` that declares both, the type as a value of
// it is called by: a C# predefined type by its CLR name (`int?` is Int32?, `string[]`
// String[]), any other as written. For the receiver propagation: a call on a parameter is
// a call on its declared type.
std::vector<std::pair<std::string_view, std::string>> declared_parameter_types(std::string_view language,
                                                                               const ParameterList& list);

// The result type a declaration of the callable `name` writes before the name, as a value
// of it is called by (C#: `public virtual JToken Get(...)` gives JToken, `int? Read()`
// Int32?); empty when none is written (a constructor), for `void`, and where the language's
// declarations put no type before the name.
std::string declared_result_type(std::string_view language, std::string_view name, std::string_view signature);

// Whether a call of `shape` can bind its arguments to `list`: its positional arguments fill
// the positional parameters in order (a variadic one takes the rest), each named argument
// names a parameter not yet filled, and every parameter left is optional or variadic. A C#
// extension method is taken both ways: called on an object (which fills its first
// parameter) and called through its class with that object as the first argument.
bool accepts_call(const ParameterList& list, const CallShape& shape);

}  // namespace qov
