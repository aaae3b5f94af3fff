// The C# plugin: one walk over the tree records methods, local functions, constructors,
// destructors ("~T") and accessors (named get, set or init), qualified with "." by the
// enclosing namespaces and types; invocations with their registrar captures; using
// directives (plain and static, with aliases); local type bindings. Type declarations are
// scopes and give their callables their base types; a callable's visibility comes from its
// modifier keywords, private when it has none. No file-level pass runs, in any run.
#include <string>
#include <vector>

#include "core/byte_scan.hpp"
#include "core/error.hpp"
#include "core/unicode.hpp"
#include "lang/grammar_table.hpp"
#include "lang/plugins/attrs.hpp"
#include "lang/plugins/declaration.hpp"
#include "lang/plugins/extractors.hpp"
#include "lang/plugins/node_text.hpp"
#include "lang/plugins/registrar.hpp"
#include "lang/plugins/span_facts.hpp"
#include "lang/plugins/walk_extract.hpp"
#include "lang/tree_walk.hpp"

extern "C" const TSLanguage* tree_sitter_c_sharp(void);

namespace qov {
namespace {

enum class CsKind : std::uint8_t {
  Other,
  UsingDirective,
  NamespaceDeclaration,
  FileScopedNamespaceDeclaration,
  ClassDeclaration,
  StructDeclaration,
  RecordDeclaration,
  InterfaceDeclaration,
  MethodDeclaration,
  LocalFunctionStatement,
  ConstructorDeclaration,
  DestructorDeclaration,
  AccessorDeclaration,
  InvocationExpression,
  LocalDeclarationStatement,
  Identifier,
  GenericName,
  MemberAccessExpression,
  QualifiedName,
  ImplicitType,
  VariableDeclaration,
  VariableDeclarator,
  ObjectCreationExpression,
  ConditionalAccessExpression,
  MemberBindingExpression,
  Get,
  Set,
  Init,
  Argument,
  IntegerLiteral,
  RealLiteral,
  StringLiteral,
  VerbatimStringLiteral,
  InterpolatedStringExpression,
  RawStringLiteral,
  CharacterLiteral,
  BooleanLiteral,
  NullLiteral,
  CastExpression,
  TypeofExpression,
  PredefinedType,
  NullableType,
  ArrayType,
  FieldDeclaration,
  PropertyDeclaration,
  ForeachStatement,
  CatchDeclaration,
  UsingStatement,
  ParenthesizedExpression,
  ConditionalExpression,
  BinaryExpression,
  ForStatement,
  EnumDeclaration,
  EnumMemberDeclaration,
  DeclarationPattern,
  DeclarationExpression,
  PreprocIf,
  PreprocElif,
  UnaryExpression,
  ArrayCreationExpression,
};

enum class CsField : std::uint8_t {
  Name, Function, Expression, Type, Condition, Arguments, Value, Left, Consequence, Alternative, Operator, Right,
  Argument
};

using CSharpGrammar = GrammarTable<CsKind, CsField>;

constexpr GrammarName<CsKind> kCsKinds[] = {
    {CsKind::UsingDirective, "using_directive"},
    {CsKind::NamespaceDeclaration, "namespace_declaration"},
    {CsKind::FileScopedNamespaceDeclaration, "file_scoped_namespace_declaration"},
    {CsKind::ClassDeclaration, "class_declaration"},
    {CsKind::StructDeclaration, "struct_declaration"},
    {CsKind::RecordDeclaration, "record_declaration"},
    {CsKind::InterfaceDeclaration, "interface_declaration"},
    {CsKind::MethodDeclaration, "method_declaration"},
    {CsKind::LocalFunctionStatement, "local_function_statement"},
    {CsKind::ConstructorDeclaration, "constructor_declaration"},
    {CsKind::DestructorDeclaration, "destructor_declaration"},
    {CsKind::AccessorDeclaration, "accessor_declaration"},
    {CsKind::InvocationExpression, "invocation_expression"},
    {CsKind::LocalDeclarationStatement, "local_declaration_statement"},
    {CsKind::Identifier, "identifier"},
    {CsKind::GenericName, "generic_name"},
    {CsKind::MemberAccessExpression, "member_access_expression"},
    {CsKind::QualifiedName, "qualified_name"},
    {CsKind::ImplicitType, "implicit_type"},
    {CsKind::VariableDeclaration, "variable_declaration"},
    {CsKind::VariableDeclarator, "variable_declarator"},
    {CsKind::ObjectCreationExpression, "object_creation_expression"},
    {CsKind::ConditionalAccessExpression, "conditional_access_expression"},
    {CsKind::MemberBindingExpression, "member_binding_expression"},
    {CsKind::Get, "get"},
    {CsKind::Set, "set"},
    {CsKind::Init, "init"},
    {CsKind::Argument, "argument"},
    {CsKind::IntegerLiteral, "integer_literal"},
    {CsKind::RealLiteral, "real_literal"},
    {CsKind::StringLiteral, "string_literal"},
    {CsKind::VerbatimStringLiteral, "verbatim_string_literal"},
    {CsKind::InterpolatedStringExpression, "interpolated_string_expression"},
    {CsKind::RawStringLiteral, "raw_string_literal"},
    {CsKind::CharacterLiteral, "character_literal"},
    {CsKind::BooleanLiteral, "boolean_literal"},
    {CsKind::NullLiteral, "null_literal"},
    {CsKind::CastExpression, "cast_expression"},
    {CsKind::TypeofExpression, "typeof_expression"},
    {CsKind::PredefinedType, "predefined_type"},
    {CsKind::NullableType, "nullable_type"},
    {CsKind::ArrayType, "array_type"},
    {CsKind::FieldDeclaration, "field_declaration"},
    {CsKind::PropertyDeclaration, "property_declaration"},
    {CsKind::ForeachStatement, "foreach_statement"},
    {CsKind::CatchDeclaration, "catch_declaration"},
    {CsKind::UsingStatement, "using_statement"},
    {CsKind::ParenthesizedExpression, "parenthesized_expression"},
    {CsKind::ConditionalExpression, "conditional_expression"},
    {CsKind::BinaryExpression, "binary_expression"},
    {CsKind::ForStatement, "for_statement"},
    {CsKind::EnumDeclaration, "enum_declaration"},
    {CsKind::EnumMemberDeclaration, "enum_member_declaration"},
    {CsKind::DeclarationPattern, "declaration_pattern"},
    {CsKind::DeclarationExpression, "declaration_expression"},
    {CsKind::PreprocIf, "preproc_if"},
    {CsKind::PreprocElif, "preproc_elif"},
    {CsKind::UnaryExpression, "unary_expression"},
    {CsKind::ArrayCreationExpression, "array_creation_expression"},
};
static_assert(names_in_order<CsKind>(kCsKinds, 1));

constexpr GrammarName<CsField> kCsFields[] = {
    {CsField::Name, "name"},           {CsField::Function, "function"}, {CsField::Expression, "expression"},
    {CsField::Type, "type"},           {CsField::Condition, "condition"}, {CsField::Arguments, "arguments"},
    {CsField::Value, "value"},         {CsField::Left, "left"},           {CsField::Consequence, "consequence"},
    {CsField::Alternative, "alternative"}, {CsField::Operator, "operator"}, {CsField::Right, "right"},
    {CsField::Argument, "argument"}};
static_assert(names_in_order<CsField>(kCsFields, 0));

const CSharpGrammar& csharp_grammar() {
  static const CSharpGrammar grammar(tree_sitter_c_sharp(), kCsKinds, kCsFields);
  return grammar;
}

bool is_ident_byte_cs(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// `text` without every leading occurrence of `word`, trimmed after each.
std::string_view drop_leading(std::string_view text, std::string_view word) {
  while (text.starts_with(word)) text = trim_white_space(text.substr(word.size()));
  return text;
}

// One open scope: a namespace (a name only) or a type declaration (its base types, and its
// name unless it has none). A file-scoped namespace is opened by no node and stays open to
// the end of the file.
struct CSharpScope {
  std::string name;
  bool is_type = false;
  bool file_scoped = false;
  std::vector<std::string> bases;
};

struct CSharpVisitor {
  const CSharpGrammar& g;
  const ExtractContext& context;
  std::string_view source;
  FileExtraction& out;
  ScopeStack<CSharpScope> scopes;

  Descend enter(TSNode node);
  void leave(TSNode node);

  // A node's text; empty for an absent node and for bytes that are not valid UTF-8.
  std::string_view text(TSNode node) const { return node_text_or_empty(node, source); }

  void push_callable(TSNode decl, std::string_view name, ExtractedCallableKind kind);
  void push_named_callable(TSNode decl, ExtractedCallableKind kind) {
    const std::string_view name = text(g.field(decl, CsField::Name));
    if (!name.empty()) push_callable(decl, name, kind);
  }
  void visit_using(TSNode node);
  bool condition_holds(TSNode condition) const;
  bool in_build_without_symbols(TSNode node) const;
  void visit_invocation(TSNode node);
  void visit_creation(TSNode node);
  void visit_local(TSNode node);
  void visit_declaration(TSNode decl, std::uint32_t position, bool member = false);
  void bind(std::string_view variable, std::string type, std::uint32_t position, bool member = false);
  std::string type_name(TSNode type) const;
  std::string expression_type(TSNode expr) const;
  void read_arguments(TSNode call, CallSite& site) const;
};

}  // namespace

std::string_view csharp_clr_name(std::string_view keyword) {
  static constexpr std::pair<std::string_view, std::string_view> kNames[] = {
      {"bool", "Boolean"}, {"byte", "Byte"},     {"char", "Char"},     {"decimal", "Decimal"}, {"double", "Double"},
      {"float", "Single"}, {"int", "Int32"},     {"long", "Int64"},    {"nint", "IntPtr"},     {"nuint", "UIntPtr"},
      {"object", "Object"}, {"sbyte", "SByte"},  {"short", "Int16"},   {"string", "String"},   {"uint", "UInt32"},
      {"ulong", "UInt64"}, {"ushort", "UInt16"},
  };
  for (const auto& [k, name] : kNames) {
    if (k == keyword) return name;
  }
  return {};
}

namespace {

// A type as the resolution reads it: a predefined type by its CLR name (`int?` is
// `Int32?`, `string[]` is `String[]`), any other as written; empty for `var`, `dynamic` and
// what names no type.
std::string CSharpVisitor::type_name(TSNode type) const {
  switch (g.kind(type)) {
    case CsKind::PredefinedType: return std::string(csharp_clr_name(text(type)));
    case CsKind::NullableType: {
      std::string inner = type_name(g.field(type, CsField::Type));
      return inner.empty() ? inner : inner + "?";
    }
    case CsKind::ArrayType: {
      std::string inner = type_name(g.field(type, CsField::Type));
      return inner.empty() ? inner : inner + "[]";
    }
    case CsKind::ImplicitType: return {};
    default: {
      const std::string_view t = text(type);
      if (t.empty() || t == "dynamic") return {};
      return std::string(t);
    }
  }
}

// The type an expression's own syntax gives it: a literal's, a creation's, a cast's; a name
// for the receiver propagation to look up; empty when the syntax tells nothing.
std::string CSharpVisitor::expression_type(TSNode expr) const {
  switch (g.kind(expr)) {
    case CsKind::IntegerLiteral: {
      const std::string_view t = text(expr);
      const bool is_unsigned = t.find_first_of("uU") != std::string_view::npos;
      const bool is_long = t.find_first_of("lL") != std::string_view::npos;
      if (is_long) return is_unsigned ? "UInt64" : "Int64";
      return is_unsigned ? "UInt32" : "Int32";
    }
    case CsKind::RealLiteral: {
      const char last = text(expr).empty() ? ' ' : text(expr).back();
      if (last == 'f' || last == 'F') return "Single";
      if (last == 'm' || last == 'M') return "Decimal";
      return "Double";
    }
    case CsKind::StringLiteral:
    case CsKind::VerbatimStringLiteral:
    case CsKind::InterpolatedStringExpression:
    case CsKind::RawStringLiteral: return "String";
    case CsKind::CharacterLiteral: return "Char";
    case CsKind::BooleanLiteral: return "Boolean";
    case CsKind::NullLiteral: return std::string(kNullArgument);
    case CsKind::TypeofExpression: return "Type";
    case CsKind::CastExpression:
    case CsKind::ArrayCreationExpression: return type_name(g.field(expr, CsField::Type));
    case CsKind::ObjectCreationExpression: {
      const TSNode type = g.field(expr, CsField::Type);
      return ts_node_is_null(type) ? std::string{} : type_name(type);
    }
    case CsKind::ParenthesizedExpression: {
      TSNode inner{};
      for_each_named_child(expr, [&](TSNode c) {
        inner = c;
        return true;
      });
      return ts_node_is_null(inner) ? std::string{} : expression_type(inner);
    }
    case CsKind::ConditionalExpression: {
      // Either branch's type, a null one giving way to the other.
      std::string a = expression_type(g.field(expr, CsField::Consequence));
      std::string b = expression_type(g.field(expr, CsField::Alternative));
      if (a.empty() || a == kNullArgument) return b.empty() ? a : b;
      if (!a.starts_with(kArgumentName) || b.empty() || b == kNullArgument || b.starts_with(kArgumentName)) return a;
      return b;
    }
    case CsKind::BinaryExpression: {
      const std::string_view op = text(g.field(expr, CsField::Operator));
      const std::string a = expression_type(g.field(expr, CsField::Left));
      const std::string b = expression_type(g.field(expr, CsField::Right));
      // A concatenation with a string is one.
      if (op == "+" && (a == "String" || b == "String")) return "String";
      // Arithmetic with an int literal keeps the other operand's type (`i * 2`).
      if (op == "+" || op == "-" || op == "*" || op == "/" || op == "%") {
        if (a == "Int32" && b.starts_with(kArgumentName)) return b;
        if (b == "Int32" && a.starts_with(kArgumentName)) return a;
        if (a == b && !a.starts_with(kArgumentName)) return a;
      }
      return {};
    }
    case CsKind::MemberAccessExpression:
      // A constant of a predefined type (`double.NaN`, `int.MaxValue`, `string.Empty`) is of it.
      if (g.is(g.field(expr, CsField::Expression), CsKind::PredefinedType)) {
        return std::string(csharp_clr_name(text(g.field(expr, CsField::Expression))));
      }
      [[fallthrough]];
    case CsKind::Identifier:
    case CsKind::InvocationExpression: {
      // A name, a member chain or a call's result: the receiver propagation reads it.
      const std::string_view chain = text(expr);
      if (chain.empty() || chain.size() > 200) return {};
      return std::string(kArgumentName) + std::string(chain);
    }
    default: return {};
  }
}

// The call's argument count, the names of its named arguments and what its leading
// positional arguments' syntax tells of their types.
void CSharpVisitor::read_arguments(TSNode call, CallSite& site) const {
  const TSNode list = g.field(call, CsField::Arguments);
  if (ts_node_is_null(list)) {
    // `new T { ... }`: an initializer alone runs the parameterless constructor.
    if (g.is(call, CsKind::ObjectCreationExpression)) site.arity = 0;
    return;
  }
  std::uint32_t count = 0;
  bool positional = true;
  std::vector<std::string> types;
  for_each_named_child(list, [&](TSNode arg) {
    if (!g.is(arg, CsKind::Argument)) return false;
    ++count;
    const TSNode name = g.field(arg, CsField::Name);
    if (!ts_node_is_null(name)) {
      site.tags.emplace_back(text(name));
      positional = false;
      return false;
    }
    if (!positional) return false;
    // The value: the argument's last named child (after `ref`, `out`, `in`).
    TSNode value{};
    for_each_named_child(arg, [&](TSNode c) {
      value = c;
      return false;
    });
    // `ref x` and `out x` pass a variable of the parameter's exact type: its name tells.
    // `this` is an object of the caller's class.
    if (ts_node_is_null(value)) {
      types.push_back(text(arg) == "this" ? std::string(kArgumentName) + "this" : std::string{});
    } else {
      types.push_back(expression_type(value));
    }
    return false;
  });
  site.arity = count;
  while (!types.empty() && types.back().empty()) types.pop_back();
  if (!types.empty()) site.argument_types = SparseList<std::string>(std::move(types));
}

// A declared name of a type starting with a capital (a class's, a predefined type's CLR
// name); a field's or a property's (`member`) is also filed under its type, for the
// member chains of other files (`reader.Settings.Formatting`).
void CSharpVisitor::bind(std::string_view variable, std::string type, std::uint32_t position, bool member) {
  if (variable.empty() || type.empty() || !starts_with_uppercase(type)) return;
  if (member) {
    if (const CSharpScope* owner = scopes.innermost_where([](const CSharpScope& s) { return s.is_type; });
        owner != nullptr && !owner->name.empty()) {
      out.field_types.push_back({owner->name, std::string(variable), type});
    }
  }
  out.type_bindings.push_back({std::string(variable), std::move(type), position});
}

void CSharpVisitor::push_callable(TSNode decl, std::string_view name, ExtractedCallableKind kind) {
  std::vector<std::string_view> names;
  for (std::size_t i = 0; i < scopes.size(); ++i) {
    if (!scopes.at(i).name.empty()) names.push_back(scopes.at(i).name);
  }
  ExtractedCallable c = declaration_callable(decl, source, std::string(name),
                                             dotted_qualified_name(std::span<const std::string_view>(names), name));
  // Private unless a modifier keyword says otherwise; attribute lists are no modifiers.
  c.vis = visibility_from_keywords(modifier_keywords(decl, source), Visibility::Private);
  if (const CSharpScope* owner = scopes.innermost_where([](const CSharpScope& s) { return s.is_type; })) {
    c.implemented_traits = owner->bases;
  }
  c.kind = kind;
  out.callables.push_back(std::move(c));
}

// A directive's condition as a build that defines no conditional symbol reads it: every
// symbol false, `true` and `false` as written, `!`, `&&`, `||`, `==`, `!=` and parentheses.
bool CSharpVisitor::condition_holds(TSNode condition) const {
  switch (g.kind(condition)) {
    case CsKind::BooleanLiteral: return text(condition) == "true";
    case CsKind::ParenthesizedExpression: {
      TSNode inner{};
      for_each_named_child(condition, [&](TSNode c) {
        inner = c;
        return true;
      });
      return !ts_node_is_null(inner) && condition_holds(inner);
    }
    case CsKind::UnaryExpression: return !condition_holds(g.field(condition, CsField::Argument));
    case CsKind::BinaryExpression: {
      const std::string_view op = text(g.field(condition, CsField::Operator));
      const bool a = condition_holds(g.field(condition, CsField::Left));
      const bool b = condition_holds(g.field(condition, CsField::Right));
      if (op == "||") return a || b;
      if (op == "&&") return a && b;
      if (op == "==") return a == b;
      if (op == "!=") return a != b;
      return false;
    }
    default: return false;  // a symbol: not defined
  }
}

// Whether `node` lies in the branches of its `#if` chains that a build defining no
// conditional symbol compiles.
bool CSharpVisitor::in_build_without_symbols(TSNode node) const {
  TSNode child = node;
  for (TSNode p = ts_node_parent(node); !ts_node_is_null(p); child = p, p = ts_node_parent(p)) {
    if (!g.is(p, CsKind::PreprocIf) && !g.is(p, CsKind::PreprocElif)) continue;
    const bool holds = condition_holds(g.field(p, CsField::Condition));
    const bool in_alternative = ts_node_eq(child, g.field(p, CsField::Alternative));
    if (holds == in_alternative) return false;
  }
  return true;
}

void CSharpVisitor::visit_using(TSNode node) {
  std::string_view text = trim_white_space(this->text(node));
  if (text.empty()) return;  // unreadable: no import rather than one without a target
  // Of usings that differ by configuration (`#if NETFX_CORE` ... `#elif X` `using Assert =
  // X.XUnitAssert;` ... `#else` `using NUnit.Framework;`), those of the build without
  // symbols: the types a name means depend on them, and they exclude each other.
  if (!in_build_without_symbols(node)) return;
  // `global using X;` imports X into every file of the project: for this file it is the
  // same import as `using X;`.
  if (text.starts_with("global") && text.size() > 6 && trim_start_white_space(text.substr(6)).size() < text.size() - 6) {
    text = trim_start_white_space(text.substr(6));
  }
  const bool is_static = text.starts_with("using static ");
  std::string_view rest = drop_leading(trim_white_space(drop_leading(text, "using")), "static");
  while (!rest.empty() && rest.back() == ';') rest.remove_suffix(1);
  rest = trim_white_space(rest);
  ImportFact fact;
  fact.kind = is_static ? "using-static" : "using";
  if (const std::size_t eq = rest.find('='); eq != std::string_view::npos) {
    fact.alias = trim_white_space(rest.substr(0, eq));
    fact.target = trim_white_space(rest.substr(eq + 1));
  } else {
    fact.target = rest;
  }
  fact.line = node_start_line(node);
  fact.byte = ts_node_start_byte(node);
  out.imports.push_back(std::move(fact));
}

void CSharpVisitor::visit_invocation(TSNode node) {
  const TSNode function = g.field(node, CsField::Function);
  std::string_view callee;
  std::string_view receiver;
  switch (g.kind(function)) {
    case CsKind::Identifier: callee = text(function); break;
    case CsKind::GenericName: callee = text(first_child_of_kind(g, function, CsKind::Identifier)); break;
    case CsKind::MemberAccessExpression: {
      const TSNode expression = g.field(function, CsField::Expression);
      const TSNode name = g.field(function, CsField::Name);
      if (ts_node_is_null(expression) || ts_node_is_null(name)) return;
      callee = text(name);
      receiver = text(expression);
      break;
    }
    case CsKind::ConditionalAccessExpression: {
      // `a?.M()`: the member bound to the tested object; `a?[0]()` and longer chains give none.
      const TSNode condition = g.field(function, CsField::Condition);
      const TSNode binding = first_child_of_kind(g, function, CsKind::MemberBindingExpression);
      if (ts_node_is_null(condition) || ts_node_is_null(binding)) return;
      callee = text(g.field(binding, CsField::Name));
      receiver = text(condition);
      break;
    }
    default: return;  // a delegate in parentheses, an indexed callee
  }
  if (callee.empty()) return;
  CallSite site = call_site_at(node, std::string(callee), std::string(receiver));
  read_arguments(node, site);
  const std::string full = site.receiver.empty() ? site.callee : site.receiver + "." + site.callee;
  out.calls.push_back(std::move(site));
  for (CallSite& captured : capture_registrar_call(context, node, source, full)) out.calls.push_back(std::move(captured));
}

// `new T(...)`: a call of T's constructor, which bears the type's name, on the type itself
// (`new A.B.T()` on A.B.T); generic arguments are dropped. `new()` names no type and gives none.
void CSharpVisitor::visit_creation(TSNode node) {
  const TSNode type = g.field(node, CsField::Type);
  std::string_view name;
  std::string_view owner;
  switch (g.kind(type)) {
    case CsKind::Identifier: name = owner = text(type); break;
    case CsKind::GenericName: name = owner = text(first_child_of_kind(g, type, CsKind::Identifier)); break;
    case CsKind::QualifiedName: {
      TSNode last = g.field(type, CsField::Name);
      if (g.is(last, CsKind::GenericName)) last = first_child_of_kind(g, last, CsKind::Identifier);
      name = text(last);
      owner = text(type);
      // Up to the type's own name: `A.B.T<int>` is on A.B.T.
      if (!name.empty() && !owner.empty()) owner = owner.substr(0, ts_node_end_byte(last) - ts_node_start_byte(type));
      break;
    }
    default: return;  // a predefined type, an array, a tuple
  }
  if (name.empty() || owner.empty()) return;
  CallSite site = call_site_at(node, std::string(name), std::string(owner));
  read_arguments(node, site);
  out.calls.push_back(std::move(site));
}

void CSharpVisitor::visit_local(TSNode node) {
  const TSNode decl = first_child_of_kind(g, node, CsKind::VariableDeclaration);
  if (ts_node_is_null(decl)) return;
  visit_declaration(decl, ts_node_start_byte(node));
}

// `T x = ...;` (every declarator), and `var x = <expression>` by what the expression's
// syntax shows (a creation, a cast, a literal). A field's or a property's binding lies
// outside every callable, so it holds in the methods of the file.
void CSharpVisitor::visit_declaration(TSNode decl, std::uint32_t position, bool member) {
  const TSNode type_node = g.field(decl, CsField::Type);
  if (ts_node_is_null(type_node)) return;
  const std::string declared = type_name(type_node);
  const bool implicit = g.is(type_node, CsKind::ImplicitType);
  for_each_named_child(decl, [&](TSNode declarator) {
    if (!g.is(declarator, CsKind::VariableDeclarator)) return false;
    const std::string_view variable = text(g.field(declarator, CsField::Name));
    if (!implicit) {
      bind(variable, declared, position, member);
      return false;
    }
    // The initializer: the declarator's last named child after its name.
    TSNode value{};
    for_each_named_child(declarator, [&](TSNode c) {
      if (!ts_node_eq(c, g.field(declarator, CsField::Name))) value = c;
      return false;
    });
    if (ts_node_is_null(value)) return false;
    std::string type = expression_type(value);
    if (type.starts_with(kArgumentName) || type == kNullArgument) return false;
    bind(variable, std::move(type), position);
    return false;
  });
}

Descend CSharpVisitor::enter(TSNode node) {
  switch (g.kind(node)) {
    case CsKind::UsingDirective: visit_using(node); return Descend::Skip;
    case CsKind::NamespaceDeclaration: {
      const std::string_view name = text(g.field(node, CsField::Name));
      if (!name.empty()) scopes.open(node, CSharpScope{std::string(name), false, false, {}});
      break;
    }
    case CsKind::FileScopedNamespaceDeclaration: {
      // `namespace A.B;` holds only its name: the declarations after it, its siblings in the
      // tree, are members of A.B, so the scope stays open to the end of the file.
      // Only at the top of the file: one met inside a (broken) block qualifies nothing, so
      // that every frame still closes with the node that opened it.
      const std::string_view name = text(g.field(node, CsField::Name));
      if (!name.empty() && (scopes.empty() || scopes.innermost().file_scoped)) {
        if (!scopes.empty()) scopes.close();  // a second one replaces the first
        scopes.open_unbound(CSharpScope{std::string(name), false, true, {}});
      }
      break;
    }
    case CsKind::ClassDeclaration:
    case CsKind::StructDeclaration:
    case CsKind::RecordDeclaration:
    case CsKind::InterfaceDeclaration:
      scopes.open(node, CSharpScope{std::string(text(g.field(node, CsField::Name))), true, false, base_type_list(node, source)});
      break;
    case CsKind::MethodDeclaration:
    case CsKind::LocalFunctionStatement: push_named_callable(node, ExtractedCallableKind::InherentMethod); break;
    case CsKind::ConstructorDeclaration: push_named_callable(node, ExtractedCallableKind::Constructor); break;
    case CsKind::DestructorDeclaration:
      if (!ts_node_is_null(g.field(node, CsField::Name))) {
        push_callable(node, "~" + std::string(text(g.field(node, CsField::Name))), ExtractedCallableKind::Destructor);
      }
      break;
    case CsKind::AccessorDeclaration: {
      std::string_view name = "accessor";
      for_each_child(node, [&](TSNode child) {
        const CsKind kind = g.kind(child);
        if (kind != CsKind::Get && kind != CsKind::Set && kind != CsKind::Init) return false;
        name = ts_node_type(child);
        return true;
      });
      push_callable(node, name, ExtractedCallableKind::Property);
      break;
    }
    case CsKind::InvocationExpression: visit_invocation(node); break;
    case CsKind::ObjectCreationExpression: visit_creation(node); break;
    case CsKind::LocalDeclarationStatement: visit_local(node); break;
    case CsKind::FieldDeclaration:
    case CsKind::UsingStatement: {
      const TSNode decl = first_child_of_kind(g, node, CsKind::VariableDeclaration);
      if (!ts_node_is_null(decl)) visit_declaration(decl, ts_node_start_byte(node), g.is(node, CsKind::FieldDeclaration));
      break;
    }
    case CsKind::PropertyDeclaration:
      bind(text(g.field(node, CsField::Name)), type_name(g.field(node, CsField::Type)), ts_node_start_byte(node), true);
      break;
    case CsKind::EnumMemberDeclaration: {
      // An enum's member is of the enum (`Formatting.Indented` handed to an overload).
      const TSNode list = ts_node_parent(node);
      const TSNode decl = ts_node_is_null(list) ? list : ts_node_parent(list);
      const std::string_view owner = g.is(decl, CsKind::EnumDeclaration) ? text(g.field(decl, CsField::Name)) : "";
      const std::string_view member = text(g.field(node, CsField::Name));
      if (!owner.empty() && !member.empty()) out.field_types.push_back({std::string(owner), std::string(member), std::string(owner)});
      break;
    }
    case CsKind::VariableDeclaration:
      // `for (int i = 0; ...)`: the loop's own variable; other declarations are read by
      // their statements.
      if (g.is(ts_node_parent(node), CsKind::ForStatement)) visit_declaration(node, ts_node_start_byte(node));
      break;
    case CsKind::ForeachStatement:
      if (g.is(g.field(node, CsField::Left), CsKind::Identifier)) {
        bind(text(g.field(node, CsField::Left)), type_name(g.field(node, CsField::Type)), ts_node_start_byte(node));
      }
      break;
    case CsKind::DeclarationPattern:     // `x is T t`, `case T t:`, `T t => ...`
    case CsKind::DeclarationExpression:  // `out T t`
    case CsKind::CatchDeclaration:
      bind(text(g.field(node, CsField::Name)), type_name(g.field(node, CsField::Type)), ts_node_start_byte(node));
      break;
    default: break;
  }
  return Descend::Children;
}

void CSharpVisitor::leave(TSNode node) {
  if (scopes.opened_by(node)) scopes.close();
}

}  // namespace

namespace {

// Whether a line is a conditional directive (`#if`, `#elif`, `#else`, `#endif`).
bool is_conditional_directive(std::string_view line) {
  line = trim_white_space(line);
  if (!line.starts_with('#')) return false;
  line = trim_start_white_space(line.substr(1));
  for (std::string_view word : {"if", "elif", "else", "endif"}) {
    if (line.starts_with(word) && (line.size() == word.size() || !is_ident_byte_cs(line[word.size()]))) return true;
  }
  return false;
}

}  // namespace

// The grammar takes conditional directives between declarations and between statements,
// not inside a list: a base list continued under `#if` (`class JToken : IA, IB` then `#if X`,
// `, ICloneable`, `#endif`) broke the class, whose methods then lost it from their names.
// A run of such directives next to a list's comma (the line after it starts with one, or the
// line before it starts or ends with one) is blanked, so every branch's entries are read.
std::optional<std::string> csharp_text_to_parse(std::string_view source, std::string_view /*path*/) {
  std::optional<std::string> out;
  if (source.find('#') == std::string_view::npos) return out;
  const std::vector<std::pair<std::size_t, std::size_t>> lines = line_spans(source);
  const auto text = [&](std::size_t i) {
    return trim_white_space(source.substr(lines[i].first, lines[i].second - lines[i].first));
  };
  const auto blank = [&](std::size_t k) {
    if (!out) out.emplace(source);
    blank_keeping_line_breaks(*out, lines[k].first, lines[k].second);
  };
  // A declaration whose head differs by configuration, with one body after it
  // (`#if A` `T()` `#else` `void Setup()` `#endif` `{`): the first head is kept.
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string_view line = text(i);
    if (!is_conditional_directive(line) || !trim_start_white_space(line.substr(1)).starts_with("if")) continue;
    std::size_t j = i + 1;
    bool heads_only = true;
    bool other_branch = false;
    std::vector<std::size_t> later;  // the lines of the branches after the first
    for (; j < lines.size(); ++j) {
      const std::string_view inner = text(j);
      if (is_conditional_directive(inner)) {
        const std::string_view word = trim_start_white_space(inner.substr(1));
        if (word.starts_with("endif")) break;
        if (word.starts_with("if")) {
          heads_only = false;
          break;
        }
        other_branch = true;
        later.push_back(j);
        continue;
      }
      if (inner.find_first_of("{};") != std::string_view::npos) {
        heads_only = false;
        break;
      }
      if (other_branch) later.push_back(j);
    }
    if (!heads_only || !other_branch || j >= lines.size()) continue;
    std::size_t next = j + 1;
    while (next < lines.size() && text(next).empty()) ++next;
    if (next >= lines.size() || !text(next).starts_with('{')) continue;
    blank(i);
    blank(j);
    for (std::size_t k : later) blank(k);
    i = j;
  }
  std::string_view before;  // the last line of code before the current run
  for (std::size_t i = 0; i < lines.size();) {
    const std::string_view line = text(i);
    if (!is_conditional_directive(line)) {
      if (!line.empty()) before = line;
      ++i;
      continue;
    }
    std::size_t j = i;
    while (j < lines.size() && (text(j).empty() || is_conditional_directive(text(j)))) ++j;
    const std::string_view after = j < lines.size() ? text(j) : std::string_view{};
    if (after.starts_with(',') || before.starts_with(',') || before.ends_with(',')) {
      for (std::size_t k = i; k < j; ++k) blank(k);
    }
    i = j;
  }
  return out;
}

std::vector<std::string> csharp_grammar_gaps(const TSLanguage* language) {
  return CSharpGrammar(language, kCsKinds, kCsFields).gaps();
}

FileExtraction csharp_extract(const ExtractContext& ctx, FileId file, std::string_view path, const TSTree* tree,
                              std::string_view source) {
  return extract_by_walk("csharp", file, path, tree, [&](FileExtraction& out) {
    return CSharpVisitor{csharp_grammar().checked(), ctx, source, out, {}};
  });
}

}  // namespace qov
