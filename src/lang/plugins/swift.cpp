// The Swift plugin: functions and initializers become callables qualified by their enclosing
// type declarations (classes, structures, enumerations, actors, extensions and protocols
// alike), calls on plain names and member accesses become call sites, and import
// declarations become imports. Types themselves yield no callable; no visibility or
// attributes are recorded. A method carries the types its type's declaration (or the
// extension it sits in) names after the colon as its bases.
#include <algorithm>
#include <string>
#include <vector>

#include "core/error.hpp"
#include "lang/grammar_table.hpp"
#include "lang/plugins/extractors.hpp"
#include "lang/plugins/node_text.hpp"
#include "lang/plugins/signature.hpp"
#include "lang/plugins/span_facts.hpp"
#include "lang/plugins/walk_extract.hpp"
#include "lang/tree_walk.hpp"

extern "C" const TSLanguage* tree_sitter_swift(void);

namespace qov {
namespace {

// One open type declaration: its name and the types its declaration names after the colon.
struct SwiftScope {
  std::string name;
  std::vector<std::string> bases;
};

enum class SwKind : std::uint8_t {
  Other,
  CallExpression,
  ClassDeclaration,
  ProtocolDeclaration,
  FunctionDeclaration,
  InitDeclaration,
  ImportDeclaration,
  SimpleIdentifier,
  NavigationExpression,
  NavigationSuffix,
  Modifiers,
  Identifier,
  PropertyDeclaration,
  Pattern,
  TypeAnnotation,
  UserType,
  OptionalType,
  TypeIdentifier,
  CallSuffix,
  ValueArguments,
  SelfExpression,
  ValueArgument,
  ValueArgumentLabel,
  LambdaLiteral,
  LineStringLiteral,
  MultiLineStringLiteral,
  PrefixExpression,
  AsExpression,
  TryExpression,
  AwaitExpression,
  IntegerLiteral,
  RealLiteral,
  BooleanLiteral,
  InheritanceSpecifier,
};

enum class SwField : std::uint8_t {
  Name, Target, Value, BoundIdentifier, Wrapped, Suffix, Type, Expr, Operation, InheritsFrom
};

using SwiftGrammar = GrammarTable<SwKind, SwField>;

constexpr GrammarName<SwKind> kSwKinds[] = {
    {SwKind::CallExpression, "call_expression"},
    {SwKind::ClassDeclaration, "class_declaration"},
    {SwKind::ProtocolDeclaration, "protocol_declaration"},
    {SwKind::FunctionDeclaration, "function_declaration"},
    {SwKind::InitDeclaration, "init_declaration"},
    {SwKind::ImportDeclaration, "import_declaration"},
    {SwKind::SimpleIdentifier, "simple_identifier"},
    {SwKind::NavigationExpression, "navigation_expression"},
    {SwKind::NavigationSuffix, "navigation_suffix"},
    {SwKind::Modifiers, "modifiers"},
    {SwKind::Identifier, "identifier"},
    {SwKind::PropertyDeclaration, "property_declaration"},
    {SwKind::Pattern, "pattern"},
    {SwKind::TypeAnnotation, "type_annotation"},
    {SwKind::UserType, "user_type"},
    {SwKind::OptionalType, "optional_type"},
    {SwKind::TypeIdentifier, "type_identifier"},
    {SwKind::CallSuffix, "call_suffix"},
    {SwKind::ValueArguments, "value_arguments"},
    {SwKind::SelfExpression, "self_expression"},
    {SwKind::ValueArgument, "value_argument"},
    {SwKind::ValueArgumentLabel, "value_argument_label"},
    {SwKind::LambdaLiteral, "lambda_literal"},
    {SwKind::LineStringLiteral, "line_string_literal"},
    {SwKind::MultiLineStringLiteral, "multi_line_string_literal"},
    {SwKind::PrefixExpression, "prefix_expression"},
    {SwKind::AsExpression, "as_expression"},
    {SwKind::TryExpression, "try_expression"},
    {SwKind::AwaitExpression, "await_expression"},
    {SwKind::IntegerLiteral, "integer_literal"},
    {SwKind::RealLiteral, "real_literal"},
    {SwKind::BooleanLiteral, "boolean_literal"},
    {SwKind::InheritanceSpecifier, "inheritance_specifier"},
};
static_assert(names_in_order<SwKind>(kSwKinds, 1));

constexpr GrammarName<SwField> kSwFields[] = {
    {SwField::Name, "name"},   {SwField::Target, "target"}, {SwField::Value, "value"},
    {SwField::BoundIdentifier, "bound_identifier"}, {SwField::Wrapped, "wrapped"}, {SwField::Suffix, "suffix"},
    {SwField::Type, "type"}, {SwField::Expr, "expr"}, {SwField::Operation, "operation"},
    {SwField::InheritsFrom, "inherits_from"},
};
static_assert(names_in_order<SwField>(kSwFields, 0));

const SwiftGrammar& swift_grammar() {
  static const SwiftGrammar grammar(tree_sitter_swift(), kSwKinds, kSwFields);
  return grammar;
}

struct SwiftVisitor {
  const SwiftGrammar& g;
  std::string_view source;
  FileExtraction& out;
  // Names of the enclosing type declarations, outermost first, each with the node that
  // opened it.
  ScopeStack<SwiftScope> scope;

  std::string_view text(TSNode node) const { return node_text_or_empty(node, source); }

  std::string qualified(std::string_view name) const {
    std::vector<std::string_view> names;
    for (std::size_t i = 0; i < scope.size(); ++i) names.push_back(scope.at(i).name);
    return dotted_qualified_name(names, name);
  }

  void push_callable(TSNode decl, std::string_view name, ExtractedCallableKind kind) {
    ExtractedCallable c;
    c.name = std::string(name);
    c.qualified_name = qualified(name);
    c.signature = signature_text(node_text(decl, source));
    if (!scope.empty()) c.implemented_traits = scope.innermost().bases;
    set_node_span(c, decl);
    c.kind = kind;
    out.callables.push_back(std::move(c));
  }

  // A type declaration, an extension or a protocol opens a scope that carries the types it
  // names after its colon (`class Camera: MapComponentBase, Delegate`): the bases of the
  // methods declared in it, which tell which types a bare call in them can reach.
  void visit_type(TSNode node) {
    const std::string_view name = text(g.field(node, SwField::Name));
    if (name.empty()) return;
    SwiftScope frame{std::string(name), {}};
    for_each_child(node, [&](TSNode child) {
      if (!g.is(child, SwKind::InheritanceSpecifier)) return false;
      const std::string_view base = text(g.field(child, SwField::InheritsFrom));
      if (!base.empty()) frame.bases.emplace_back(base);
      return false;
    });
    // Also where no method of the type's own is declared with them (`class VectorLayer: Layer`
    // with its methods in extensions, a protocol that refines another).
    if (!frame.bases.empty()) out.class_bases.push_back({qualified(name), frame.bases, node_start_line(node)});
    scope.open(node, std::move(frame));
  }

  void visit_function(TSNode node) {
    const std::string_view name = text(g.field(node, SwField::Name));
    if (name.empty()) return;
    // `static` anywhere in the modifiers text (a substring test); `class func` is not static.
    bool is_static = false;
    for_each_child(node, [&](TSNode child) {
      if (!g.is(child, SwKind::Modifiers) || text(child).find("static") == std::string_view::npos) return false;
      is_static = true;
      return true;
    });
    const ExtractedCallableKind kind = is_static        ? ExtractedCallableKind::StaticMethod
                                       : scope.empty() ? ExtractedCallableKind::FreeFunction
                                                       : ExtractedCallableKind::InherentMethod;
    push_callable(node, name, kind);
  }

  // The class a declared type names: `T`, `T?`, `Module.T` (its last part); none for a
  // collection, a function type or a tuple.
  std::string_view named_type(TSNode type) const {
    while (g.is(type, SwKind::OptionalType)) type = g.field(type, SwField::Wrapped);
    if (!g.is(type, SwKind::UserType)) return {};
    TSNode last{};
    for_each_child(type, [&](TSNode child) {
      if (g.is(child, SwKind::TypeIdentifier)) last = child;
      return false;
    });
    return ts_node_is_null(last) ? std::string_view{} : text(last);
  }

  // `let promise: Promise`, `var track: Track?`, `let callback = Callback(js)`: the variable or
  // property holds an object of that class (a property in every method of the file, as the
  // type hints read a file's bindings).
  void visit_property(TSNode node) {
    const TSNode pattern = g.field(node, SwField::Name);
    const std::string_view name = text(g.field(pattern, SwField::BoundIdentifier));
    if (name.empty()) return;
    std::string_view type;
    if (const TSNode annotation = first_child_of_kind(g, node, SwKind::TypeAnnotation); !ts_node_is_null(annotation)) {
      type = named_type(g.field(annotation, SwField::Name));
    } else if (const TSNode value = g.field(node, SwField::Value); g.is(value, SwKind::CallExpression)) {
      const TSNode head = ts_node_child_count(value) == 0 ? TSNode{} : ts_node_child(value, 0);
      if (g.is(head, SwKind::SimpleIdentifier)) type = text(head);
    } else if (g.is(value, SwKind::AsExpression)) {
      type = named_type(g.field(value, SwField::Type));  // `let p = x as? Promise`
    }
    if (type.empty() || !starts_with_uppercase(type)) return;
    out.type_bindings.push_back({std::string(name), std::string(type), ts_node_start_byte(node)});
  }

  // A subscript (`url[i...]`) is a call_expression whose arguments open with a bracket.
  bool is_subscript(TSNode call) const {
    const TSNode suffix = first_child_of_kind(g, call, SwKind::CallSuffix);
    const TSNode arguments = first_child_of_kind(g, suffix, SwKind::ValueArguments);
    return !ts_node_is_null(arguments) && text(arguments).starts_with('[');
  }

  // What an argument's expression says of its type, for the overload choice
  // (resolve/overloads.hpp): the type a literal, `T(...)`, `x as T` or a standard member
  // (`error.localizedDescription`) gives; a plain variable (also passed `&x`) by its name for
  // the receiver propagation to look up; empty when the expression tells nothing.
  std::string argument_type(TSNode value) const {
    if (g.is(value, SwKind::PrefixExpression) && text(g.field(value, SwField::Operation)) == "&") {
      value = g.field(value, SwField::Target);
    }
    switch (g.kind(value)) {
      case SwKind::SimpleIdentifier: return std::string(kArgumentName) + std::string(text(value));
      case SwKind::LineStringLiteral:
      case SwKind::MultiLineStringLiteral: return "String";
      case SwKind::IntegerLiteral: return "Int";
      case SwKind::RealLiteral: return "Double";
      case SwKind::BooleanLiteral: return "Bool";
      case SwKind::AsExpression: return std::string(named_type(g.field(value, SwField::Type)));
      case SwKind::CallExpression: {
        const TSNode head = ts_node_child_count(value) == 0 ? TSNode{} : ts_node_child(value, 0);
        const std::string_view type = g.is(head, SwKind::SimpleIdentifier) ? text(head) : std::string_view{};
        return starts_with_uppercase(type) ? std::string(type) : std::string{};
      }
      case SwKind::NavigationExpression: {
        // A member the standard library gives every value of its kind one type:
        // `error.localizedDescription` is a String whatever `error` is.
        const TSNode suffix = first_child_of_kind(g, value, SwKind::NavigationSuffix);
        const std::string_view member = text(first_child_of_kind(g, suffix, SwKind::SimpleIdentifier));
        if (member == "localizedDescription" || member == "description" || member == "debugDescription") {
          return "String";
        }
        if (member == "isEmpty") return "Bool";
        return {};
      }
      default: return {};
    }
  }

  // The type a call's result is given to: `let c: Feature = try parse(json)` wants a Feature.
  std::string_view expected_result(TSNode call) const {
    TSNode value = call;
    TSNode parent = ts_node_parent(value);
    while (g.is(parent, SwKind::TryExpression) || g.is(parent, SwKind::AwaitExpression)) {
      value = parent;
      parent = ts_node_parent(parent);
    }
    if (!g.is(parent, SwKind::PropertyDeclaration) || !ts_node_eq(g.field(parent, SwField::Value), value)) return {};
    const TSNode annotation = first_child_of_kind(g, parent, SwKind::TypeAnnotation);
    return ts_node_is_null(annotation) ? std::string_view{} : named_type(g.field(annotation, SwField::Name));
  }

  // The call's argument labels as `(a:_:)`: "_" for an argument without one, "{" for a
  // trailing closure, a '"' after the label of a string literal; `->T` after the list when
  // the result is given to a declared T. They are part of the called function's name and
  // pick among overloads (resolve/argument_labels). `types` gets each argument's type as far
  // as its expression tells (`argument_type`), in the same order, a trailing closure's empty.
  std::string argument_labels(TSNode call, std::vector<std::string>& types) const {
    const TSNode suffix = first_child_of_kind(g, call, SwKind::CallSuffix);
    std::string labels = "(";
    for_each_child(suffix, [&](TSNode part) {
      if (g.is(part, SwKind::ValueArguments)) {
        for_each_child(part, [&](TSNode argument) {
          if (!g.is(argument, SwKind::ValueArgument)) return false;
          const std::string_view label = text(first_child_of_kind(g, argument, SwKind::ValueArgumentLabel));
          labels += label.empty() ? std::string_view("_") : label;
          const TSNode value = g.field(argument, SwField::Value);
          if (g.is(value, SwKind::LineStringLiteral) || g.is(value, SwKind::MultiLineStringLiteral)) labels += '"';
          labels += ':';
          types.push_back(argument_type(value));
          return false;
        });
      } else if (g.is(part, SwKind::LambdaLiteral)) {
        labels += "{:";
        types.emplace_back();
      }
      return false;
    });
    labels += ')';
    if (const std::string_view result = expected_result(call); !result.empty()) {
      labels += "->";
      labels += result;
    }
    return labels;
  }

  void visit_call(TSNode node) {
    if (ts_node_child_count(node) == 0 || is_subscript(node)) return;
    const TSNode head = ts_node_child(node, 0);
    std::string callee;
    std::string_view receiver;
    switch (g.kind(head)) {
      case SwKind::SimpleIdentifier: callee = text(head); break;
      case SwKind::NavigationExpression: {
        const TSNode target = g.field(head, SwField::Target);
        receiver = text(target);
        // `self.promise.reject()` is a call on the property promise.
        if (g.is(target, SwKind::NavigationExpression) && g.is(g.field(target, SwField::Target), SwKind::SelfExpression)) {
          receiver = text(g.field(g.field(target, SwField::Suffix), SwField::Suffix));
        }
        const TSNode suffix = first_child_of_kind(g, head, SwKind::NavigationSuffix);
        const TSNode id = first_child_of_kind(g, suffix, SwKind::SimpleIdentifier);
        if (ts_node_is_null(id)) return;
        callee = node_text_owned(id, source);
        break;
      }
      default: return;
    }
    if (callee.empty()) return;
    CallSite site = call_site_at(node, std::move(callee), std::string(receiver));
    std::vector<std::string> types;
    site.string_hint = argument_labels(node, types);
    if (std::any_of(types.begin(), types.end(), [](const std::string& t) { return !t.empty(); })) {
      site.argument_types = SparseList<std::string>(std::move(types));
    }
    out.calls.push_back(std::move(site));
  }

  void visit_import(TSNode node) {
    const std::string_view target = text(first_child_of_kind(g, node, SwKind::Identifier));
    if (target.empty()) return;
    out.imports.push_back(import_at(node, "import", std::string(target)));
  }

  Descend enter(TSNode node) {
    switch (g.kind(node)) {
      case SwKind::CallExpression: visit_call(node); break;
      case SwKind::ClassDeclaration:
      case SwKind::ProtocolDeclaration: visit_type(node); break;
      case SwKind::FunctionDeclaration: visit_function(node); break;
      case SwKind::InitDeclaration: push_callable(node, "init", ExtractedCallableKind::Constructor); break;
      case SwKind::PropertyDeclaration: visit_property(node); break;
      case SwKind::ImportDeclaration: visit_import(node); return Descend::Skip;
      default: break;
    }
    return Descend::Children;
  }

  void leave(TSNode node) {
    if (scope.opened_by(node)) scope.close();
  }
};

}  // namespace

std::vector<std::string> swift_grammar_gaps(const TSLanguage* language) {
  return SwiftGrammar(language, kSwKinds, kSwFields).gaps();
}

FileExtraction swift_extract(const ExtractContext&, FileId file, std::string_view path, const TSTree* tree,
                             std::string_view source) {
  return extract_by_walk("swift", file, path, tree, [&](FileExtraction& out) {
    return SwiftVisitor{swift_grammar().checked(), source, out, {}};
  });
}

}  // namespace qov
