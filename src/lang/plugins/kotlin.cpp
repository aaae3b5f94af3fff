// The Kotlin plugin: one walk over the tree records classes (as their constructors) and
// functions, qualified by the package and the enclosing classes and objects; calls on plain
// names and navigation chains; imports with their aliases; property type bindings. The
// package is a scope, so every function of a packaged file is a method. No file-level pass
// runs, in any run.
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "core/error.hpp"
#include "core/unicode.hpp"
#include "lang/grammar_table.hpp"
#include "lang/plugins/attrs.hpp"
#include "lang/plugins/declaration.hpp"
#include "lang/plugins/extractors.hpp"
#include "lang/plugins/node_text.hpp"
#include "lang/plugins/span_facts.hpp"
#include "lang/plugins/walk_extract.hpp"
#include "lang/tree_walk.hpp"

extern "C" const TSLanguage* tree_sitter_kotlin(void);

namespace qov {
namespace {

enum class KtKind : std::uint8_t {
  Other,
  PackageHeader,
  ImportHeader,
  ImportAlias,
  ClassDeclaration,
  ObjectDeclaration,
  FunctionDeclaration,
  PropertyDeclaration,
  VariableDeclaration,
  CallExpression,
  NavigationExpression,
  NavigationSuffix,
  Identifier,
  SimpleIdentifier,
  TypeIdentifier,
  UserType,
  Dot,
  NullableType,
  FunctionType,
  PrimaryConstructor,
  ClassParameter,
  BindingPatternKind,
  FunctionValueParameters,
  Parameter,
  LambdaLiteral,
  LambdaParameters,
  ThisExpression,
  SuperExpression,
  PostfixExpression,
  ParenthesizedExpression,
  AsExpression,
  ElvisExpression,
  StringLiteral,
  DelegationSpecifier,
  ConstructorInvocation,
  ExplicitDelegation,
  CallSuffix,
  ValueArguments,
  ValueArgument,
  AnnotatedLambda,
};

// The grammar gives Kotlin's nodes no fields: everything is read by child kind.
enum class KtField : std::uint8_t {};

using KotlinGrammar = GrammarTable<KtKind, KtField>;

constexpr GrammarName<KtKind> kKtKinds[] = {
    {KtKind::PackageHeader, "package_header"},
    {KtKind::ImportHeader, "import_header"},
    {KtKind::ImportAlias, "import_alias"},
    {KtKind::ClassDeclaration, "class_declaration"},
    {KtKind::ObjectDeclaration, "object_declaration"},
    {KtKind::FunctionDeclaration, "function_declaration"},
    {KtKind::PropertyDeclaration, "property_declaration"},
    {KtKind::VariableDeclaration, "variable_declaration"},
    {KtKind::CallExpression, "call_expression"},
    {KtKind::NavigationExpression, "navigation_expression"},
    {KtKind::NavigationSuffix, "navigation_suffix"},
    {KtKind::Identifier, "identifier"},
    {KtKind::SimpleIdentifier, "simple_identifier"},
    {KtKind::TypeIdentifier, "type_identifier"},
    {KtKind::UserType, "user_type"},
    {KtKind::Dot, "."},
    {KtKind::NullableType, "nullable_type"},
    {KtKind::FunctionType, "function_type"},
    {KtKind::PrimaryConstructor, "primary_constructor"},
    {KtKind::ClassParameter, "class_parameter"},
    {KtKind::BindingPatternKind, "binding_pattern_kind"},
    {KtKind::FunctionValueParameters, "function_value_parameters"},
    {KtKind::Parameter, "parameter"},
    {KtKind::LambdaLiteral, "lambda_literal"},
    {KtKind::LambdaParameters, "lambda_parameters"},
    {KtKind::ThisExpression, "this_expression"},
    {KtKind::SuperExpression, "super_expression"},
    {KtKind::PostfixExpression, "postfix_expression"},
    {KtKind::ParenthesizedExpression, "parenthesized_expression"},
    {KtKind::AsExpression, "as_expression"},
    {KtKind::ElvisExpression, "elvis_expression"},
    {KtKind::StringLiteral, "string_literal"},
    {KtKind::DelegationSpecifier, "delegation_specifier"},
    {KtKind::ConstructorInvocation, "constructor_invocation"},
    {KtKind::ExplicitDelegation, "explicit_delegation"},
    {KtKind::CallSuffix, "call_suffix"},
    {KtKind::ValueArguments, "value_arguments"},
    {KtKind::ValueArgument, "value_argument"},
    {KtKind::AnnotatedLambda, "annotated_lambda"},
};
static_assert(names_in_order<KtKind>(kKtKinds, 1));

constexpr std::span<const GrammarName<KtField>> kKtFields{};

const KotlinGrammar& kotlin_grammar() {
  static const KotlinGrammar grammar(tree_sitter_kotlin(), kKtKinds, kKtFields);
  return grammar;
}

// `text` without blanks and line breaks (a package or import path may be written across
// lines, also in files with CRLF line ends).
std::string without_blanks(std::string_view text) {
  std::string out;
  for (const char ch : text) {
    if (ch != ' ' && ch != '\t' && ch != '\n' && ch != '\r') out += ch;
  }
  return out;
}

// One open scope: the package (never closed), a class or an object. Only classes own a
// base-type entry; a class without a name adds nothing to qualified names.
struct KotlinScope {
  std::string name;
  bool named = true;
  bool is_class = false;
  std::vector<std::string> bases;
};

// The names a class, a function or a lambda binds to values of its own: a bare call of one
// calls that value (`transform(value)` on a parameter), no function of the tree. A class
// binds only its function-typed properties, as a bare call names its methods first.
struct KotlinNames {
  enum class Kind : std::uint8_t { Class, Function, Lambda };
  Kind kind = Kind::Function;
  std::vector<std::string> names;
};

struct KotlinVisitor {
  const KotlinGrammar& g;
  std::string_view source;
  FileExtraction& out;
  ScopeStack<KotlinScope> scopes;
  ScopeStack<KotlinNames> bound;

  Descend enter(TSNode node);
  void leave(TSNode node);

  // A node's text; empty for an absent node and for bytes that are not valid UTF-8.
  std::string_view text(TSNode node) const { return node_text_or_empty(node, source); }

  std::vector<std::string> scope_names() const {
    std::vector<std::string> names;
    for (std::size_t i = 0; i < scopes.size(); ++i) {
      if (scopes.at(i).named) names.push_back(scopes.at(i).name);
    }
    return names;
  }

  ExtractedCallable callable(TSNode decl, std::string_view name) const {
    return declaration_callable(decl, source, std::string(name), dotted_qualified_name(scope_names(), name));
  }

  void visit_package(TSNode node);
  void visit_import(TSNode node);
  void visit_class(TSNode node);
  void visit_object(TSNode node);
  void visit_function(TSNode node);
  void visit_property(TSNode node);
  void visit_call(TSNode node);
  std::string argument_type(TSNode expr) const;
  void visit_lambda(TSNode node);

  // The simple name of a declared class type (`Foo`, `a.b.Foo<T>`, `Foo?`); empty for a
  // function type and anything else.
  std::string_view type_name(TSNode type) const;
  // An expression as the receiver propagation reads it: a chain of names and calls
  // (`client.newBuilder()`, `worker`), `super`, `this`, a cast's or a string literal's type;
  // none for any other expression.
  std::optional<std::string> chain(TSNode node, unsigned depth = 0) const;
  // Whether a class, function or lambda around the walk binds `name` to a value.
  bool binds(std::string_view name) const;
  // A declaration the class or callable around binds: a type binding (and a property fact of
  // the class when a class declares it).
  void bind(std::string_view name, std::string type, std::uint32_t position, bool in_class);
  bool in_class_body() const { return !bound.empty() && bound.innermost().kind == KotlinNames::Kind::Class; }
};

std::string_view KotlinVisitor::type_name(TSNode type) const {
  if (g.is(type, KtKind::NullableType)) type = first_child_of_kind(g, type, KtKind::UserType);
  if (!g.is(type, KtKind::UserType)) return {};
  std::string_view last;
  for_each_named_child(type, [&](TSNode child) {
    if (g.is(child, KtKind::TypeIdentifier)) last = text(child);
    return false;
  });
  return last;
}

std::optional<std::string> KotlinVisitor::chain(TSNode node, unsigned depth) const {
  constexpr unsigned kDepth = 24;
  if (ts_node_is_null(node) || depth > kDepth) return std::nullopt;
  switch (g.kind(node)) {
    case KtKind::SimpleIdentifier: {
      const std::string_view name = text(node);
      if (name.empty()) return std::nullopt;
      return std::string(name);
    }
    case KtKind::ThisExpression: return std::string("this");
    case KtKind::SuperExpression: return std::string("super");
    case KtKind::StringLiteral: return std::string("String");
    case KtKind::PostfixExpression:  // `x!!`
    case KtKind::ParenthesizedExpression:
      if (ts_node_named_child_count(node) == 0) return std::nullopt;
      return chain(ts_node_named_child(node, 0), depth + 1);
    case KtKind::AsExpression: {
      const std::uint32_t n = ts_node_named_child_count(node);
      if (n < 2) return std::nullopt;
      const std::string_view type = type_name(ts_node_named_child(node, n - 1));
      if (type.empty()) return std::nullopt;
      return std::string(type);
    }
    case KtKind::CallExpression: {
      if (ts_node_child_count(node) == 0) return std::nullopt;
      std::optional<std::string> callee = chain(ts_node_child(node, 0), depth + 1);
      // A call of a call's result (`f()()`) names no method.
      if (!callee || *callee == "this" || *callee == "super" || callee->ends_with(')')) return std::nullopt;
      return *callee + "()";
    }
    case KtKind::NavigationExpression: {
      const std::uint32_t n = ts_node_named_child_count(node);
      if (n < 2) return std::nullopt;
      const TSNode suffix = ts_node_named_child(node, n - 1);
      if (!g.is(suffix, KtKind::NavigationSuffix)) return std::nullopt;
      const std::string_view name = text(first_child_of_kind(g, suffix, KtKind::SimpleIdentifier));
      if (name.empty()) return std::nullopt;
      std::optional<std::string> left = chain(ts_node_named_child(node, 0), depth + 1);
      if (!left) return std::nullopt;
      if (*left == "this") return std::string(name);
      return *left + "." + std::string(name);
    }
    default: return std::nullopt;
  }
}

bool KotlinVisitor::binds(std::string_view name) const {
  for (std::size_t i = bound.size(); i-- > 0;) {
    const std::vector<std::string>& names = bound.at(i).names;
    if (std::find(names.begin(), names.end(), name) != names.end()) return true;
  }
  return false;
}

void KotlinVisitor::bind(std::string_view name, std::string type, std::uint32_t position, bool in_class) {
  if (in_class && !scopes.empty() && scopes.innermost().named && !type.starts_with(kExpressionTypeMarker)) {
    out.field_types.push_back({scopes.innermost().name, std::string(name), type});
  }
  out.type_bindings.push_back({std::string(name), std::move(type), position});
}

void KotlinVisitor::visit_package(TSNode node) {
  const TSNode id = first_child_of_kind(g, node, KtKind::Identifier);
  if (ts_node_is_null(id)) return;
  std::string name = without_blanks(text(id));
  if (!name.empty()) scopes.open_unbound(KotlinScope{std::move(name), true, false, {}});
}

void KotlinVisitor::visit_import(TSNode node) {
  const TSNode id = first_child_of_kind(g, node, KtKind::Identifier);
  if (ts_node_is_null(id)) return;
  std::string path = without_blanks(text(id));
  if (path.empty()) return;
  std::string alias;
  const TSNode alias_node = first_child_of_kind(g, node, KtKind::ImportAlias);
  for_each_named_child(alias_node, [&](TSNode child) {
    if (!g.is(child, KtKind::TypeIdentifier) && !g.is(child, KtKind::SimpleIdentifier)) return false;
    alias = text(child);
    return true;
  });
  if (alias.empty()) {
    const std::size_t dot = path.rfind('.');
    alias = dot == std::string::npos ? path : path.substr(dot + 1);
  }
  out.imports.push_back({"import", std::move(path), std::move(alias), node_start_line(node), ts_node_start_byte(node)});
}

void KotlinVisitor::visit_class(TSNode node) {
  const std::string_view name = text(first_child_of_kind(g, node, KtKind::TypeIdentifier));
  std::vector<std::string> bases = base_type_list(node, source);
  // A superclass is written with its constructor's arguments (`: Base(x)`), which the
  // shared reading passes over; `: I by impl` names I.
  for_each_named_child(node, [&](TSNode spec) {
    if (!g.is(spec, KtKind::DelegationSpecifier)) return false;
    TSNode inner = ts_node_named_child_count(spec) > 0 ? ts_node_named_child(spec, 0) : TSNode{};
    if (g.is(inner, KtKind::ConstructorInvocation) || g.is(inner, KtKind::ExplicitDelegation)) {
      inner = first_child_of_kind(g, inner, KtKind::UserType);
    }
    const std::string_view base = g.is(inner, KtKind::UserType) ? text(inner) : std::string_view{};
    if (!base.empty() && std::find(bases.begin(), bases.end(), base) == bases.end()) bases.emplace_back(base);
    return false;
  });
  if (!name.empty()) {
    // The class stands for its constructor; its qualified name is the enclosing scope's.
    ExtractedCallable c = callable(node, name);
    c.vis = Visibility::Unknown;
    c.kind = ExtractedCallableKind::Constructor;
    out.callables.push_back(std::move(c));
  }
  scopes.open(node, KotlinScope{std::string(name), !name.empty(), true, std::move(bases)});
  // `class A(private val fs: FileSystem, val onClose: () -> Unit)`: the properties the
  // primary constructor declares type their names in the class's methods.
  KotlinNames names{KotlinNames::Kind::Class, {}};
  for_each_named_child(first_child_of_kind(g, node, KtKind::PrimaryConstructor), [&](TSNode param) {
    if (!g.is(param, KtKind::ClassParameter) || ts_node_is_null(first_child_of_kind(g, param, KtKind::BindingPatternKind))) {
      return false;
    }
    const std::string_view property = text(first_child_of_kind(g, param, KtKind::SimpleIdentifier));
    if (property.empty()) return false;
    if (!ts_node_is_null(first_child_of_kind(g, param, KtKind::FunctionType))) names.names.emplace_back(property);
    TSNode type = first_child_of_kind(g, param, KtKind::UserType);
    if (ts_node_is_null(type)) type = first_child_of_kind(g, param, KtKind::NullableType);
    const std::string_view declared = type_name(type);
    if (starts_with_uppercase(declared)) bind(property, std::string(declared), ts_node_start_byte(param), true);
    return false;
  });
  bound.open(node, std::move(names));
}

void KotlinVisitor::visit_object(TSNode node) {
  // An object without a name still opens a frame (adding nothing), so that every class and
  // object closes exactly its own.
  const std::string_view name = text(first_child_of_kind(g, node, KtKind::TypeIdentifier));
  scopes.open(node, KotlinScope{std::string(name), !name.empty(), false, {}});
  bound.open(node, KotlinNames{KotlinNames::Kind::Class, {}});
}

void KotlinVisitor::visit_function(TSNode node) {
  // The name is the first simple identifier; a "." before it ends an extension's receiver
  // type (the linked grammar gives the receiver as a bare type child, not a node of its own).
  TSNode name_node{};
  bool extension = false;
  bool found = false;
  for_each_child(node, [&](TSNode child) {
    if (g.is(child, KtKind::Dot)) extension = true;
    found = g.is(child, KtKind::SimpleIdentifier);
    if (found) name_node = child;
    return found;
  });
  if (!found) return;
  const std::string_view name = text(name_node);
  if (name.empty()) return;
  ExtractedCallable c = callable(node, name);
  const bool nested = !scope_names().empty();
  c.kind = (extension || nested) ? ExtractedCallableKind::InherentMethod : ExtractedCallableKind::FreeFunction;
  // Public, Kotlin's default, unless a modifier keyword says otherwise; annotations excluded.
  c.vis = visibility_from_keywords(modifier_keywords(node, source), Visibility::Public);
  if (const KotlinScope* owner = scopes.innermost_where([](const KotlinScope& s) { return s.is_class; })) {
    c.implemented_traits = owner->bases;
  }
  out.callables.push_back(std::move(c));
  // The declared result type, as a member of the receiver type (an extension), of the
  // class or object around, or of nothing (a top-level function): `fun newQueue(): TaskQueue`.
  TSNode receiver_type{};
  TSNode result_type{};
  bool after_parameters = false;
  for_each_child(node, [&](TSNode child) {
    const bool type = g.is(child, KtKind::UserType) || g.is(child, KtKind::NullableType);
    if (g.is(child, KtKind::FunctionValueParameters)) after_parameters = true;
    if (type && !after_parameters && ts_node_is_null(receiver_type)) receiver_type = child;
    if (type && after_parameters) result_type = child;
    return type && after_parameters;
  });
  const std::string_view result = type_name(result_type);
  if (starts_with_uppercase(result)) {
    std::string owner;
    if (extension) {
      owner = std::string(type_name(receiver_type));
    } else if (!bound.empty() && bound.innermost().kind == KotlinNames::Kind::Class && !scopes.empty() &&
               scopes.innermost().named) {
      owner = scopes.innermost().name;
    }
    out.field_types.push_back({std::move(owner), std::string(name) + "()", std::string(result)});
  }
  KotlinNames params{KotlinNames::Kind::Function, {}};
  for_each_named_child(first_child_of_kind(g, node, KtKind::FunctionValueParameters), [&](TSNode param) {
    if (!g.is(param, KtKind::Parameter)) return false;
    const std::string_view p = text(first_child_of_kind(g, param, KtKind::SimpleIdentifier));
    if (!p.empty()) params.names.emplace_back(p);
    return false;
  });
  bound.open(node, std::move(params));
}

void KotlinVisitor::visit_lambda(TSNode node) {
  KotlinNames params{KotlinNames::Kind::Lambda, {}};
  for_each_named_child(first_child_of_kind(g, node, KtKind::LambdaParameters), [&](TSNode param) {
    if (!g.is(param, KtKind::VariableDeclaration)) return false;
    const std::string_view p = text(first_child_of_kind(g, param, KtKind::SimpleIdentifier));
    if (!p.empty()) params.names.emplace_back(p);
    return false;
  });
  bound.open(node, std::move(params));
}

void KotlinVisitor::visit_property(TSNode node) {
  const TSNode var = first_child_of_kind(g, node, KtKind::VariableDeclaration);
  if (ts_node_is_null(var)) return;  // a destructuring declaration binds no single name
  const std::string_view name = text(first_child_of_kind(g, var, KtKind::SimpleIdentifier));
  if (name.empty()) return;
  const bool in_class = in_class_body();
  const std::uint32_t position = ts_node_start_byte(node);
  // A local or a function-typed property names a value: a bare call of it calls that.
  const bool function_typed = !ts_node_is_null(first_child_of_kind(g, var, KtKind::FunctionType));
  if (!bound.empty() && (!in_class || function_typed)) bound.innermost().names.emplace_back(name);
  // The declared type, nullable or not, by its simple name (`a.b.Foo` is a Foo).
  TSNode user_type = first_child_of_kind(g, var, KtKind::UserType);
  if (ts_node_is_null(user_type)) user_type = first_child_of_kind(g, var, KtKind::NullableType);
  const std::string_view declared = type_name(user_type);
  if (starts_with_uppercase(declared)) {
    bind(name, std::string(declared), position, in_class);
    return;
  }
  // A constructor-style call: an upper-case plain name (`Foo.create()` is a factory call).
  const TSNode call = first_child_of_kind(g, node, KtKind::CallExpression);
  if (!ts_node_is_null(call) && ts_node_child_count(call) > 0) {
    const std::string_view callee = text(ts_node_child(call, 0));
    if (starts_with_uppercase(callee) && callee.find('.') == std::string_view::npos) {
      bind(name, std::string(callee), position, in_class);
      return;
    }
  }
  if (!ts_node_is_null(user_type) || function_typed) return;
  // Otherwise the initialiser's type, worked out where the name is read: another name, a
  // chain of calls, `x ?: return`, `x!!`, `x as T`.
  TSNode value{};
  bool after = false;
  for_each_named_child(node, [&](TSNode child) {
    if (after) {
      value = child;
      return true;
    }
    after = g.is(child, KtKind::VariableDeclaration);
    return false;
  });
  if (ts_node_is_null(value)) return;
  if (g.is(value, KtKind::ElvisExpression) && ts_node_named_child_count(value) > 0) value = ts_node_named_child(value, 0);
  if (const std::optional<std::string> expression = chain(value);
      expression && *expression != "this" && *expression != "super") {
    bind(name, std::string(kExpressionTypeMarker) + *expression, position, in_class);
  }
}

// What an argument's syntax tells of its type, for the overload choice: a literal's, a cast's
// (`x as T`); a name, a member chain or a call for the receiver propagation to type by its
// declaration; empty when nothing is known.
std::string KotlinVisitor::argument_type(TSNode expr) const {
  const std::string_view kind = ts_node_type(expr);
  const std::string_view t = text(expr);
  if (kind == "integer_literal" || kind == "hex_literal" || kind == "bin_literal") return "Int";
  if (kind == "long_literal") return "Long";
  if (kind == "real_literal") return t.ends_with('f') || t.ends_with('F') ? "Float" : "Double";
  if (kind == "boolean_literal") return "Boolean";
  if (kind == "character_literal") return "Char";
  if (kind == "string_literal" || kind == "line_string_literal" || kind == "multi_line_string_literal") return "String";
  if (t == "null") return std::string(kNullArgument);
  if (kind == "as_expression") {
    const std::uint32_t n = ts_node_named_child_count(expr);
    if (n < 2 || t.find("as?") != std::string_view::npos) return {};
    return std::string(text(ts_node_named_child(expr, n - 1)));
  }
  if (kind == "simple_identifier" || kind == "navigation_expression" || kind == "call_expression") {
    if (t.empty() || t.size() > 200 || t.find('{') != std::string_view::npos) return {};
    return std::string(kArgumentName) + std::string(t);
  }
  return {};
}

void KotlinVisitor::visit_call(TSNode node) {
  if (ts_node_child_count(node) == 0) return;
  const TSNode fn = ts_node_child(node, 0);
  CallSite site;
  if (g.is(fn, KtKind::SimpleIdentifier)) {
    site.callee = std::string(text(fn));
    // A parameter, a local or a function-typed property called: that value runs.
    if (binds(site.callee)) site.bound_locally = 1;
  } else if (g.is(fn, KtKind::NavigationExpression)) {
    const std::uint32_t n = ts_node_named_child_count(fn);
    const TSNode suffix = n >= 2 ? ts_node_named_child(fn, n - 1) : TSNode{};
    if (!g.is(suffix, KtKind::NavigationSuffix)) return;
    site.callee = std::string(text(first_child_of_kind(g, suffix, KtKind::SimpleIdentifier)));
    // The object the method is called on, as a chain the receiver propagation can type; an
    // expression of any other form keeps its text, so that the call is never read as a bare
    // one. `this.m()` is the bare `m()`.
    const TSNode object = ts_node_named_child(fn, 0);
    if (std::optional<std::string> receiver = chain(object)) {
      if (*receiver != "this") site.receiver = std::move(*receiver);
    } else {
      site.receiver = std::string(trim_white_space(text(object)));
      if (site.receiver.empty()) site.receiver = "?";
    }
  } else {
    return;
  }
  if (site.callee.empty()) return;
  // The arguments passed: those in parentheses and a trailing lambda.
  const TSNode suffix = first_child_of_kind(g, node, KtKind::CallSuffix);
  if (!ts_node_is_null(suffix)) {
    std::uint32_t arity = 0;
    std::vector<std::string> types;
    bool positional = true;
    for_each_named_child(suffix, [&](TSNode part) {
      if (g.is(part, KtKind::AnnotatedLambda)) ++arity;
      if (g.is(part, KtKind::ValueArguments)) {
        for_each_named_child(part, [&](TSNode argument) {
          if (!g.is(argument, KtKind::ValueArgument)) return false;
          ++arity;
          // `name = value` passes by name: the positional types stop there.
          for (std::uint32_t i = 0; i < ts_node_child_count(argument); ++i) {
            if (std::string_view(ts_node_type(ts_node_child(argument, i))) == "=") positional = false;
          }
          const std::uint32_t n = ts_node_named_child_count(argument);
          if (positional && n > 0) types.push_back(argument_type(ts_node_named_child(argument, n - 1)));
          return false;
        });
      }
      return false;
    });
    while (!types.empty() && types.back().empty()) types.pop_back();
    if (!types.empty()) site.argument_types = SparseList<std::string>(std::move(types));
    // `f(x) { ... }`: the grammar hangs the trailing lambda on a call around this one.
    const TSNode parent = ts_node_parent(node);
    if (g.is(parent, KtKind::CallExpression) && ts_node_eq(ts_node_child(parent, 0), node)) {
      for_each_named_child(first_child_of_kind(g, parent, KtKind::CallSuffix), [&](TSNode part) {
        if (g.is(part, KtKind::AnnotatedLambda)) ++arity;
        return false;
      });
    }
    site.arity = arity;
  }
  site.line = node_start_line(node);
  site.byte = ts_node_start_byte(node);
  out.calls.push_back(std::move(site));
}

Descend KotlinVisitor::enter(TSNode node) {
  switch (g.kind(node)) {
    case KtKind::PackageHeader: visit_package(node); return Descend::Skip;
    case KtKind::ImportHeader: visit_import(node); return Descend::Skip;
    case KtKind::ClassDeclaration: visit_class(node); break;
    case KtKind::ObjectDeclaration: visit_object(node); break;
    case KtKind::FunctionDeclaration: visit_function(node); break;
    case KtKind::PropertyDeclaration: visit_property(node); break;
    case KtKind::CallExpression: visit_call(node); break;
    case KtKind::LambdaLiteral: visit_lambda(node); break;
    default: break;
  }
  return Descend::Children;
}

void KotlinVisitor::leave(TSNode node) {
  if (bound.opened_by(node)) bound.close();
  if (!g.is(node, KtKind::ClassDeclaration) && !g.is(node, KtKind::ObjectDeclaration)) return;
  // A package header met inside a broken class body sits above the class's frame; it goes
  // with it, so that the frames stay balanced.
  while (!scopes.empty()) {
    const bool own = scopes.opened_by(node);
    scopes.close();
    if (own) break;
  }
}

}  // namespace

std::vector<std::string> kotlin_grammar_gaps(const TSLanguage* language) {
  return KotlinGrammar(language, kKtKinds, kKtFields).gaps();
}

namespace {

bool is_kotlin_word_byte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Whether the word at `at` is the modifier `actual` of a property (`val` or `var` follows).
bool is_actual_of_property(std::string_view source, std::size_t at) {
  constexpr std::size_t kLength = 6;  // "actual"
  if (at > 0 && is_kotlin_word_byte(source[at - 1])) return false;
  std::size_t next = at + kLength;
  const std::size_t blanks = next;
  while (next < source.size() && (source[next] == ' ' || source[next] == '\t')) ++next;
  if (next == blanks || next + 3 > source.size()) return false;
  const std::string_view word = source.substr(next, 3);
  return (word == "val" || word == "var") && (next + 3 == source.size() || !is_kotlin_word_byte(source[next + 3]));
}


bool is_kotlin_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The start of the line holding `at`.
std::size_t line_start(std::string_view source, std::size_t at) {
  while (at > 0 && source[at - 1] != '\n') --at;
  return at;
}

// The end of the code before `at`, skipping blanks, line comments and block comments back
// over lines: the position just after its last byte, or none when only comments precede.
std::optional<std::size_t> code_end_before(std::string_view source, std::size_t at) {
  for (;;) {
    while (at > 0 && is_kotlin_blank(source[at - 1])) --at;
    if (at == 0) return std::nullopt;
    if (at >= 2 && source.substr(at - 2, 2) == "*/") {
      const std::size_t open = source.rfind("/*", at - 2);
      if (open == std::string_view::npos) return std::nullopt;
      at = open;
      continue;
    }
    const std::size_t start = line_start(source, at - 1);
    const std::size_t slashes = source.substr(start, at - start).find("//");
    if (slashes == std::string_view::npos) return at;
    at = start + slashes;  // a line comment (a `//` inside a string literal is not told apart)
  }
}

// Whether the code ending at `end` ends a class header with no primary constructor: its line
// holds the word `class` and it ends with the class name or its type parameters.
bool ends_class_header(std::string_view source, std::size_t end) {
  const char last = source[end - 1];
  if (!is_kotlin_word_byte(last) && last != '>') return false;
  const std::string_view line = source.substr(line_start(source, end - 1), end - line_start(source, end - 1));
  for (std::size_t at = line.find("class"); at != std::string_view::npos; at = line.find("class", at + 1)) {
    const bool before = at == 0 || !is_kotlin_word_byte(line[at - 1]);
    const bool after = at + 5 < line.size() && (line[at + 5] == ' ' || line[at + 5] == '\t');
    if (before && after) return true;
  }
  return false;
}

bool is_constructor_modifier(std::string_view word) {
  return word == "public" || word == "private" || word == "protected" || word == "internal" || word == "actual" ||
         word == "expect" || (word.size() > 1 && word[0] == '@');
}

// A primary constructor that starts a line of its own after its class header (`class B`,
// then `internal constructor(data: ByteArray) : C {`): the grammar ends the class at the line
// break. Its modifiers, annotations and the keyword are blanked, so that the line starts with
// the parameter list, which continues the header; the plugin reads none of them.
void blank_constructor_line(std::string_view source, std::size_t line, std::string& out) {
  std::size_t at = line;
  while (at < source.size() && (source[at] == ' ' || source[at] == '\t')) ++at;
  const std::size_t first = at;
  for (;;) {
    std::size_t end = at;
    while (end < source.size() && (is_kotlin_word_byte(source[end]) || (end == at && source[end] == '@') ||
                                   (end > at && source[end] == '.')))
      ++end;
    const std::string_view word = source.substr(at, end - at);
    if (word == "constructor") {
      std::size_t paren = end;
      while (paren < source.size() && (source[paren] == ' ' || source[paren] == '\t')) ++paren;
      if (paren >= source.size() || source[paren] != '(') return;
      const std::optional<std::size_t> header = code_end_before(source, line);
      if (!header || !ends_class_header(source, *header)) return;
      out.replace(first, end - first, end - first, ' ');
      return;
    }
    if (!is_constructor_modifier(word)) return;
    at = end;
    while (at < source.size() && (source[at] == ' ' || source[at] == '\t')) ++at;
    if (at == end) return;
  }
}

}  // namespace

std::optional<std::string> kotlin_text_to_parse(std::string_view source, std::string_view /*path*/) {
  std::string out(source);
  for (std::size_t at = source.find("actual"); at != std::string_view::npos; at = source.find("actual", at + 1)) {
    // A property without the modifier is as valid, and the modifier is read nowhere.
    if (is_actual_of_property(source, at)) out.replace(at, 6, 6, ' ');
  }
  for (std::size_t at = source.find("constructor"); at != std::string_view::npos;
       at = source.find("constructor", at + 1)) {
    blank_constructor_line(source, line_start(source, at), out);
  }
  // An unsigned binary literal (`0b111u`), which the grammar rejects, is read as a
  // hexadecimal one of the same length; no literal's value is read.
  for (std::size_t at = source.find("0b"); at != std::string_view::npos; at = source.find("0b", at + 1)) {
    if (at > 0 && (is_kotlin_word_byte(source[at - 1]) || source[at - 1] == '.')) continue;
    std::size_t end = at + 2;
    while (end < source.size() && (source[end] == '0' || source[end] == '1' || source[end] == '_')) ++end;
    if (end > at + 2 && end < source.size() && (source[end] == 'u' || source[end] == 'U')) out[at + 1] = 'x';
  }
  if (out == source) return std::nullopt;
  return out;
}

FileExtraction kotlin_extract(const ExtractContext&, FileId file, std::string_view path, const TSTree* tree,
                              std::string_view source) {
  return extract_by_walk("kotlin", file, path, tree, [&](FileExtraction& out) {
    return KotlinVisitor{kotlin_grammar().checked(), source, out, {}, {}};
  });
}

}  // namespace qov
