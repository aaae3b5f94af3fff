// The run-wide type-hint tables: return-type heads of every callable by simple name, C++
// field types by owner, object-like macros and the types they evaluate to, and C++ type
// aliases chased to the class they name.
//
// The driver builds them once per run, on one thread, right after the merge, calling the
// builders below in their declared order; the per-file receiver propagation then reads
// `TypeHintTables` from every worker at once without locks. Every table owns its texts.
// No builder fails; facts that do not fit a rule are passed over.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/extraction.hpp"
#include "resolve/lookups.hpp"

namespace qov {

// Simple name to the head of the return type written in its signature; the first callable
// of a name in file order wins.
using SignatureReturnTypes = TextIndex<std::string>;

// Lower-cased head to the (simple name, head) pairs with that head, sorted by name.
struct ReturnTypeIndex {
  TextIndex<std::vector<std::pair<std::string, std::string>>> buckets;
  bool empty = true;  // the signature map it was built from was empty
};

using FieldTypes = TextIndex<TextIndex<std::string>>;  // owner type -> field -> field type
using MacroValues = TextIndex<std::string>;            // macro name -> expansion
using MacroTypes = TextIndex<std::string>;             // macro name -> type name
using CppAliases = TextIndex<std::string>;             // alias -> class name, chased

// What the per-file propagation reads.
struct TypeHintTables {
  ReturnTypeIndex return_type_index;
  FieldTypes field_types;
  MacroTypes macro_types;
  CppAliases cpp_aliases;
  // Go functions and methods by name, methods also by `Type.name` and functions by
  // `go_package_function_key`, to the named type of
  // their first result, for the keys whose every declaration agrees on one
  // (`func open() (*File, error)` gives File).
  std::unordered_map<std::string, std::string> go_results;
  // Go struct and interface types by name to the types of their embedded fields (or
  // interfaces), whose fields and methods they have as their own; all structs of a name
  // together.
  std::unordered_map<std::string, std::vector<std::string>> go_embedded;
  // Go struct types to their fields' types: by `go_struct_key` (the struct of one package),
  // and by name alone for the structs of that name in all packages together, where a field
  // they type differently is left out.
  std::unordered_map<std::string, std::unordered_map<std::string, std::string>> go_fields;
  // Go package-level variables by `go_package_var_key` to the type their declarations agree
  // on (a named type, a container, or a bare call's result marker): a package's files share
  // their variables.
  std::unordered_map<std::string, std::string> go_package_vars;
  // The names of the Go types the tree declares with fields, embedded types or methods (an
  // interface's included), in any package: a type of another package by one of these names
  // may be the tree's.
  std::unordered_set<std::string> go_type_names;
  // JavaScript and TypeScript classes and interfaces by name to the names of the types they
  // extend or implement (generic arguments and namespace paths dropped): a field or method
  // a type lacks may be one of theirs.
  std::unordered_map<std::string, std::vector<std::string>> js_bases;
  // Java and Kotlin members by `jvm_member_key`: a field's or property's declared type, and
  // under the name with "()" a method's declared return type, by the simple name of the type
  // that declares them (a Kotlin extension function: its receiver type's); under an empty
  // type, a method by its name alone. Only the keys whose every declaration agrees on one
  // type are kept.
  std::unordered_map<std::string, std::string> jvm_members;
  // Java and Kotlin types by `jvm_member_key(language, type, "")` to the simple names of
  // their bases.
  std::unordered_map<std::string, std::vector<std::string>> jvm_bases;
  // The names of every Java and Kotlin callable, by `jvm_member_key(language, "", name)`: a
  // function called by a name none bears is no function of the tree.
  std::unordered_set<std::string> jvm_callable_names;
  // C++ and Rust types by simple name to the simple names of their bases, from the base
  // lists of the classes whose methods the files define: a member named bare in a method,
  // or a field of a chain, may be one a base declares.
  std::unordered_map<std::string, std::vector<std::string>> bases;
  // The simple names of the C++ classes whose methods the files define or declare.
  std::unordered_set<std::string> cpp_classes;
  // C++ methods by `Class::name` to the class type their declarations return (empty: none,
  // or declarations that disagree), for chains of calls on a receiver.
  std::unordered_map<std::string, std::string> cpp_results;
  // The same methods to the whole type their declarations return, as `cpp_value_type` writes
  // it (`const char*`, `bool`, `XMLElement*`; empty: none, or declarations that disagree other
  // than by a pointee's const), for the types of call arguments.
  std::unordered_map<std::string, std::string> cpp_result_texts;
  // Rust functions of a type by `Type::name` to the return type their signature writes
  // (empty: none), for the keys whose every definition agrees.
  std::unordered_map<std::string, std::string> rust_results;
  // The members of the types of languages whose parameter lists are read for their declared
  // types (C#): type name to member to the member's type, a field or property under its name
  // and a method under its name followed by "()" (only where its overloads agree on the
  // result); and each type's bases, for the members it inherits.
  std::unordered_map<std::string, std::unordered_map<std::string, std::string>> member_types;
  std::unordered_map<std::string, std::vector<std::string>> type_bases;
};

// The key of a member `name` of the type `owner` in `jvm_members`.
std::string jvm_member_key(std::string_view language, std::string_view owner, std::string_view name);

// The simple name of a Java or Kotlin type as written: generic arguments, a nullable mark
// and array brackets' absence checked, the package or outer types dropped (`a.b.Foo<T>?`
// gives Foo); empty for an array, a function type or no name.
std::string_view jvm_type_simple_name(std::string_view type);

// The receiver type of a Kotlin extension function's signature (`fun <T> Flow<T>.buffer()`
// gives Flow); none for any other function.
std::optional<std::string_view> kotlin_extension_receiver(std::string_view signature, std::string_view name);

// The classes a Kotlin qualified name's qualifier names, outermost first (`a.b.Outer.Inner.f`
// gives Outer, Inner): the capitalised segments, the package's being lower-case.
std::vector<std::string_view> kotlin_enclosing_classes(std::string_view qualified_name);

// The member and base tables above, from the field facts and the callables' signatures.
void collect_member_types(std::span<const FileExtraction> records, TypeHintTables& tables);

// See `TypeHintTables::rust_results`.
std::unordered_map<std::string, std::string> collect_rust_results(std::span<const FileExtraction> records);

// The bases of the C++ classes the records' methods belong to (see `TypeHintTables::bases`).
std::unordered_map<std::string, std::vector<std::string>> collect_class_bases(
    std::span<const FileExtraction> records, std::unordered_set<std::string>& classes,
    std::unordered_map<std::string, std::string>* results = nullptr,
    std::unordered_map<std::string, std::string>* result_texts = nullptr);

// The key of a Go struct of one package in `go_fields`: its file's directory and its name.
std::string go_struct_key(std::string_view dir, std::string_view owner);

// The key under which `go_results` holds a Go function by its package clause's name
// (`json::NewDecoder`), for calls qualified by an import name.
std::string go_package_function_key(std::string_view package, std::string_view name);

// The key of a Go package-level variable: the file's directory, its package clause's name
// and the variable's name.
std::string go_package_var_key(std::string_view dir, std::string_view package, std::string_view name);

SignatureReturnTypes collect_signature_return_types(std::span<const FileExtraction> records);
ReturnTypeIndex index_by_name_sorted(const SignatureReturnTypes& returns);
FieldTypes index_field_types(std::span<const FileExtraction> records);
MacroValues index_macro_values(std::span<const FileExtraction> records);
MacroTypes index_macro_types(const MacroValues& macros, const FieldTypes& fields);
CppAliases build_type_hint_table(std::span<const FileExtraction> records);

// All four tables of a run, the builders called in the order above; the signature
// return-type map and the macro values are dropped once their tables are built.
TypeHintTables build_type_hint_tables(std::span<const FileExtraction> records);

// The type a C or C++ expression text names: macros expanded (at most 8 in a chain), then a
// member chain through "->" or "." or an Owner::member form looked up in the field types.
// Only a capitalised result counts. `depth` starts at 0.
std::optional<std::string> evaluate_type_expression(std::string_view text, const MacroValues& macros,
                                                    const FieldTypes& fields, unsigned depth);

// Follows the fields named after each `sep` in `chain` (the text from its first separator
// on, such as "->engine->pump") from `type`, then keeps the result when it is capitalised.
// None when a piece is no plain identifier or a field is not in `fields`.
std::optional<std::string> follow_field_chain(std::string type, std::string_view chain, std::string_view sep,
                                              const FieldTypes& fields);

// The 36 built-in type names that never name a user type (int, String, Boolean, usize ...).
bool is_primitive_type_name(std::string_view text);

// Non-empty, [A-Za-z_] then [A-Za-z0-9_]*.
bool is_plain_identifier(std::string_view text);

// True when the first character is an upper-case letter (ASCII or Unicode Uppercase).
bool is_capitalised(std::string_view text);

// The text itself when capitalised, else none.
std::optional<std::string> keep_if_capitalised(std::string text);

}  // namespace qov
