// The JavaScript and TypeScript tree walk: functions, methods, function-valued variables,
// functions assigned to object members, named function expressions, the inline handlers of
// registrar calls, and call sites with their registrar captures. Import facts live in
// javascript_imports.cpp.
#include <algorithm>
#include <string>
#include <vector>

#include "lang/plugins/attrs.hpp"
#include "lang/plugins/javascript_visitor.hpp"
#include "lang/plugins/node_text.hpp"
#include "lang/plugins/registrar.hpp"
#include "lang/plugins/registrar_index.hpp"
#include "lang/plugins/signature.hpp"

namespace qov {
namespace {

std::uint32_t line_of(TSNode node) { return ts_node_start_point(node).row + 1; }

// A callable spanning `node`, its signature cut from the node's text; the other fields keep
// their empty values (no visibility, no test role, not a definition with a body).
ExtractedCallable js_callable(const JsVisitor& v, std::string name, TSNode node, ExtractedCallableKind kind) {
  ExtractedCallable c;
  c.qualified_name = v.qualified_name(name);
  c.name = std::move(name);
  c.signature = signature_text(v.text(node));
  const auto [start, end] = node_line_span(node);
  c.start_line = start;
  c.end_line = end;
  c.start_byte = ts_node_start_byte(node);
  c.end_byte = ts_node_end_byte(node);
  c.kind = kind;
  return c;
}

void visit_function_declaration(JsVisitor& v, TSNode node) {
  std::string name(v.text(v.g.field(node, JsField::Name)));
  if (name.empty()) return;
  ExtractedCallable c = js_callable(v, std::move(name), node, ExtractedCallableKind::FreeFunction);
  c.attributes = collect_attributes(node, v.source, v.open_nodes);
  v.out->callables.push_back(std::move(c));
}

// A getter or setter is a property (a static one too); the constructor goes by its name.
ExtractedCallableKind method_kind(const JsGrammar& g, TSNode method, std::string_view name) {
  if (name == "constructor") return ExtractedCallableKind::Constructor;
  bool accessor = false;
  bool is_static = false;
  for_each_child(method, [&](TSNode child) {
    const JsKind kind = g.kind(child);
    accessor = accessor || kind == JsKind::Get || kind == JsKind::Set;
    is_static = is_static || kind == JsKind::Static;
    return false;
  });
  if (accessor) return ExtractedCallableKind::Property;
  if (is_static) return ExtractedCallableKind::StaticMethod;
  return ExtractedCallableKind::InherentMethod;
}

void visit_method(JsVisitor& v, TSNode node) {
  std::string name(v.text(v.g.field(node, JsField::Name)));
  if (name.empty()) return;
  const ExtractedCallableKind kind = method_kind(v.g, node, name);
  ExtractedCallable c = js_callable(v, std::move(name), node, kind);
  c.attributes = collect_attributes(node, v.source, v.open_nodes);
  c.implemented_traits = v.innermost_bases();
  v.out->callables.push_back(std::move(c));
}

// Every class node opens a frame, so that its base types reach its methods; only a named
// one adds to qualified names. The class itself is no callable.
void visit_class(JsVisitor& v, TSNode node) {
  std::vector<std::string> bases = base_type_list(node, v.source);
  v.scopes.open(node, JsClassFrame{std::string(v.text(v.g.field(node, JsField::Name))), std::move(bases)});
}

bool is_function_value(JsKind kind) {
  return kind == JsKind::ArrowFunction || kind == JsKind::GeneratorFunction || kind == JsKind::FunctionExpression;
}

// `const f = () => 1`: one callable per declarator whose name is a plain identifier and
// whose value is a function (destructuring patterns give none).
void visit_declaration_functions(JsVisitor& v, TSNode declaration) {
  const JsGrammar& g = v.g;
  for_each_child(declaration, [&](TSNode declarator) {
    if (!g.is(declarator, JsKind::VariableDeclarator)) return false;
    const TSNode name = g.field(declarator, JsField::Name);
    if (!g.is(name, JsKind::Identifier) || !is_function_value(g.kind(g.field(declarator, JsField::Value)))) return false;
    std::string text(v.text(name));
    if (!text.empty()) {
      v.out->callables.push_back(js_callable(v, std::move(text), declarator, ExtractedCallableKind::FreeFunction));
    }
    return false;
  });
}

// ---- Names the code around a site binds ----

bool is_function_node(JsKind kind) {
  switch (kind) {
    case JsKind::FunctionDeclaration:
    case JsKind::GeneratorFunctionDeclaration:
    case JsKind::FunctionExpression:
    case JsKind::GeneratorFunction:
    case JsKind::ArrowFunction:
    case JsKind::MethodDefinition: return true;
    default: return false;
  }
}

// The names a binding pattern binds: those of `a`, `{a, b: c}`, `[a, ...b]` and `a = 1`,
// never one of a default value or of a pair's key.
void bound_names(const JsVisitor& v, TSNode pattern, std::vector<std::string_view>& out) {
  const JsGrammar& g = v.g;
  std::vector<TSNode> open{pattern};
  while (!open.empty()) {
    const TSNode node = open.back();
    open.pop_back();
    const JsKind kind = g.kind(node);
    if (kind == JsKind::Identifier || kind == JsKind::ShorthandPropertyIdentifierPattern) {
      out.push_back(v.text(node));
      continue;
    }
    // `a = b` and TypeScript's `a: T = b` keep their default under "right" and "value"; a
    // pair pattern keeps its binding under "value".
    const TSNode right = g.field(node, JsField::Right);
    const TSNode value = kind == JsKind::PairPattern ? TSNode{} : g.field(node, JsField::Value);
    const TSNode key = g.field(node, JsField::Key);
    for_each_child(node, [&](TSNode child) {
      if (!ts_node_is_named(child) || ts_node_eq(child, right) || ts_node_eq(child, key)) return false;
      if (value.id != nullptr && ts_node_eq(child, value)) return false;
      open.push_back(child);
      return false;
    });
  }
}

bool is_require_call(const JsVisitor& v, TSNode node) {
  return v.g.is(node, JsKind::CallExpression) && v.text(v.g.field(node, JsField::Function)) == "require";
}

// The names a block declares: variables bound to a value are values; functions, classes and
// variables bound to a function (callables of their own) or a `require` (an import) are not.
void block_names(const JsVisitor& v, TSNode block, JsBindingScope& scope) {
  const JsGrammar& g = v.g;
  for_each_child(block, [&](TSNode child) {
    switch (g.kind(child)) {
      case JsKind::FunctionDeclaration:
      case JsKind::GeneratorFunctionDeclaration:
      case JsKind::ClassDeclaration: scope.callables.push_back(v.text(g.field(child, JsField::Name))); break;
      case JsKind::LexicalDeclaration:
      case JsKind::VariableDeclaration:
        for_each_child(child, [&](TSNode declarator) {
          if (!g.is(declarator, JsKind::VariableDeclarator)) return false;
          const TSNode name = g.field(declarator, JsField::Name);
          const TSNode value = g.field(declarator, JsField::Value);
          if (is_function_value(g.kind(value)) || is_require_call(v, value)) {
            if (g.is(name, JsKind::Identifier)) scope.callables.push_back(v.text(name));
          } else {
            bound_names(v, name, scope.values);
          }
          return false;
        });
        break;
      default: break;
    }
    return false;
  });
}

void read_binding_scope(const JsVisitor& v, JsBindingScope& scope) {
  const JsGrammar& g = v.g;
  scope.known = true;
  switch (g.kind(scope.node)) {
    case JsKind::StatementBlock: block_names(v, scope.node, scope); return;
    case JsKind::CatchClause: {
      const TSNode parameter = g.field(scope.node, JsField::Parameter);
      if (!ts_node_is_null(parameter)) bound_names(v, parameter, scope.values);
      return;
    }
    case JsKind::ForInStatement: {
      const TSNode left = g.field(scope.node, JsField::Left);
      if (g.is(left, JsKind::Identifier) || g.is(left, JsKind::ObjectPattern)) bound_names(v, left, scope.values);
      return;
    }
    default: break;
  }
  // A function: its parameters, one alone or a list; a function expression's own name is
  // the function itself.
  for (const JsField field : {JsField::Parameters, JsField::Parameter}) {
    const TSNode parameters = g.field(scope.node, field);
    if (!ts_node_is_null(parameters)) bound_names(v, parameters, scope.values);
  }
  if (g.is(scope.node, JsKind::FunctionExpression) || g.is(scope.node, JsKind::GeneratorFunction)) {
    const TSNode name = g.field(scope.node, JsField::Name);
    if (!ts_node_is_null(name)) scope.callables.push_back(v.text(name));
  }
}

bool is_assigned_function(JsKind kind) { return kind == JsKind::FunctionExpression || kind == JsKind::ArrowFunction; }

// `obj.member = function () {}`: one callable spanning the assignment, named by the member.
// In a chain `a.b = c.d = () => 1` the inner assignment comes first; each link is checked on
// its own, so a link whose right-hand side is a further chain two deep gives none.
void js_assignment_callable(JsVisitor& v, TSNode assignment) {
  const JsGrammar& g = v.g;
  // The chain, outermost first, followed without recursion (a long chain costs no stack).
  std::vector<TSNode> chain{assignment};
  for (;;) {
    const TSNode last = chain.back();
    const TSNode left = g.field(last, JsField::Left);
    const TSNode right = g.field(last, JsField::Right);
    if (ts_node_is_null(left) || !g.is(right, JsKind::AssignmentExpression)) break;
    chain.push_back(right);
  }
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    const TSNode left = g.field(*it, JsField::Left);
    TSNode function = g.field(*it, JsField::Right);
    if (ts_node_is_null(left) || ts_node_is_null(function)) continue;
    if (g.is(function, JsKind::AssignmentExpression)) function = g.field(function, JsField::Right);
    if (!is_assigned_function(g.kind(function)) || !g.is(left, JsKind::MemberExpression)) continue;
    std::string name(v.text(g.field(left, JsField::Property)));
    if (name.empty()) continue;
    v.out->callables.push_back(js_callable(v, std::move(name), *it, ExtractedCallableKind::FreeFunction));
  }
}

void visit_expression_statement(JsVisitor& v, TSNode statement) {
  const TSNode first = ts_node_child(statement, 0);
  if (v.g.is(first, JsKind::AssignmentExpression)) {
    js_assignment_callable(v, first);
    js_commonjs_exports(v, first);
  }
  js_statement_require(v, statement);
}

// `{ key: function name() {} }`, `return function name() {}`, `f(function name() {})`:
// every direct child of `node` that is a function expression with a name. Each is also a
// value reference from where it stands: the function is handed on there (stored, returned,
// passed), so the code around it uses it, at top level as much as inside a function. The
// reference sits at `node`, outside the function's own span, so it never counts as the
// function referring to itself.
void named_function_children(JsVisitor& v, TSNode node) {
  for_each_child(node, [&](TSNode child) {
    if (!v.g.is(child, JsKind::FunctionExpression)) return false;
    std::string name(v.text(v.g.field(child, JsField::Name)));
    if (name.empty()) return false;
    v.out->callables.push_back(js_callable(v, name, child, ExtractedCallableKind::FreeFunction));
    v.out->calls.push_back(make_reference(kValueRefMarker, std::move(name), {}, {}, line_of(node), ts_node_start_byte(node)));
    return false;
  });
}

// `{ key: handler }` and `{ handler }`: a name stored as an object's value is handed on with
// the object, so the code around it uses it. A value reference at the pair (or the shorthand
// name), as for a named function expression there.
void object_value_name(JsVisitor& v, TSNode node) {
  const TSNode value = v.g.is(node, JsKind::Pair) ? v.g.field(node, JsField::Value) : node;
  if (!v.g.is(value, JsKind::Identifier) && !v.g.is(value, JsKind::ShorthandPropertyIdentifier)) return;
  std::string name(v.text(value));
  if (name.empty() || name == "undefined") return;
  const bool local = v.binds_locally(name);
  CallSite& ref = v.out->calls.emplace_back(
      make_reference(kValueRefMarker, std::move(name), {}, {}, line_of(node), ts_node_start_byte(node)));
  ref.bound_locally = local ? 1 : 0;
}

// The inline functions handed to a registrar call (`app.get('/x', (req, res) => ...)`): each
// becomes a synthesized callable named by its line, and a value reference to it carries the
// registrar and the route.
void inline_handlers(JsVisitor& v, TSNode call, TSNode callee) {
  const std::string_view callee_text = v.text(callee);
  if (!name_set_contains(v.context, callee_last_segment(callee_text))) return;
  const std::optional<std::string> route = inline_handler_route(call, v.source);
  if (!route) return;
  for (const TSNode handler : inline_handler_arguments(call)) {
    std::string name = "handler_at_" + std::to_string(line_of(handler));
    ExtractedCallable c = js_callable(v, name, handler, ExtractedCallableKind::NamedClosure);
    c.attributes = {"synthetic"};
    v.out->callables.push_back(std::move(c));
    v.out->calls.push_back(make_reference(kValueRefMarker, std::move(name), callee_text, *route, line_of(handler),
                                          ts_node_start_byte(handler)));
  }
}

// The receiver of a member call: the object's text, but for an object cast to a type,
// `(teardown as Subscription)._addParent(this)`, the type it is cast to, which is what the
// call is resolved by.
std::string call_receiver(const JsVisitor& v, TSNode object) {
  if (!ts_node_is_null(object) && std::string_view(ts_node_type(object)) == "parenthesized_expression" &&
      ts_node_named_child_count(object) == 1) {
    const TSNode inner = ts_node_named_child(object, 0);
    const std::string_view kind = ts_node_type(inner);
    if ((kind == "as_expression" || kind == "satisfies_expression") && ts_node_named_child_count(inner) == 2) {
      const std::string_view type = v.text(ts_node_named_child(inner, 1));
      if (!type.empty() && type.find_first_of("|&{[(\n") == std::string_view::npos) return std::string(type);
    }
  }
  return std::string(v.text(object));
}

// A call or `new`: a call site when the callee is a plain name or a member access, with the
// registrar capture's references after it; then the named functions among the arguments
// and the inline handlers of a registrar.
void visit_call(JsVisitor& v, TSNode call) {
  const JsGrammar& g = v.g;
  TSNode callee = g.field(call, JsField::Function);
  if (ts_node_is_null(callee)) callee = g.field(call, JsField::Constructor);
  if (!ts_node_is_null(callee)) {
    std::string name;
    std::string receiver;
    switch (g.kind(callee)) {
      case JsKind::Identifier: name = v.text(callee); break;
      case JsKind::MemberExpression:
        receiver = call_receiver(v, g.field(callee, JsField::Object));
        name = v.text(g.field(callee, JsField::Property));
        break;
      default: break;  // (f)(), a[0](), f()(), super(), import('x'): no call site
    }
    if (!name.empty()) {
      const std::string registrar = receiver.empty() ? name : receiver + "." + name;
      CallSite site;
      site.bound_locally = receiver.empty() && v.binds_locally(name) ? 1 : 0;
      site.callee = std::move(name);
      site.receiver = std::move(receiver);
      site.line = line_of(call);
      site.byte = ts_node_start_byte(call);
      v.out->calls.push_back(std::move(site));
      for (CallSite& ref : capture_registrar_call(v.context, call, v.source, registrar)) {
        v.out->calls.push_back(std::move(ref));
      }
    }
  }
  const TSNode arguments = g.field(call, JsField::Arguments);
  if (!ts_node_is_null(arguments)) named_function_children(v, arguments);
  if (!ts_node_is_null(callee)) inline_handlers(v, call, callee);
}

}  // namespace

Descend JsVisitor::enter(TSNode node) {
  open_nodes.enter(node);
  const JsKind kind = g.kind(node);
  if (is_function_node(kind) || kind == JsKind::StatementBlock || kind == JsKind::CatchClause ||
      kind == JsKind::ForInStatement) {
    JsBindingScope& scope = bindings.emplace_back();
    scope.node = node;
    scope.function = is_function_node(kind);
  }
  switch (kind) {
    case JsKind::FunctionDeclaration:
    case JsKind::GeneratorFunctionDeclaration: visit_function_declaration(*this, node); break;
    case JsKind::MethodDefinition: visit_method(*this, node); break;
    case JsKind::Class:
      // The keyword `class` shares the kind's name; only the class expression opens a scope.
      if (ts_node_is_named(node)) visit_class(*this, node);
      break;
    case JsKind::ClassDeclaration: visit_class(*this, node); break;
    case JsKind::LexicalDeclaration:
    case JsKind::VariableDeclaration:
      visit_declaration_functions(*this, node);
      js_declaration_requires(*this, node);
      break;
    case JsKind::ExpressionStatement: visit_expression_statement(*this, node); break;
    case JsKind::CallExpression:
    case JsKind::NewExpression: visit_call(*this, node); break;
    case JsKind::Pair:
      named_function_children(*this, node);
      object_value_name(*this, node);
      break;
    case JsKind::ShorthandPropertyIdentifier: object_value_name(*this, node); break;
    case JsKind::ReturnStatement: named_function_children(*this, node); break;
    case JsKind::ImportStatement:
      js_imports(*this, node);
      return Descend::Skip;  // nothing an import statement holds yields facts
    case JsKind::ExportStatement:
      if (!ts_node_is_null(g.field(node, JsField::Source))) js_imports(*this, node);
      js_export_statement(*this, node);
      break;
    default: break;
  }
  return Descend::Children;
}

void JsVisitor::leave(TSNode node) {
  if (scopes.opened_by(node)) scopes.close();
  if (!bindings.empty() && ts_node_eq(bindings.back().node, node)) bindings.pop_back();
  open_nodes.leave();
}

bool JsVisitor::binds_locally(std::string_view name) {
  // The innermost scope that binds the name decides; a value bound outside every function
  // (in a top-level block) is the file's own.
  bool value = false;
  for (auto it = bindings.rbegin(); it != bindings.rend(); ++it) {
    if (!value) {
      if (!it->known) read_binding_scope(*this, *it);
      if (std::find(it->callables.begin(), it->callables.end(), name) != it->callables.end()) return false;
      value = std::find(it->values.begin(), it->values.end(), name) != it->values.end();
    }
    if (value && it->function) return true;
  }
  return false;
}

std::string JsVisitor::qualified_name(std::string_view name) const {
  std::vector<std::string_view> named;
  named.reserve(scopes.size());
  for (std::size_t i = 0; i < scopes.size(); ++i) {
    if (!scopes.at(i).name.empty()) named.push_back(scopes.at(i).name);
  }
  return dotted_qualified_name(std::span<const std::string_view>(named), name);
}

std::string_view JsVisitor::text(TSNode node) const {
  return ts_node_is_null(node) ? std::string_view() : node_text(node, source);
}

std::vector<std::string> JsVisitor::innermost_bases() const {
  return scopes.empty() ? std::vector<std::string>{} : scopes.innermost().bases;
}

}  // namespace qov
