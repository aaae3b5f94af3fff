// The C++ plugin's grammar table and the state of one extraction, shared by the files that
// implement it: cpp.cpp (the extract operation and the grammar table), cpp_names.cpp (the
// names under declarators), cpp_visit.cpp (the walk: scopes, callables, macros, includes)
// and cpp_facts.cpp (call sites and type facts).
//
// A `CppVisitor` lives for one extract call on one worker; nothing in it is shared.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <tree_sitter/api.h>

#include "core/extraction.hpp"
#include "lang/grammar_table.hpp"
#include "lang/tree_walk.hpp"

namespace qov {

// The node kinds the plugin reads (Other: every kind it does not).
enum class CppKind : std::uint8_t {
  Other,
  NamespaceDefinition,
  ClassSpecifier,
  StructSpecifier,
  FunctionDefinition,
  Declaration,
  FieldDeclaration,
  PreprocFunctionDef,
  PreprocInclude,
  CallExpression,
  NewExpression,
  PointerExpression,
  TypeDefinition,
  AliasDeclaration,
  PreprocDef,
  FunctionDeclarator,
  PointerDeclarator,
  ReferenceDeclarator,
  AttributedDeclarator,
  ParenthesizedDeclarator,
  InitDeclarator,
  ArrayDeclarator,
  Identifier,
  FieldIdentifier,
  OperatorName,
  OperatorCast,
  DestructorName,
  QualifiedIdentifier,
  TypeIdentifier,
  FieldExpression,
  ParenthesizedExpression,
  SubscriptExpression,
  ArgumentList,
  DefaultMethodClause,
  DeleteMethodClause,
  PureVirtualClause,
  Virtual,
  ArrowStar,
  DotStar,
  Ampersand,
  TemplateFunction,
  CompoundLiteralExpression,
  FriendDeclaration,
  CompoundStatement,
  LambdaExpression,
  ParameterDeclaration,
  OptionalParameterDeclaration,
  VariadicParameterDeclaration,
  NumberLiteral,
  StringLiteral,
  RawStringLiteral,
  ConcatenatedString,
  CharLiteral,
  True,
  False,
  Null,
  This,
  CastExpression,
  UnaryExpression,
  BinaryExpression,
  SizeofExpression,
  Comment,
  InitializerList,
  ConditionalExpression,
};

// The fields the plugin reads.
enum class CppField : std::uint8_t {
  Name,
  Declarator,
  Body,
  Type,
  Function,
  Argument,
  Field,
  Scope,
  Operator,
  Value,
  Path,
  Parameters,
  Arguments,
  Left,
  Right,
};

using CppGrammar = GrammarTable<CppKind, CppField>;

// The table resolved against the linked C++ grammar (built once, shared by all threads).
const CppGrammar& cpp_grammar();

// The name of a function declarator: `name` the simple name (f, ~Widget, operator==),
// `text` the declarator as written when it is qualified (Widget::draw), else the name.
struct DeclaratorName {
  std::string name;
  std::string text;
  ExtractedCallableKind kind = ExtractedCallableKind::FreeFunction;
};

struct CppVisitor {
  CppVisitor(const CppGrammar& grammar, const ExtractContext& ctx, std::string_view text, FileExtraction& record)
      : g(grammar), context(ctx), source(text), out(&record) {}

  const CppGrammar& g;
  std::vector<std::string> scope;                 // namespaces and named classes, outermost first
  std::vector<std::string> classes;               // named classes only: the owners of fields
  std::vector<std::vector<std::string>> base_stack;  // one base list per enclosing class
  ExtractContext context;
  std::string_view source;
  FileExtraction* out = nullptr;

  // What a node pushed, so that `leave` pops exactly that when its children are done.
  struct Opened {
    const void* node;
    bool scope;
    bool base;
  };
  std::vector<Opened> opened;

  // The declared types of the names in reach, innermost last: the file's own (declarations
  // outside every function) first, then one frame per function or lambda around the node,
  // opened by that node. A type is as `cpp_value_type` writes it; empty: the name is
  // declared there, its type unknown. Call arguments named by a plain name read them.
  // `objects` tells whether a name's object is const (1: `const T&`, `const T*`) or not (2),
  // for the choice between a method's const and non-const overloads; `const_method` is 1 in
  // a const member function, 2 in another, 0 in a lambda or outside functions.
  struct Locals {
    const void* node;
    std::unordered_map<std::string, std::string> types;
    std::unordered_map<std::string, std::uint8_t> objects;
    std::uint8_t const_method = 0;
  };
  std::vector<Locals> locals{Locals{nullptr, {}, {}, 0}};

  Descend enter(TSNode node);
  void leave(TSNode node);

  // Whether the innermost named scope is a class (not a namespace).
  bool in_class() const {
    for (auto it = opened.rbegin(); it != opened.rend(); ++it) {
      if (it->scope) return it->base;
    }
    return false;
  }

  // The node's text; empty for a null node or bytes that are not valid UTF-8.
  std::string_view text(TSNode node) const;
};

// ---- Declarator names (cpp_names.cpp) ------------------------------------------------------

bool has_child_of_kind(const CppGrammar& g, TSNode node, CppKind kind);
// The child under the field "name" (the last one when there are several); null when none.
TSNode name_field_child(const CppGrammar& g, TSNode node);
// Every direct child under the field "declarator", in order.
std::vector<TSNode> declarator_field_children(const CppGrammar& g, TSNode node);
// The function declarator inside a declarator, through pointer, reference, attribute and
// parenthesis wrappers; null when there is none.
TSNode find_function_declarator(const CppGrammar& g, TSNode node);
DeclaratorName cpp_declarator_name(const CppVisitor& v, TSNode function_declarator);
DeclaratorName qualified_declarator_name(const CppGrammar& g, std::string_view source, TSNode qualified);
// The variable a declarator declares, when it bottoms out in a plain identifier.
std::optional<std::string> declarator_variable_name(const CppGrammar& g, TSNode node, std::string_view source);

// ---- Call and type facts (cpp_facts.cpp) ---------------------------------------------------

// The recordable class name in a C++ type text: namespaces, qualifiers, pointer and
// reference marks dropped, the first template argument preferred; only names that begin
// with an upper-case letter count.
std::optional<std::string> cpp_type_name(std::string_view text);

// The type a C++ declaration declares its variables or members with, as a receiver's type:
// the last segment of the type's name, template arguments dropped, except that a smart
// pointer, an optional or a reference wrapper stands for its first argument's type. Names of
// any case count (`std::string` gives string, `utf8_to_utf16` itself); none for `auto`,
// `decltype` and the built-in arithmetic types.
std::optional<std::string> cpp_declared_type(std::string_view text);

// A variable declared `auto` and initialised by a call of this name (`auto w = writer<C>(..)`,
// `auto s = Slice(..)`): the marker, then the name. The type-hint propagation reads it as that
// type when the name is a class of the tree.
inline constexpr std::string_view kCppCallResultMarker = "\x03";

// A C++ type as a value of it is passed: the written type with its declarator's marks
// (`const char` and "*" give `const char*`), whitespace collapsed, storage words (static,
// inline, constexpr ...) and references dropped, `const` kept only where it is the
// pointee's (`const char*`; `const int` is int), `struct`/`class`/`enum` and `typename`
// dropped, `char const*` written `const char*`. None for `auto`, `decltype(..)`, a function
// type and an empty text.
std::optional<std::string> cpp_value_type(std::string_view written, std::string_view marks = {});

void cpp_visit_call(CppVisitor& v, TSNode call);
void cpp_visit_new(CppVisitor& v, TSNode node);
// The argument count and types of a call whose site is `site`, read off its argument list
// (or braced list); a null list passes none.
void cpp_read_call_arguments(const CppVisitor& v, CallSite& site, TSNode list);
// `T x(a, b);`, `T x{a, b};` in a body: a call of T's constructor with those arguments.
void cpp_visit_constructed_variables(CppVisitor& v, TSNode declaration);
// `T{a, b}`: a call of T's constructor.
void cpp_visit_compound_literal(CppVisitor& v, TSNode node);
// The parameters of a function or lambda (`parameters` of its declarator) and the variables
// of a declaration enter `locals`.
void cpp_open_locals(CppVisitor& v, TSNode owner, TSNode function_declarator);
void cpp_declare_locals(CppVisitor& v, TSNode declaration);
// Whether the object a call at `call` is made on is const (1), not (2) or unknown (0): the
// receiver `argument` (null for a call written bare) read against the names in reach.
std::uint8_t cpp_object_constness(const CppVisitor& v, TSNode argument);
void cpp_visit_pointer_expression(CppVisitor& v, TSNode node);
void cpp_visit_type_bindings(CppVisitor& v, TSNode declaration);
void cpp_visit_field_types(CppVisitor& v, TSNode declaration);
void cpp_visit_type_alias(CppVisitor& v, TSNode node);
void cpp_visit_macro_alias(CppVisitor& v, TSNode node);

}  // namespace qov
