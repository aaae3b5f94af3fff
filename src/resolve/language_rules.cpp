/*
 * Holds what name resolution needs to know about each language as a table of switches, so that
 * callers test a field instead of comparing language names. resolve_rules_for hands out the row of
 * a language id, or a row of defaults when none matches, and a caller therefore has a usable row
 * for an unknown language too. Beside the table stand a few predicates that concern TypeScript,
 * Kotlin and Rust alone. Everything here is constant data or depends only on the arguments, so
 * calls need no set order and may run in parallel.
 */
#include "resolve/language_rules.hpp"

#include <array>

namespace qov {
namespace {

using R = ResolveLanguageRules;
using I = ImportRule;

// A row names only the fields in which its language departs from the defaults of
// ResolveLanguageRules. Designated initializers must follow the order in which the struct declares
// its fields, or the row does not compile. The size is written out: a 41st row needs it raised,
// while a removed row with the size left at 40 would silently leave a default row at the end. Some
// rows are near copies, so weigh a change in both: typescript is javascript plus overload_sets.
constexpr std::array<R, 40> kRows = {{
    {.id = "asm", .files_share_names = true, .shared_names_declared_global = true},
    {.id = "asyncapi", .descriptor = true},
    {.id = "c", .c_family = true, .include_rule = IncludeRule::CHeader},
    {.id = "cmake", .include_rule = IncludeRule::BuildFile},
    {.id = "cpp",
     .bare_calls_prefer_own_type = true,
     .overload_sets = true,
     .c_family = true,
     .cpp = true,
     .declared_receiver_types = true,
     .include_rule = IncludeRule::CHeader},
    {.id = "csharp",
     .bare_calls_prefer_own_type = true,
     .overload_sets = true,
     .block_scoped_bindings = true,
     .bare_calls_own_class = true,
     .declared_parameter_lists = true,
     .declared_members = true,
     .types_by_namespace = true,
     .virtual_by_keyword = true,
     .parent_receiver = "base",
     .using_rule = UsingRule::NamespaceAlias},
    {.id = "dart", .bare_calls_prefer_own_type = true, .import_rule = I::FileModule},
    {.id = "elixir", .overload_sets = true, .arity_clauses = true, .import_rule = I::WholeModule},
    {.id = "erlang",
     .overload_sets = true,
     .arity_clauses = true,
     .import_rule = I::WholeModule,
     .include_rule = IncludeRule::BuildFile},
    {.id = "fortran", .include_rule = IncludeRule::BuildFile},
    {.id = "fsharp", .overload_sets = true, .import_rule = I::WholeModule},
    {.id = "go", .bare_calls_skip_members = true, .go_packages = true, .import_rule = I::AliasedModule},
    {.id = "graphql", .descriptor = true},
    {.id = "groovy", .overload_sets = true, .import_rule = I::JvmPackage},
    {.id = "haskell", .overload_sets = true, .arity_clauses = true, .arity_always_zero = true,
     .import_rule = I::WholeModule},
    {.id = "java",
     .bare_calls_prefer_own_type = true,
     .overload_sets = true,
     .block_scoped_bindings = true,
     .types_by_import = true,
     .overloads_by_argument_count = true,
     .builtin_parameter_types = true,
     .bare_calls_own_class = true,
     .import_rule = I::JvmPackage},
    {.id = "javascript",
     .bare_calls_skip_members = true,
     .nested_scopes = true,
     .imports_bind_names = true,
     .member_calls_skip_local_functions = true,
     .receivers_named_after_types = true,
     .constructor_name = "constructor",
     .import_rule = I::AliasedModule},
    {.id = "julia", .overload_sets = true, .import_rule = I::WholeModule, .using_rule = UsingRule::LikeImport},
    {.id = "kotlin",
     .overload_sets = true,
     .block_scoped_bindings = true,
     .types_by_import = true,
     .overloads_by_argument_count = true,
     .builtin_parameter_types = true,
     .kotlin_scopes = true,
     .parent_receiver = "super",
     .import_rule = I::JvmPackage},
    {.id = "lean", .import_rule = I::WholeModule},
    {.id = "nix", .import_rule = I::FileModule},
    {.id = "objc", .include_rule = IncludeRule::CHeader},
    {.id = "ocaml", .import_rule = I::WholeModule},
    {.id = "openapi", .descriptor = true},
    {.id = "perl", .sigil_self_receivers = true, .import_rule = I::AliasedModule},
    {.id = "php",
     .bare_calls_skip_members = true,
     .sigil_self_receivers = true,
     .assigned_locals = true,
     .bare_calls_name_functions = true,
     .class_receivers_decide = true,
     .namespaces_qualify_classes = true,
     .parent_receiver = "parent",
     .constructor_name = "__construct",
     .call_operator = "__invoke"},
    {.id = "powershell", .using_rule = UsingRule::WholeModule},
    {.id = "proto", .descriptor = true},
    {.id = "python",
     .bare_calls_skip_members = true,
     .nested_scopes = true,
     .function_scoped_bindings = true,
     .imports_bind_module_names = true,
     .self_calls_follow_bases = true,
     .bare_calls_name_functions = true,
     .constructor_name = "__init__",
     .call_operator = "__call__",
     .type_like_after_underscores = true,
     .import_rule = I::AliasedModule},
    {.id = "r", .import_rule = I::AliasedModule},
    {.id = "ruby",
     .bare_calls_on_self = true,
     .methods_by_argument_count = true,
     .class_receivers_decide = true, .constructor_name = "initialize", .call_operator = "call"},
    {.id = "rust", .bare_calls_skip_members = true, .rust_paths = true, .declared_receiver_types = true},
    {.id = "scala",
     .nested_scopes = true,
     .bare_calls_prefer_own_type = true,
     .assigned_locals = true,
     .overload_sets = true,
     .overloads_by_argument_count = true,
     .builtin_parameter_types = true,
     .local_functions_scoped = true,
     .receivers_need_types = true,
     .scala_scopes = true,
     .parent_receiver = "super",
     .import_rule = I::JvmPackage},
    {.id = "smithy", .descriptor = true},
    {.id = "solidity", .overload_sets = true, .import_rule = I::FileModule},
    {.id = "swift",
     .overload_sets = true,
     .receivers_named_after_types = true,
     .files_share_names = true,
     .class_receivers_decide = true,
     .overloads_by_labels = true,
     .bare_calls_own_family = true,
     .constructor_name = "init",
     .import_rule = I::AliasedModule},
    {.id = "typescript",
     .bare_calls_skip_members = true,
     .nested_scopes = true,
     .overload_sets = true,
     .imports_bind_names = true,
     .member_calls_skip_local_functions = true,
     .receivers_named_after_types = true,
     .constructor_name = "constructor",
     .import_rule = I::AliasedModule},
    {.id = "verilog", .files_share_names = true, .include_rule = IncludeRule::BuildFile},
    {.id = "vhdl", .include_rule = IncludeRule::BuildFile},
    {.id = "zig", .import_rule = I::AliasedModule},
}};

// The answer for a language without a row: each field has its default from the struct.
constexpr R kGeneral{};

}  // namespace

// The id must match exactly, case included: "cpp" finds its row, "Cpp" gets the defaults, and
// nothing reports the miss. The reference points to static constant data, so it may be kept for
// the whole run. The first match wins, so a second row with the same id would never be reached.
const ResolveLanguageRules& resolve_rules_for(std::string_view language) {
  for (const R& row : kRows) {
    if (row.id == language) return row;
  }
  return kGeneral;
}

// Covers the table only; the default row is not part of the span.
std::span<const ResolveLanguageRules> resolve_language_rows() { return kRows; }

// JavaScript answers false here, although its row is almost the same as TypeScript's.
bool typed_by_interfaces(std::string_view language) { return language == "typescript"; }

// Kotlin hides a declaration deprecated at level HIDDEN from newly compiled source. Both texts
// must stand in the same attribute: `@Deprecated("old", level = DeprecationLevel.HIDDEN)` gives
// true, a plain `@Deprecated("old")` false, and so does an empty list.
bool kotlin_hidden(std::span<const std::string> attributes) {
  for (const std::string& a : attributes) {
    if (a.starts_with("@Deprecated") && a.find("DeprecationLevel.HIDDEN") != std::string::npos) return true;
  }
  return false;
}


namespace {

// The inherent methods of str and String that a trait of a tree most often shadows in name.
constexpr std::string_view kStrMethods[] = {
    "as_bytes", "as_mut_str", "as_ptr", "as_str", "bytes", "char_indices", "chars", "clear", "contains", "ends_with",
    "find", "get", "insert", "insert_str", "is_char_boundary", "is_empty", "len", "lines", "parse", "pop", "push",
    "push_str", "remove", "repeat", "replace", "rfind", "split", "split_at", "split_whitespace", "starts_with",
    "to_lowercase", "to_uppercase", "trim", "trim_end", "trim_end_matches", "trim_start", "trim_start_matches",
    "truncate"};
// Those of slices, arrays and Vec.
constexpr std::string_view kSliceMethods[] = {
    "as_slice", "binary_search", "capacity", "chunks", "clear", "contains", "dedup", "drain", "ends_with",
    "extend_from_slice", "first", "get", "get_mut", "insert", "is_empty", "iter", "iter_mut", "last", "len", "pop",
    "push", "remove", "reserve", "retain", "reverse", "sort", "sort_by", "sort_by_key", "split_at", "starts_with",
    "swap", "to_vec", "truncate", "windows"};
// Those of the number types.
constexpr std::string_view kNumberMethods[] = {
    "abs", "checked_add", "checked_div", "checked_mul", "checked_sub", "count_ones", "is_power_of_two", "leading_zeros",
    "max", "min", "pow", "saturating_add", "saturating_mul", "saturating_sub", "trailing_zeros", "wrapping_add",
    "wrapping_mul", "wrapping_sub"};
// Compared as whole words, so "bool" and "char" are not number types here.
constexpr std::string_view kNumberTypes[] = {"u8",  "u16", "u32", "u64", "u128", "usize", "i8",  "i16",
                                             "i32", "i64", "i128", "isize", "f32", "f64"};

// N is deduced from the array, so a list can grow without a count to update. The scan is linear
// and does not rely on the lists being sorted.
template <std::size_t N>
bool listed(const std::string_view (&list)[N], std::string_view word) {
  for (std::string_view w : list) {
    if (w == word) return true;
  }
  return false;
}

}  // namespace

// Types are compared as written, so a reference such as "&str" matches no branch and gives false.
// The type picks the list: "push_str" is true for "String" but false for "Vec<u8>", while "push"
// is true for both. False means only that the pair is not listed, not that the type lacks the
// method.
bool rust_builtin_method(std::string_view type, std::string_view method) {
  if (type == "str" || type == "String") return listed(kStrMethods, method);
  // The brackets take in both "[u8]" and "[u8; 4]". The "<" in "Vec<" keeps out other types that
  // begin alike, such as "VecDeque<u8>", and so the bare "Vec" needs its own test.
  if ((type.starts_with('[') && type.ends_with(']')) || type.starts_with("Vec<") || type == "Vec") {
    return listed(kSliceMethods, method);
  }
  if (listed(kNumberTypes, type)) return listed(kNumberMethods, method);
  return false;
}

}  // namespace qov
