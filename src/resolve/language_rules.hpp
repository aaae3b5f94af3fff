// What the resolution passes do differently per language, as one table keyed by plugin id.
// A language without a row follows the general rules.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace qov {

// How cross-file resolution reads an "import" fact of a language.
enum class ImportRule : std::uint8_t {
  LastSegment,   // the module under the last segment of its path; the alias unused
  AliasedModule, // the module under its alias, else its last path segment or first dot segment
  FileModule,    // a file path: the file's names, and the alias for its base name
  JvmPackage,    // package.Name, package.* and Scala's {A, B => C} selectors
  WholeModule,   // every name of the module in reach, and the module under its last segment
};

// Which include-like facts name files whose names become visible.
enum class IncludeRule : std::uint8_t {
  None,
  CHeader,    // "include" and "system-include" (standard headers skipped), eight levels deep
  BuildFile,  // "include", "find_package", "add_subdirectory" with the build-file suffixes
};

// What a "using" fact means.
enum class UsingRule : std::uint8_t {
  None,
  NamespaceAlias,  // an alias (or the last dot segment) for a namespace (C#)
  WholeModule,     // a module whose names are all in reach, also for every "using-" kind (PowerShell)
  LikeImport,      // read as the language's "import" (Julia: `using M` brings M's names in like `import M`)
};

struct ResolveLanguageRules {
  std::string_view id;
  // A bare call never reaches a method: member kinds leave its candidates.
  bool bare_calls_skip_members = false;
  // A bare call sees the function of the innermost enclosing function first (Python,
  // JavaScript, TypeScript).
  bool nested_scopes = false;
  // A bare call with several candidates prefers those of the caller's own type (C++, Dart).
  bool bare_calls_prefer_own_type = false;
  // "$this", "$self" and "static" name the caller's own object or class, as "self" and "this"
  // do everywhere: PHP's object and late-bound class, Perl's conventional invocant (PHP, Perl).
  bool sigil_self_receivers = false;
  // A variable assigned a new object (Scala: or declared with a type) holds its class in the
  // callable around it and in the closures nested there, from the assignment on (PHP, Scala).
  bool assigned_locals = false;
  // Candidates sharing one qualified name are one overloaded function.
  bool overload_sets = false;
  // Overload sets choose one clause per arity (multi-clause definitions).
  bool arity_clauses = false;
  // Every clause counts as taking no parameters (its equations carry no parameter list).
  bool arity_always_zero = false;
  // Macro and alias receivers, and the self-attribute map only outside C++ (C, C++).
  bool c_family = false;
  // Member chains, declarations by position, alias-chased results and rewrite records; across
  // files, overloads that void a qualified hit and the retry through rewritten receivers (C++).
  bool cpp = false;
  // Packages scope names (Go): a bare call reaches a function of the caller's package, a call
  // through an import name one of that package, a call on a value a method; parameter and
  // receiver declarations type their names (resolve/go_scope.hpp).
  bool go_packages = false;
  // A variable's declared type holds only inside the callable that declares it and the
  // callables nested in it; a class body's properties hold in its methods (Java, Kotlin).
  bool block_scoped_bindings = false;
  // A variable's type holds in the function that binds it and the functions nested in it,
  // a module-level one everywhere but where a function binds the name itself (Python).
  bool function_scoped_bindings = false;
  // A name the file binds by an import or a require stands for what it imports: a bare call
  // of it reaches no callable of the file, and across files only what the import names
  // (JavaScript, TypeScript).
  bool imports_bind_names = false;
  // A call on an object reaches no function declared inside another function: that
  // declaration binds a local name, no member of anything (JavaScript, TypeScript).
  bool member_calls_skip_local_functions = false;
  // A call on an object of unknown type whose name (`option`, `this._router`) is that of a
  // class or a module file among the candidates reaches those candidates only (JavaScript,
  // TypeScript, Swift).
  bool receivers_named_after_types = false;
  // Of the methods of several types sharing the receiver type's simple name: those of the
  // type the file imports by that name, else those of a type in the caller's package or
  // around the caller (Java, Kotlin).
  bool types_by_import = false;
  // Of an overload set, the members whose parameter lists take the call's argument count,
  // when some do (Java, Kotlin).
  bool overloads_by_argument_count = false;
  // A parameter declared with a built-in type (String, Boolean) has that type, so a call on
  // it reaches no method of the tree (Java, Kotlin).
  bool builtin_parameter_types = false;
  // A bare call names a method of the caller's own class, of a class around it, of their bases
  // or of a class the file imports statically; a call on an object names no static method (Java).
  bool bare_calls_own_class = false;
  // An `import m` binds the name m alone: no bare call reaches what m's file defines, and a
  // call on an object of unknown type reaches methods only (Python).
  bool imports_bind_module_names = false;
  // A method's call on its own object (`self.m()`) whose class defines no `m` reaches only
  // what the class's bases define, found across files (Python).
  bool self_calls_follow_bases = false;
  // Kotlin's scopes: a bare call names a member of the caller's class, of a class around
  // it, of their bases or of an extension's receiver type, or a top-level function the
  // file's package declares (in any of its files) or the file imports, never a member of
  // another class; an extension function is a method of its receiver type; `super.m()` names
  // `m` of the bases only.
  bool kotlin_scopes = false;
  // A function declared inside another (a local def) is named only inside that one (Scala).
  bool local_functions_scoped = false;
  // A call on an object of no known type reaches nothing by its name alone: no fan-out over
  // the same-named methods of the tree (Scala).
  bool receivers_need_types = false;
  // The declared parameters come from the language's parameter-list reader
  // (resolve/parameter_lists.hpp), built-in types by the name their values are called by (C#).
  bool declared_parameter_lists = false;
  // Fields, properties and method results are declared with their types, and members are
  // written capitalised as types are: a receiver or an argument written as a member chain
  // (`reader.Settings`, `GetWriter().Formatting`, `this._writer`) or as a capitalised member
  // has the type the declarations give, its class's bases searched for inherited members (C#).
  bool declared_members = false;
  // A type name means a type of the caller's namespace, of one around it or of one the file
  // imports by `using`; a qualified name the type so named in full. A name that means no type
  // of the tree is a type outside it, whose methods a call reaches, never the tree's (C#).
  bool types_by_namespace = false;
  // A method is virtual only when declared `virtual`, `abstract` or `override`: a bare call of
  // one that is not runs it alone, never a subclass's method of the name (C#).
  bool virtual_by_keyword = false;
  // Scala's scopes: a bare call names a local def, a member of a class, object or trait around
  // the caller or of their bases, a member of an object the file imports, or a top-level
  // definition; never a member of another class (resolve/scala_scope.hpp).
  bool scala_scopes = false;
  // A bare call names a function, never a method, across files as in the file (PHP, Python).
  bool bare_calls_name_functions = false;
  // A bare call sees the top-level names of the language's other files without an import:
  // Verilog's modules, Swift's functions and types of the module, assembly's labels that a
  // `.globl` hands the linker.
  bool files_share_names = false;
  // Of those names, only the ones their file declares global (`.globl name`, an import fact
  // of kind "global"): any other is its own file's (assembly).
  bool shared_names_declared_global = false;
  // A call without a receiver, or on self, is a call on the caller's own object: it reaches
  // the methods of the caller's class or module, of their ancestors and of the classes that
  // include the module or derive from the class, else a method defined at the top level; a
  // call on any other object never reaches a top-level definition. A receiver written as a
  // constant path (`Thin::Server`) names that class alone, and of same-named definitions
  // those of the files the caller requires come first (Ruby).
  bool bare_calls_on_self = false;
  // A call's argument count (the site's `arity`) rules out the methods whose parameter lists
  // cannot take it, in the file and across files: such a call raises instead of running them
  // (Ruby, resolve/argument_counts.hpp).
  bool methods_by_argument_count = false;
  // One method of the class a call names or is made on (a constant, a declared or constructed
  // type, self's class and its ancestors, a namespaced class) is the target at high
  // confidence; a call whose target only its name chose stays medium (Ruby, PHP, Swift).
  bool class_receivers_decide = false;
  // A class name is read through the file's namespace and use declarations (`new Result` in
  // namespace Doctrine\DBAL is Doctrine\DBAL\Result; `\SplFileInfo` the global class): only
  // the methods of the class of that full name are reached, and a name whose class the tree
  // defines in no namespace of that name is outside it (PHP).
  bool namespaces_qualify_classes = false;
  // A call's argument labels (the site's `string_hint`, `(a:_:)`) choose among same-named
  // candidates: only those whose parameter lists take them, when some do (Swift).
  bool overloads_by_labels = false;
  // A bare call in a method reaches the members of the method's type, of its bases and of
  // the types that derive from it, or a free function; never a member of an unrelated type,
  // which is what a base outside the tree provides (Swift).
  bool bare_calls_own_family = false;
  // The receiver that names the caller's base class: its methods are looked for on the bases
  // of the caller's own class only (PHP's `parent::`, C#'s `base.`).
  std::string_view parent_receiver{};

  // ---- Cross-file resolution ----
  // The method a call of a class name runs; empty: the language has none.
  std::string_view constructor_name{};
  // The method a call of a variable of a known type runs; empty: none.
  std::string_view call_operator{};
  // An interface descriptor: a reference resolves by its name alone, to a few callables.
  bool descriptor = false;
  // Crate-relative use paths, re-exports, external crates and item visibility (Rust).
  bool rust_paths = false;
  // A receiver whose declared type the type hints found is read as that type only: never
  // fanned out over the methods of its name, nor retried as written (Rust, C++).
  bool declared_receiver_types = false;
  // A receiver reads as a type after its leading underscores (Python's _Config).
  bool type_like_after_underscores = false;
  ImportRule import_rule = ImportRule::LastSegment;
  IncludeRule include_rule = IncludeRule::None;
  UsingRule using_rule = UsingRule::None;
};

// The row of `language`, or the general rules (every flag false) when it has none.
const ResolveLanguageRules& resolve_rules_for(std::string_view language);

// Whether a receiver's declared type may be an interface or a type alias that no method of
// the graph belongs to (TypeScript): a call through it is then read as an untyped one.
bool typed_by_interfaces(std::string_view language);

// Whether a Kotlin declaration's annotations deprecate it at the hidden level, which no
// call of the source names (it stays for compiled callers).
bool kotlin_hidden(std::span<const std::string> attributes);
// Whether a Rust call of `method` on a value of the built-in `type` (a string, a slice or a
// Vec, a number, as the type hints name them: str, String, [T], Vec<T>, u8 ...) runs the
// type's own method: an inherent method wins over a trait's of the same name, so no trait
// method of the tree is called.
bool rust_builtin_method(std::string_view type, std::string_view method);

// Every row, in table order (for the test that checks the ids against the registry).
std::span<const ResolveLanguageRules> resolve_language_rows();

}  // namespace qov
