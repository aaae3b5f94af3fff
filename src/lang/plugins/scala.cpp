// The Scala plugin: function definitions with a body become callables qualified with "::"
// by their enclosing classes and objects, carrying their annotations and the base types of
// the innermost enclosing class or object; every call expression becomes a call site whose
// callee is the called expression as written; every import declaration becomes an import
// whose target is its text without white space. A trait is a scope as a class is (its
// methods are its members, which calls on a value of the trait's type reach); enums and
// givens open no scope. Each class, object and trait records its base types, and a member of
// an object is marked as one; a member declared without a body of its own (an abstract def, a
// val) is a field fact of its class, and each package clause a "package" fact.
#include <algorithm>
#include <string>
#include <vector>

#include "core/error.hpp"
#include "core/unicode.hpp"
#include "lang/grammar_table.hpp"
#include "lang/plugins/attrs.hpp"
#include "lang/plugins/extractors.hpp"
#include "lang/plugins/node_text.hpp"
#include "lang/plugins/signature.hpp"
#include "lang/plugins/span_facts.hpp"
#include "lang/plugins/walk_extract.hpp"
#include "lang/tree_walk.hpp"

extern "C" const TSLanguage* tree_sitter_scala(void);

namespace qov {
namespace {

enum class ScKind : std::uint8_t {
  Other,
  CallExpression,
  ClassDefinition,
  ObjectDefinition,
  TraitDefinition,
  FunctionDefinition,
  ImportDeclaration,
  ExtendsClause,
  FieldExpression,
  GenericFunction,
  Identifier,
  Parameters,
  Parameter,
  ClassParameters,
  ClassParameter,
  LambdaExpression,
  Bindings,
  Binding,
  ValDefinition,
  VarDefinition,
  Arguments,
  FunctionDeclaration,
  ValDeclaration,
  VarDeclaration,
  PackageClause,
};

enum class ScField : std::uint8_t { Name, Function, Value, Field, Parameters, Pattern, Arguments, Type, Body };

using ScalaGrammar = GrammarTable<ScKind, ScField>;

constexpr GrammarName<ScKind> kScKinds[] = {
    {ScKind::CallExpression, "call_expression"},
    {ScKind::ClassDefinition, "class_definition"},
    {ScKind::ObjectDefinition, "object_definition"},
    {ScKind::TraitDefinition, "trait_definition"},
    {ScKind::FunctionDefinition, "function_definition"},
    {ScKind::ImportDeclaration, "import_declaration"},
    {ScKind::ExtendsClause, "extends_clause"},
    {ScKind::FieldExpression, "field_expression"},
    {ScKind::GenericFunction, "generic_function"},
    {ScKind::Identifier, "identifier"},
    {ScKind::Parameters, "parameters"},
    {ScKind::Parameter, "parameter"},
    {ScKind::ClassParameters, "class_parameters"},
    {ScKind::ClassParameter, "class_parameter"},
    {ScKind::LambdaExpression, "lambda_expression"},
    {ScKind::Bindings, "bindings"},
    {ScKind::Binding, "binding"},
    {ScKind::ValDefinition, "val_definition"},
    {ScKind::VarDefinition, "var_definition"},
    {ScKind::Arguments, "arguments"},
    {ScKind::FunctionDeclaration, "function_declaration"},
    {ScKind::ValDeclaration, "val_declaration"},
    {ScKind::VarDeclaration, "var_declaration"},
    {ScKind::PackageClause, "package_clause"},
};
static_assert(names_in_order<ScKind>(kScKinds, 1));

constexpr GrammarName<ScField> kScFields[] = {{ScField::Name, "name"},           {ScField::Function, "function"},
                                              {ScField::Value, "value"},         {ScField::Field, "field"},
                                              {ScField::Parameters, "parameters"}, {ScField::Pattern, "pattern"},
                                              {ScField::Arguments, "arguments"},   {ScField::Type, "type"},
                                              {ScField::Body, "body"}};
static_assert(names_in_order<ScField>(kScFields, 0));

const ScalaGrammar& scala_grammar() {
  static const ScalaGrammar grammar(tree_sitter_scala(), kScKinds, kScFields);
  return grammar;
}

// One enclosing class, trait or object: its name (empty: it adds nothing to qualified
// names), its base types and whether it is an object.
struct ScalaScope {
  std::string name;
  std::vector<std::string> bases;
  bool object = false;
};

// An import's text after its leading "import" keywords, with all white space removed.
std::string import_target(std::string_view text) {
  while (text.starts_with("import")) text.remove_prefix(6);
  std::string out;
  for (const std::string_view word : split_words(text)) out += word;
  return out;
}

// The types of `extends Base(x) with Mix[T] with pkg.Other`, each by its name without its
// arguments and type arguments: the clause is cut at `,` and at the word `with` outside
// brackets.
std::vector<std::string> extends_clause_types(std::string_view clause) {
  clause = trim_white_space(clause);
  if (clause.starts_with("extends")) clause.remove_prefix(7);
  std::vector<std::string> out;
  const auto add = [&](std::string_view piece) {
    piece = trim_white_space(piece);
    const std::size_t cut = piece.find_first_of("([{");
    piece = trim_white_space(piece.substr(0, cut));
    if (piece.empty() || piece.find_first_of(" \t\r\n") != std::string_view::npos) return;
    if (std::find(out.begin(), out.end(), piece) == out.end()) out.emplace_back(piece);
  };
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  int depth = 0;
  std::size_t start = 0;
  for (std::size_t i = 0; i < clause.size(); ++i) {
    const char c = clause[i];
    if (c == '(' || c == '[' || c == '{') ++depth;
    if ((c == ')' || c == ']' || c == '}') && depth > 0) --depth;
    if (depth != 0) continue;
    const bool word_with = clause.substr(i).starts_with("with") && i > 0 && blank(clause[i - 1]) &&
                           (i + 4 == clause.size() || blank(clause[i + 4]));
    if (c == ',' || word_with) {
      add(clause.substr(start, i - start));
      start = i + (c == ',' ? 1 : 4);
    }
  }
  add(clause.substr(start));
  return out;
}

struct ScalaVisitor {
  const ScalaGrammar& g;
  std::string_view source;
  FileExtraction& out;
  ScopeStack<ScalaScope> scopes;
  OpenNodes open_nodes;  // for the attributes written before a definition
  // The names each enclosing definition, class or lambda binds to values (its parameters,
  // its vals): a bare call of one applies that value (`run(x)` on a case class's field), no
  // function of the tree.
  ScopeStack<std::vector<std::string>> bound;
  // One frame per enclosing class, object or trait (true) and per callable or lambda (false):
  // a declaration whose innermost frame is true is a member of that class.
  ScopeStack<bool> in_body;
  std::string package;  // the package the clauses so far name

  // The path of scopes that names the innermost class, object or trait (`Eval::FlatMap`), with
  // a `$` for an object (`Ior$`): the key of its type.
  std::string scope_key(std::string_view inner = {}, bool object = false) const {
    std::string key;
    for (std::size_t i = 0; i < scopes.size(); ++i) {
      if (scopes.at(i).name.empty()) continue;
      if (!key.empty()) key += "::";
      key += scopes.at(i).name;
    }
    if (!inner.empty()) {
      if (!key.empty()) key += "::";
      key += inner;
    } else if (!scopes.empty()) {
      object = scopes.innermost().object;
    }
    if (object && !key.empty()) key += '$';
    return key;
  }

  // A member the class declares with no body of its own (an abstract def, a val, a var): a
  // bare call of its name in the class is that member, whatever else bears the name.
  void declare_member(std::string_view name, TSNode type) {
    if (name.empty() || in_body.empty() || !in_body.innermost() || scopes.empty() || scopes.innermost().name.empty()) {
      return;
    }
    out.field_types.push_back(FieldType{scope_key(), std::string(name), std::string(text(type))});
  }

  bool binds(std::string_view name) const {
    for (std::size_t i = bound.size(); i-- > 0;) {
      const std::vector<std::string>& names = bound.at(i);
      if (std::find(names.begin(), names.end(), name) != names.end()) return true;
    }
    return false;
  }

  // The names of every parameter in the lists of `node` that are of `list` kind.
  std::vector<std::string> parameter_names(TSNode node, ScKind list, ScKind item) const {
    std::vector<std::string> names;
    for_each_named_child(node, [&](TSNode child) {
      if (!g.is(child, list)) return false;
      for_each_named_child(child, [&](TSNode param) {
        if (g.is(param, item)) {
          const std::string_view name = text(g.field(param, ScField::Name));
          if (!name.empty()) names.emplace_back(name);
        }
        return false;
      });
      return false;
    });
    return names;
  }

  void visit_lambda(TSNode node) {
    std::vector<std::string> names;
    const TSNode params = g.field(node, ScField::Parameters);
    if (g.is(params, ScKind::Identifier)) {
      names.emplace_back(text(params));
    } else {
      for_each_named_child(params, [&](TSNode child) {
        if (g.is(child, ScKind::Identifier)) names.emplace_back(text(child));
        if (g.is(child, ScKind::Binding)) names.emplace_back(text(g.field(child, ScField::Name)));
        return false;
      });
    }
    bound.open(node, std::move(names));
    in_body.open(node, false);
  }

  void visit_value(TSNode node) {
    const TSNode pattern = g.field(node, ScField::Pattern);
    if (g.is(pattern, ScKind::Identifier) && !bound.empty()) bound.innermost().emplace_back(text(pattern));
    if (g.is(pattern, ScKind::Identifier)) declare_member(text(pattern), g.field(node, ScField::Type));
    if (g.is(pattern, ScKind::Identifier) && !in_body.empty() && !in_body.innermost()) bind_local(node, text(pattern));
  }

  // A local `val x: T = ...` or `val x = new T(...)`: x holds a T from here on in the callable
  // around it, so that `x.m()` is T's m. A type's arguments (`List[Int]`) are no part of its
  // name; a value of any other expression stays untyped.
  void bind_local(TSNode node, std::string_view name) {
    std::string type(trim_white_space(text(g.field(node, ScField::Type))));
    if (type.empty()) {
      const TSNode value = g.field(node, ScField::Value);
      if (!ts_node_is_null(value) && std::string_view(ts_node_type(value)) == "instance_expression") {
        type = argument_type(value);
      }
    }
    type = type.substr(0, type.find('['));
    if (name.empty() || type.empty() || type.find_first_of(" \t\r\n(=") != std::string::npos) return;
    out.type_bindings.push_back({std::string(name), std::move(type), ts_node_start_byte(node)});
  }

  // `package a.b` (the clauses before it included, as Scala chains them), as a "package" fact.
  void visit_package(TSNode node) {
    std::string name;
    for (const std::string_view word : split_words(text(g.field(node, ScField::Name)))) name += word;
    if (name.empty()) return;
    const std::string full = package.empty() ? name : package + "." + name;
    // A clause with a body (`package a { ... }`) names the package of that body only.
    if (ts_node_is_null(g.field(node, ScField::Body))) package = full;
    out.imports.push_back(import_at(node, "package", full));
  }

  std::string_view text(TSNode node) const { return node_text_or_empty(node, source); }

  void visit_class(TSNode node) {
    const TSNode clause = first_child_of_kind(g, node, ScKind::ExtendsClause);
    std::vector<std::string> bases =
        ts_node_is_null(clause) ? base_type_list(node, source) : extends_clause_types(text(clause));
    const std::string_view name = text(g.field(node, ScField::Name));
    const bool object = g.is(node, ScKind::ObjectDefinition);
    // Every class, object and trait states its bases, also one that declares no method of
    // its own: a method a subclass inherits through it is found along them. The class is
    // named by its path of scopes (`Eval::FlatMap` is no `FlatMap` of the top level), an
    // object by its path and a `$` (an object and its companion class are two types).
    if (!name.empty() && !bases.empty()) {
      BaseTypeList list;
      list.class_name = scope_key(name, object);
      list.bases = bases;
      list.line = ts_node_start_point(node).row + 1;
      out.class_bases.push_back(std::move(list));
    }
    scopes.open(node, ScalaScope{std::string(name), std::move(bases), object});
    bound.open(node, parameter_names(node, ScKind::ClassParameters, ScKind::ClassParameter));
    in_body.open(node, true);
    // A class's parameters are its fields.
    for (const std::string& field : bound.innermost()) declare_member(field, TSNode{});
  }

  void visit_function(TSNode node) {
    const std::string_view name = text(g.field(node, ScField::Name));
    if (name.empty()) return;
    std::vector<std::string_view> names;
    for (std::size_t i = 0; i < scopes.size(); ++i) {
      if (!scopes.at(i).name.empty()) names.push_back(scopes.at(i).name);
    }
    ExtractedCallable c;
    c.name = std::string(name);
    c.qualified_name = colon_qualified_name(names, name);
    c.signature = signature_text(node_text(node, source));
    c.attributes = collect_attributes(node, source, open_nodes);
    if (!scopes.empty()) {
      c.implemented_traits = scopes.innermost().bases;
      c.object_member = scopes.innermost().object ? 1 : 0;
    }
    set_node_span(c, node);
    out.callables.push_back(std::move(c));
    bound.open(node, parameter_names(node, ScKind::Parameters, ScKind::Parameter));
    in_body.open(node, false);
  }

  // A call of a name, of a method on an object (`r.run(x)`, `Reducible.g(x)`: the object is
  // the receiver, `this` none), with type arguments or not; any other called expression is
  // recorded as written.
  void visit_call(TSNode node) {
    TSNode fn = g.field(node, ScField::Function);
    if (g.is(fn, ScKind::GenericFunction)) fn = g.field(fn, ScField::Function);
    CallSite site;
    if (g.is(fn, ScKind::FieldExpression)) {
      const std::string_view name = text(g.field(fn, ScField::Field));
      const std::string_view receiver = trim_white_space(text(g.field(fn, ScField::Value)));
      if (name.empty() || receiver.empty()) return;
      site = call_site_at(node, std::string(name), receiver == "this" ? std::string() : std::string(receiver));
    } else if (g.is(fn, ScKind::Identifier)) {
      site = call_site_at(node, std::string(text(fn)));
      if (binds(site.callee)) site.bound_locally = 1;
    } else {
      const std::string_view callee = text(g.field(node, ScField::Function));
      if (callee.empty()) return;
      site = call_site_at(node, std::string(callee));
    }
    if (site.callee.empty()) return;
    const TSNode arguments = g.field(node, ScField::Arguments);
    if (g.is(arguments, ScKind::Arguments)) {
      site.arity = ts_node_named_child_count(arguments);
      std::vector<std::string> types;
      bool positional = true;
      for (std::uint32_t i = 0; i < ts_node_named_child_count(arguments); ++i) {
        const TSNode arg = ts_node_named_child(arguments, i);
        // `name = value` passes a named argument: the positional types stop there.
        if (std::string_view(ts_node_type(arg)) == "assignment_expression") {
          const std::string_view left = text(ts_node_named_child(arg, 0));
          if (!left.empty()) site.tags.emplace_back(left);
          positional = false;
          continue;
        }
        if (positional) types.push_back(argument_type(arg));
      }
      while (!types.empty() && types.back().empty()) types.pop_back();
      if (!types.empty()) site.argument_types = SparseList<std::string>(std::move(types));
    } else if (!ts_node_is_null(arguments)) {
      site.arity = 1;  // a block
    }
    out.calls.push_back(std::move(site));
  }

  // What an argument's syntax tells of its type, for the overload choice: a literal's, a
  // creation's (`new T(...)`), a cast's (`x.asInstanceOf[T]`), `this` (the class around); a
  // plain name for the receiver propagation to look up; empty when nothing is known.
  std::string argument_type(TSNode arg) const {
    const std::string_view kind = ts_node_type(arg);
    const std::string_view t = text(arg);
    if (kind == "integer_literal") return t.ends_with('L') || t.ends_with('l') ? "Long" : "Int";
    if (kind == "floating_point_literal") return t.ends_with('f') || t.ends_with('F') ? "Float" : "Double";
    if (kind == "boolean_literal") return "Boolean";
    if (kind == "character_literal") return "Char";
    if (kind == "string" || kind == "interpolated_string_expression") return "String";
    if (kind == "null_literal") return std::string(kNullArgument);
    if (kind == "instance_expression") {
      // `new T(...)`, `new T[A](...)`; an anonymous class (`new T { ... }`) is a subclass of T.
      std::string_view rest = trim_white_space(t.substr(std::min<std::size_t>(3, t.size())));
      const std::size_t end = rest.find_first_of("([{ \t\n");
      rest = rest.substr(0, end);
      const std::string_view simple = rest.substr(rest.rfind('.') == std::string_view::npos ? 0 : rest.rfind('.') + 1);
      return !simple.empty() && simple[0] >= 'A' && simple[0] <= 'Z' ? std::string(rest) : std::string{};
    }
    // `x.toString`, `x.toString()`: a String, whatever x is.
    if (kind == "field_expression" && text(g.field(arg, ScField::Field)) == "toString") return "String";
    if (kind == "call_expression") {
      const TSNode fn = g.field(arg, ScField::Function);
      if (g.is(fn, ScKind::FieldExpression) && text(g.field(fn, ScField::Field)) == "toString") return "String";
      // `ActorSelectionRoutee(sel)`: a case class's apply makes one of that class.
      const std::string_view callee = text(fn);
      if (g.is(fn, ScKind::Identifier) && !callee.empty() && callee[0] >= 'A' && callee[0] <= 'Z') return std::string(callee);
    }
    if (kind == "generic_function") {
      const TSNode fn = g.field(arg, ScField::Function);
      if (g.is(fn, ScKind::FieldExpression) && text(g.field(fn, ScField::Field)) == "asInstanceOf") {
        const std::string_view all = text(arg);
        const std::size_t open = all.rfind('[');
        if (open != std::string_view::npos && all.ends_with(']')) {
          return std::string(trim_white_space(all.substr(open + 1, all.size() - open - 2)));
        }
      }
      return {};
    }
    if (kind == "this" || kind == "identifier") {
      if (t == "this") {
        for (std::size_t i = scopes.size(); i-- > 0;) {
          if (!scopes.at(i).name.empty()) return scopes.at(i).object ? std::string{} : scopes.at(i).name;
        }
        return {};
      }
      if (t.empty()) return {};
      return std::string(kArgumentName) + std::string(t);
    }
    return {};
  }

  void visit_import(TSNode node) {
    std::string target = import_target(node_text(node, source));
    if (target.empty()) return;
    out.imports.push_back(import_at(node, "import", std::move(target)));
  }

  Descend enter(TSNode node) {
    open_nodes.enter(node);
    switch (g.kind(node)) {
      case ScKind::CallExpression: visit_call(node); break;
      case ScKind::ClassDefinition:
      case ScKind::ObjectDefinition:
      case ScKind::TraitDefinition: visit_class(node); break;
      case ScKind::FunctionDefinition: visit_function(node); break;
      case ScKind::ImportDeclaration: visit_import(node); break;
      case ScKind::LambdaExpression: visit_lambda(node); break;
      case ScKind::ValDefinition:
      case ScKind::VarDefinition: visit_value(node); break;
      case ScKind::FunctionDeclaration:
        declare_member(text(g.field(node, ScField::Name)), g.field(node, ScField::Type));
        break;
      case ScKind::ValDeclaration:
      case ScKind::VarDeclaration:
        declare_member(text(g.field(node, ScField::Name)), g.field(node, ScField::Type));
        break;
      case ScKind::PackageClause: visit_package(node); break;
      default: break;
    }
    return Descend::Children;
  }

  void leave(TSNode node) {
    if (bound.opened_by(node)) bound.close();
    if (in_body.opened_by(node)) in_body.close();
    if (scopes.opened_by(node)) scopes.close();
    open_nodes.leave();
  }
};

}  // namespace

std::vector<std::string> scala_grammar_gaps(const TSLanguage* language) {
  return ScalaGrammar(language, kScKinds, kScFields).gaps();
}

FileExtraction scala_extract(const ExtractContext&, FileId file, std::string_view path, const TSTree* tree,
                             std::string_view source) {
  return extract_by_walk("scala", file, path, tree, [&](FileExtraction& out) {
    return ScalaVisitor{scala_grammar().checked(), source, out, {}, {}, {}, {}, {}};
  });
}

}  // namespace qov
