// Pure text helpers of the Rust plugin: qualified names, `use` trees, the macro and wrapper
// name lists, the re-exports of `pub use`, the crate name of a manifest and the module path
// of a file below its crate directory.
//
// None keeps state or fails; all are safe on any thread. Results are owned unless a
// declaration says otherwise.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/extraction.hpp"

namespace qov {

// One entry of the Rust scope chain; only the text enters a qualified name.
enum class RustScopeKind : std::uint8_t { Crate, Module, InherentImpl, TraitImpl, Trait };

// The texts of the scope entries, outermost first, then `name`, joined with "::". An entry
// (or a name) with an empty text still contributes its separator; an empty scope gives the
// name itself.
std::string rust_qualified_name(std::span<const std::string> scope_texts, std::string_view name);

// One path of a `use` tree: the full path and the alias after " as " (empty for none).
struct UsePath {
  std::string path;
  std::string alias;

  friend bool operator==(const UsePath&, const UsePath&) = default;
};

// A `use` declaration's path text (without "pub", "use" and the ";") as one path per
// imported item, in source order, brace groups expanded depth first: "a::{self, b as c}"
// gives (a, ""), (a::b, c). An unbalanced group gives the whole text as one path; a blank
// text gives none.
std::vector<UsePath> flatten_use_tree(std::string_view text);

// Whether the last "::" segment of a macro name is one of the 31 macros that are never
// recorded as calls (vec, println, assert_eq, ...). Case-sensitive.
bool is_well_known_macro(std::string_view name);

// Whether a type name is exactly one of the wrappers whose `new`, `from` and `clone` calls
// are looked through (Rc, Arc, Box, Pin, Cow, Cell, Mutex, RwLock, RefCell). No path prefix
// is stripped.
bool is_wrapper_type(std::string_view name);

// The re-exports of a record's "pub-use" imports, stepping through `imports` from `next`
// (advanced past what it consumed): the alias, else the target's last "::" segment, with
// the kind "pub-use" and the whole target; "*" and empty names yield nothing. None at the
// end of the list.
std::optional<Reexport> next_pub_use_reexport(std::span<const ImportFact> imports, std::size_t& next);

// The package name of a Cargo manifest's text by a line scan: the first `name = "..."`
// line inside the [package] section, taken between its quotes without escapes. None when
// there is no such line.
std::optional<std::string> cargo_package_name(std::string_view manifest);

// The components of the library root a manifest names in its [lib] section's `path` line
// (binding_rust/lib.rs gives binding_rust, lib.rs; "." components dropped); none without
// such a line or when the path climbs out with "..".
std::vector<std::string> cargo_lib_root(std::string_view manifest);

// The module path of a Rust file from the components of its path below the crate directory
// (not valid UTF-8: already left out): src/ and the crate directory map directories and the
// file stem to modules (lib.rs, main.rs, mod.rs and bin/ add nothing), tests/x.rs is
// tests::x, benches/ and examples/ have none.
std::vector<std::string> rust_module_path(std::span<const std::string> segments);

// As above for a crate whose library root is `lib_root` (components below the crate
// directory; empty: the usual src/lib.rs): that file is the crate's root, and the files
// below its directory map to modules from there on. Files elsewhere keep the usual rule.
std::vector<std::string> rust_module_path(std::span<const std::string> segments, std::span<const std::string> lib_root);

// The type head of a struct field's type text: references, `mut`, a lifetime, one wrapper
// (Arc, Rc, Box, RefCell, Mutex, RwLock) and `dyn` removed, cut before '<'.
std::string rust_field_type_head(std::string_view type);

// The declared types of a function's parameters, as (name, type) pairs: `&mut`, lifetimes and
// one pointer or cell wrapper removed, the last segment of a path, `Self` read as the owner's
// type, built-in types included (a `&str` or a `String` has no method of the tree). A
// parameter typed by a generic parameter has the trait of its first bound (`D: DiffHook`, in
// the generic list or the `where` clause), and none without one; `impl Trait`, `dyn Trait`,
// closures, tuples and slices give none: any implementation may be called. The texts are the
// function's generic list (`<...>`, or empty), its parameter list with its parentheses, its
// where clause (empty when none) and its qualified name, whose owner's generic arguments
// count as generic parameters too.
std::vector<std::pair<std::string, std::string>> rust_parameter_types(std::string_view generics,
                                                                     std::string_view parameters,
                                                                     std::string_view where_clause,
                                                                     std::string_view qualified_name);

// The type of a value declared with `type` (a parameter, a let annotation, a field), as the
// type hints keep it: `rust_field_type_head`'s head, except that a sequence keeps its element's
// head, as `Vec<T>` for a Vec or a VecDeque and `[T]` for a slice or an array, so that an
// element read from it (`v[i]`, `for x in &v`) has a type too.
std::string rust_declared_type(std::string_view type);

// The element type of a sequence type as `rust_declared_type` writes it; none for any other.
std::optional<std::string_view> rust_element_type(std::string_view type);

// A let binding's or loop variable's type that is an element of a sequence: this marker, then
// the expression the sequence is (a variable or a field chain, `ops`, `self.ops`).
inline constexpr std::string_view kRustElementMarker = "\x04";

// A let binding's type that is the type of its initialising expression (`*ops.index(i)`,
// `self.items[0]`, `diff.ops()`): this marker, then the expression's text. The type-hint
// propagation types the expression where the binding stands.
inline constexpr std::string_view kRustExpressionMarker = "\x05";

// A let binding's type that is the result of a call `Type::function(..)`: this marker, then
// "?" when the call's result is unwrapped by `?`, then `Type::function`. The type-hint
// propagation reads the function's declared return type where the tree defines it, and the
// type itself (a constructor's convention) where it does not.
inline constexpr std::string_view kRustResultMarker = "\x02";

// A type as written, blanks collapsed and lifetimes dropped, no blank after a `&`
// (`&'static str` and `& str` are `&str`, `&mut  T` is `&mut T`).
std::string plain_rust_type(std::string_view written);

}  // namespace qov
