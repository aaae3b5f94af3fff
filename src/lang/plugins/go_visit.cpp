// The Go tree walk: functions, methods (qualified by their receiver's type name alone),
// interface methods, function literals bound with ":=", call sites with their registrar
// captures and inline handlers, import specs, and the type bindings of upper-case `var`
// types and constructor-style calls.
#include <string>
#include <utility>

#include "core/unicode.hpp"
#include "lang/plugins/go_visitor.hpp"
#include "lang/plugins/node_text.hpp"
#include "lang/plugins/registrar.hpp"
#include "lang/plugins/registrar_index.hpp"
#include "lang/plugins/signature.hpp"
#include "lang/plugins/span_facts.hpp"

namespace qov {
namespace {

// The text of a node's field; empty when the node has no such field.
std::string_view field_text(const GoVisitor& v, TSNode node, GoField f) {
  const TSNode child = v.g.field(node, f);
  return ts_node_is_null(child) ? std::string_view{} : node_text(child, v.source);
}

std::string joined(std::string_view a, std::string_view b) {
  std::string out(a);
  out += '.';
  out += b;
  return out;
}

// A callable whose extent is `node`; the caller fills what differs by kind.
ExtractedCallable callable_at(TSNode node, std::string_view name, std::string qualified_name) {
  ExtractedCallable c = callable_spanning(node, std::string(name), std::move(qualified_name));
  return c;
}

// A function or method declaration; `owner` is the receiver's type name ("" for none).
void push_declaration(GoVisitor& v, TSNode node, std::string_view name, std::string_view owner,
                      ExtractedCallableKind kind) {
  ExtractedCallable c =
      callable_at(node, name, owner.empty() ? joined(v.package, name) : joined(joined(v.package, owner), name));
  c.signature = signature_text(node_text(node, v.source));
  c.test_role = go_test_role(name);
  c.vis = go_visibility(name);
  c.kind = kind;
  v.out->callables.push_back(std::move(c));
}

// The receiver's type name: a plain type or a pointer to one; empty for a generic or
// qualified type, and when the receiver holds no parameter.
std::string_view receiver_type(const GoVisitor& v, TSNode method) {
  const GoGrammar& g = v.g;
  const TSNode receiver = g.field(method, GoField::Receiver);
  TSNode parameter{};
  for_each_named_child(receiver, [&](TSNode child) {
    if (!g.is(child, GoKind::ParameterDeclaration)) return false;
    parameter = child;
    return true;
  });
  if (ts_node_is_null(parameter)) return {};
  const TSNode type = g.field(parameter, GoField::Type);
  switch (g.kind(type)) {
    case GoKind::TypeIdentifier: return node_text(type, v.source);
    case GoKind::PointerType: {
      std::string_view pointee;
      for_each_named_child(type, [&](TSNode child) {
        if (!g.is(child, GoKind::TypeIdentifier)) return false;
        pointee = node_text(child, v.source);
        return true;
      });
      return pointee;
    }
    default: return {};
  }
}

void visit_function(GoVisitor& v, TSNode node, bool method) {
  const std::string_view name = field_text(v, node, GoField::Name);
  if (name.empty()) return;
  if (method) {
    push_declaration(v, node, name, receiver_type(v, node), ExtractedCallableKind::InherentMethod);
  } else {
    push_declaration(v, node, name, "", ExtractedCallableKind::FreeFunction);
  }
}

// The methods of every interface type the declaration names.
void visit_type_declaration(GoVisitor& v, TSNode node) {
  const GoGrammar& g = v.g;
  for_each_child(node, [&](TSNode spec) {
    if (!g.is(spec, GoKind::TypeSpec)) return false;
    const TSNode type = g.field(spec, GoField::Type);
    if (!g.is(type, GoKind::InterfaceType)) return false;
    const std::string owner = joined(v.package, field_text(v, spec, GoField::Name));
    for_each_named_child(type, [&](TSNode method) {
      if (!g.is(method, GoKind::MethodElem)) return false;
      const std::string_view name = field_text(v, method, GoField::Name);
      if (name.empty()) return false;
      ExtractedCallable c = callable_at(method, name, joined(owner, name));
      c.signature = trim_white_space(node_text(method, v.source));
      c.vis = go_visibility(name);
      c.kind = ExtractedCallableKind::InherentMethod;
      v.out->callables.push_back(std::move(c));
      return false;
    });
    return false;
  });
}

void push_import(GoVisitor& v, TSNode spec) {
  const TSNode path = v.g.field(spec, GoField::Path);
  if (ts_node_is_null(path)) return;
  std::string_view target = node_text(path, v.source);
  while (!target.empty() && target.front() == '"') target.remove_prefix(1);
  while (!target.empty() && target.back() == '"') target.remove_suffix(1);
  v.out->imports.push_back({"import", std::string(target), std::string(field_text(v, spec, GoField::Name)),
                            node_start_line(spec), ts_node_start_byte(spec)});
}

void visit_imports(GoVisitor& v, TSNode node) {
  const GoGrammar& g = v.g;
  for_each_child(node, [&](TSNode child) {
    if (g.is(child, GoKind::ImportSpec)) {
      push_import(v, child);
    } else if (g.is(child, GoKind::ImportSpecList)) {
      for_each_child(child, [&](TSNode spec) {
        if (g.is(spec, GoKind::ImportSpec)) push_import(v, spec);
        return false;
      });
    }
    return false;
  });
}

// `var x T` and `var x *T` bind x to an upper-case T. The first entry that binds nothing ends
// the scan; a grouped declaration (its entries inside a list) binds nothing.
void visit_var_declaration(GoVisitor& v, TSNode node) {
  const GoGrammar& g = v.g;
  const std::uint32_t position = ts_node_start_byte(node);
  for_each_child(node, [&](TSNode spec) {
    if (!g.is(spec, GoKind::VarSpec)) return false;
    const std::string_view variable = field_text(v, spec, GoField::Name);
    std::string_view type = field_text(v, spec, GoField::Type);  // empty when no type is written
    while (!type.empty() && type.front() == '*') type.remove_prefix(1);
    if (variable.empty() || !starts_with_uppercase(type)) return true;
    v.out->type_bindings.push_back({std::string(variable), std::string(type), position});
    return false;
  });
}

// `name := func(...) {...}` is a callable; `x := NewT(...)` or `x := newT(...)` binds x to T.
void visit_short_var_declaration(GoVisitor& v, TSNode node) {
  const GoGrammar& g = v.g;
  const TSNode left = g.field(node, GoField::Left);
  TSNode value = g.field(node, GoField::Right);
  if (ts_node_is_null(left) || ts_node_is_null(value)) return;
  const std::string_view name = node_text(left, v.source);
  if (name.empty()) return;
  if (g.is(value, GoKind::ExpressionList)) {
    if (ts_node_child_count(value) == 0) return;
    value = ts_node_child(value, 0);
  }
  switch (g.kind(value)) {
    case GoKind::FuncLiteral: {
      ExtractedCallable c = callable_at(node, name, joined(v.package, name));
      c.signature = signature_text(node_text(node, v.source));
      c.vis = go_visibility(name);
      c.kind = ExtractedCallableKind::FreeFunction;
      v.out->callables.push_back(std::move(c));
      break;
    }
    case GoKind::CallExpression: {
      const TSNode function = g.field(value, GoField::Function);
      if (ts_node_is_null(function)) break;
      const std::string_view callee = node_text(function, v.source);
      if (callee.size() <= 3 || !(callee.starts_with("New") || callee.starts_with("new"))) break;
      const std::string_view type = callee.substr(3);
      if (starts_with_uppercase(type)) {
        v.out->type_bindings.push_back({std::string(name), std::string(type), ts_node_start_byte(node)});
      }
      break;
    }
    default: break;
  }
}

// The handlers written inline in a registrar's call: each one a synthetic callable and a value
// reference from the call to it, carrying the call's route.
void push_inline_handlers(GoVisitor& v, TSNode call, std::string_view callee_text) {
  const std::optional<std::string> route = inline_handler_route(call, v.source);
  if (!route) return;
  for (const TSNode handler : inline_handler_arguments(call)) {
    const std::string name = "handler_at_" + std::to_string(node_start_line(handler));
    ExtractedCallable c = callable_at(handler, name, joined(v.package, name));
    c.signature = signature_text(node_text(handler, v.source));
    c.attributes = {"synthetic"};
    c.vis = Visibility::Unknown;
    c.kind = ExtractedCallableKind::NamedClosure;
    v.out->callables.push_back(std::move(c));
    v.out->calls.push_back(
        make_reference(kValueRefMarker, name, callee_text, *route, node_start_line(handler), ts_node_start_byte(handler)));
  }
}

void visit_call(GoVisitor& v, TSNode node) {
  const GoGrammar& g = v.g;
  const TSNode function = g.field(node, GoField::Function);
  std::string_view name;
  std::string_view receiver;
  switch (g.kind(function)) {
    case GoKind::Identifier: name = node_text(function, v.source); break;
    case GoKind::SelectorExpression: {
      const TSNode field = g.field(function, GoField::Field);
      const TSNode operand = g.field(function, GoField::Operand);
      if (ts_node_is_null(field) || ts_node_is_null(operand)) return;
      name = node_text(field, v.source);
      receiver = node_text(operand, v.source);
      break;
    }
    default: return;  // a literal called in place, a parenthesized or indexed callee
  }
  if (name.empty()) return;
  v.out->calls.push_back(call_site_at(node, std::string(name), std::string(receiver)));
  // Only a registrar's call captures handlers, and most calls are no registrar's. The name is
  // an identifier, without dots or spaces: it is the last segment of the callee text.
  if (!v.registrars.contains(name)) return;
  const std::string callee_text = receiver.empty() ? std::string(name) : joined(receiver, name);
  for (CallSite& captured : capture_registrar_call(v.context, node, v.source, callee_text)) {
    v.out->calls.push_back(std::move(captured));
  }
  push_inline_handlers(v, node, callee_text);
}

}  // namespace

Descend GoVisitor::visit(TSNode node, GoKind kind) {
  switch (kind) {
    case GoKind::FunctionDeclaration: visit_function(*this, node, false); break;
    case GoKind::MethodDeclaration: visit_function(*this, node, true); break;
    case GoKind::TypeDeclaration: visit_type_declaration(*this, node); break;
    case GoKind::ImportDeclaration: visit_imports(*this, node); return Descend::Skip;
    case GoKind::VarDeclaration: visit_var_declaration(*this, node); break;
    case GoKind::ShortVarDeclaration: visit_short_var_declaration(*this, node); break;
    case GoKind::CallExpression: visit_call(*this, node); break;
    default: break;
  }
  return Descend::Children;
}

}  // namespace qov
