// The Go tree walk: functions, methods (qualified by their receiver's type name alone),
// interface methods, function literals bound with ":=", call sites with their registrar
// captures and inline handlers, import specs, and the type bindings of upper-case `var`
// types and constructor-style calls.
#include <string>
#include <utility>

#include "core/go_names.hpp"
#include "core/unicode.hpp"
#include "lang/plugins/go_visitor.hpp"
#include "lang/plugins/node_text.hpp"
#include "lang/plugins/registrar.hpp"
#include "lang/plugins/registrar_index.hpp"
#include "lang/plugins/signature.hpp"
#include "lang/plugins/span_facts.hpp"

namespace qov {
namespace {

void push_value_references(GoVisitor& v, TSNode list, std::string_view consumer);
bool is_ascii_word_byte(char c);
std::string_view literal_type(const GoVisitor& v, TSNode value);
std::string container_binding(std::string_view type);
bool read_callee(const GoVisitor& v, TSNode function, std::string_view& name, std::string_view& receiver);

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

// The receiver's type name: a plain type, a generic one (its name without the type
// parameters: a method of Stack[T] is Stack's) or a pointer to either; empty for a qualified
// type, and when the receiver holds no parameter.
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
  TSNode type = g.field(parameter, GoField::Type);
  if (g.is(type, GoKind::PointerType)) {
    TSNode pointee{};
    for_each_named_child(type, [&](TSNode child) {
      if (!g.is(child, GoKind::TypeIdentifier) && !g.is(child, GoKind::GenericType)) return false;
      pointee = child;
      return true;
    });
    type = pointee;
  }
  if (g.is(type, GoKind::GenericType)) type = g.field(type, GoField::Type);
  return g.is(type, GoKind::TypeIdentifier) ? node_text(type, v.source) : std::string_view{};
}

std::string_view named_type(const GoVisitor& v, TSNode type);
std::string marked(std::string_view marker, std::string_view text);

// The names a parameter list declares (`a, b T`, `xs ...T`), each with its declaration.
template <class Fn>
void for_each_parameter_name(const GoVisitor& v, TSNode list, Fn&& fn) {
  const GoGrammar& g = v.g;
  for_each_named_child(list, [&](TSNode parameter) {
    if (!g.is(parameter, GoKind::ParameterDeclaration) && !g.is(parameter, GoKind::VariadicParameterDeclaration)) {
      return false;
    }
    const TSNode type = g.field(parameter, GoField::Type);
    for_each_named_child(parameter, [&](TSNode name) {
      if (!ts_node_is_null(type) && ts_node_start_byte(name) >= ts_node_start_byte(type)) return true;
      if (g.is(name, GoKind::Identifier)) fn(node_text(name, v.source), parameter);
      return false;
    });
    return false;
  });
}

// A function's or a method's receiver and parameters: the first local names of its body.
void open_function_scope(GoVisitor& v, TSNode node) {
  v.open_function(node);
  for (const GoField list : {GoField::Receiver, GoField::Parameters}) {
    const TSNode parameters = v.g.field(node, list);
    if (ts_node_is_null(parameters)) continue;
    for_each_parameter_name(v, parameters, [&](std::string_view name, TSNode) {
      v.declare_local(name, false, ts_node_start_byte(node));
    });
  }
}

void visit_function(GoVisitor& v, TSNode node, bool method) {
  open_function_scope(v, node);
  const std::string_view name = field_text(v, node, GoField::Name);
  if (name.empty()) return;
  if (method) {
    push_declaration(v, node, name, receiver_type(v, node), ExtractedCallableKind::InherentMethod);
  } else {
    push_declaration(v, node, name, "", ExtractedCallableKind::FreeFunction);
  }
}

// A struct's fields. The embedded ones, whose methods the struct's values have as their own,
// are recorded as the struct's bases; the named ones of a named type as field types. Both by
// the type's name (`*T`, `T[A]`, `pkg.T`); functions name none; a slice, array, map or
// channel is recorded by its text behind the container marker.
void push_struct_fields(GoVisitor& v, TSNode spec, TSNode struct_type) {
  const GoGrammar& g = v.g;
  const std::string_view owner = field_text(v, spec, GoField::Name);
  BaseTypeList list;
  for_each_named_child(struct_type, [&](TSNode fields) {
    if (!g.is(fields, GoKind::FieldDeclarationList)) return false;
    for_each_named_child(fields, [&](TSNode field) {
      if (!g.is(field, GoKind::FieldDeclaration)) return false;
      const TSNode type_node = g.field(field, GoField::Type);
      std::string_view type = ts_node_is_null(type_node) ? std::string_view{} : node_text(type_node, v.source);
      if (is_go_container_type(type)) {
        // A slice, array, map or channel of a named field: its elements are typed.
        const std::string container = container_binding(type);
        for_each_named_child(field, [&](TSNode name) {
          if (ts_node_start_byte(name) >= ts_node_start_byte(type_node)) return true;
          v.out->field_types.push_back({std::string(owner), std::string(node_text(name, v.source)), container});
          return false;
        });
        return false;
      }
      while (!type.empty() && type.front() == '*') type.remove_prefix(1);
      type = type.substr(0, type.find('['));
      if (type.empty() || type.find_first_of("(){} \t\n") != std::string_view::npos || is_go_predeclared_type(type)) {
        return false;
      }
      if (ts_node_is_null(g.field(field, GoField::Name))) {
        list.bases.emplace_back(type);
        return false;
      }
      // Every name the declaration gives (`a, b T`).
      for_each_named_child(field, [&](TSNode name) {
        if (ts_node_start_byte(name) >= ts_node_start_byte(type_node)) return true;
        v.out->field_types.push_back({std::string(owner), std::string(node_text(name, v.source)), std::string(type)});
        return false;
      });
      return false;
    });
    return true;
  });
  if (list.bases.empty()) return;
  list.class_name = std::string(owner);
  list.line = node_start_line(spec);
  v.out->class_bases.push_back(std::move(list));
}

// The methods and the embedded interfaces of every interface type the declaration names; the
// embedded fields of every struct type.
void visit_type_declaration(GoVisitor& v, TSNode node) {
  const GoGrammar& g = v.g;
  for_each_child(node, [&](TSNode spec) {
    if (!g.is(spec, GoKind::TypeSpec)) return false;
    const TSNode type = g.field(spec, GoField::Type);
    if (g.is(type, GoKind::StructType)) {
      push_struct_fields(v, spec, type);
      return false;
    }
    if (!g.is(type, GoKind::InterfaceType)) return false;
    const std::string owner = joined(v.package, field_text(v, spec, GoField::Name));
    BaseTypeList embedded;
    for_each_named_child(type, [&](TSNode method) {
      if (g.is(method, GoKind::TypeElem)) {
        // An embedded interface (`Object`, `io.Reader`), whose methods are this one's; a union
        // or an approximation (`~int | T`) names no single one.
        if (ts_node_named_child_count(method) != 1) return false;
        const TSNode named = ts_node_named_child(method, 0);
        if (g.is(named, GoKind::TypeIdentifier) || g.is(named, GoKind::QualifiedType)) {
          embedded.bases.emplace_back(node_text(named, v.source));
        }
        return false;
      }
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
    if (!embedded.bases.empty()) {
      embedded.class_name = std::string(field_text(v, spec, GoField::Name));
      embedded.line = node_start_line(spec);
      v.out->class_bases.push_back(std::move(embedded));
    }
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

std::string marked(std::string_view marker, std::string_view text) {
  std::string out(marker);
  out += text;
  return out;
}

// A slice, array, map or channel type's binding (`[]*T`); white space between its words is
// kept, line breaks are not.
std::string container_binding(std::string_view type) {
  std::string out(kGoContainerMarker);
  for (const char c : type) out += c == '\n' || c == '\r' || c == '\t' ? ' ' : c;
  return out;
}

// The named type a type node stands for: T, *T, **T, T[A] or pkg.T by its text (without the
// pointers and the type arguments); empty for any other type and a predeclared one.
std::string_view named_type(const GoVisitor& v, TSNode type) {
  const GoGrammar& g = v.g;
  while (!ts_node_is_null(type) && g.is(type, GoKind::PointerType)) {
    TSNode pointee{};
    for_each_named_child(type, [&](TSNode child) {
      pointee = child;
      return true;
    });
    type = pointee;
  }
  if (ts_node_is_null(type)) return {};
  if (g.is(type, GoKind::GenericType)) type = g.field(type, GoField::Type);
  if (!g.is(type, GoKind::TypeIdentifier) && !g.is(type, GoKind::QualifiedType)) return {};
  const std::string_view text = node_text(type, v.source);
  return is_go_predeclared_type(text) ? std::string_view{} : text;
}

// `var x T`, `var x *T`, `var x T[A]` and `var x pkg.T` bind x to the named type (not a
// predeclared one); `var xs []*T` to the container type; `var x = T{...}` and
// `var x = &T{...}` to the literal's type. Every name of a spec (`var a, b T`) and every spec
// of a group is bound.
void visit_var_declaration(GoVisitor& v, TSNode node) {
  const GoGrammar& g = v.g;
  const std::uint32_t position = ts_node_start_byte(node);
  const auto bind_spec = [&](TSNode spec) {
    for_each_named_child(spec, [&](TSNode name) {
      if (!g.is(name, GoKind::Identifier)) return true;
      v.declare_local(node_text(name, v.source), false, position);
      return false;
    });
    const TSNode type_node = g.field(spec, GoField::Type);
    std::string type;
    if (!ts_node_is_null(type_node)) {
      const std::string_view written = node_text(type_node, v.source);
      type = is_go_container_type(written) ? container_binding(written) : std::string(named_type(v, type_node));
    } else if (const TSNode values = g.field(spec, GoField::Value); !ts_node_is_null(values)) {
      if (ts_node_named_child_count(values) == 1) type = std::string(literal_type(v, ts_node_named_child(values, 0)));
    }
    if (type.empty()) return;
    for_each_named_child(spec, [&](TSNode name) {
      if (!g.is(name, GoKind::Identifier)) return true;  // the names come first
      v.out->type_bindings.push_back({std::string(node_text(name, v.source)), type, position});
      return false;
    });
  };
  for_each_named_child(node, [&](TSNode child) {
    if (g.is(child, GoKind::VarSpec)) {
      bind_spec(child);
    } else if (g.is(child, GoKind::VarSpecList)) {
      for_each_named_child(child, [&](TSNode spec) {
        if (g.is(spec, GoKind::VarSpec)) bind_spec(spec);
        return false;
      });
    }
    return false;
  });
}

// The named type of a composite literal, `T{...}`, `&T{...}`, `T[A]{...}` or `pkg.T{...}`
// (by its text); empty for any other value.
std::string_view literal_type(const GoVisitor& v, TSNode value) {
  const GoGrammar& g = v.g;
  if (g.is(value, GoKind::UnaryExpression)) {
    const TSNode operand = g.field(value, GoField::Operand);
    if (node_text(value, v.source).starts_with('&')) value = operand;
  }
  if (!g.is(value, GoKind::CompositeLiteral)) return {};
  TSNode type = g.field(value, GoField::Type);
  if (g.is(type, GoKind::GenericType)) type = g.field(type, GoField::Type);
  if (!g.is(type, GoKind::TypeIdentifier) && !g.is(type, GoKind::QualifiedType)) return {};
  return node_text(type, v.source);
}

// Whether a text is one plain Go name.
bool is_go_name(std::string_view text) {
  if (text.empty() || text == "_") return false;
  for (const char c : text) {
    if (!is_ascii_word_byte(c) && static_cast<unsigned char>(c) < 0x80) return false;
  }
  return !(text.front() >= '0' && text.front() <= '9');
}

// The longest expression text an alias binding keeps.
constexpr std::size_t kMaxAliasText = 200;

// Whether a text is a chain of names, selectors and index expressions on one line
// (`c.fd`, `s.items[i].next`, `c.trans[c.IndexOf(p)]`: an index may be any expression but a
// literal); no call, literal or operator outside an index.
bool is_go_chain(std::string_view text) {
  if (text.empty() || text.front() == '.' || text.front() == '[') return false;
  std::int32_t depth = 0;
  for (const char c : text) {
    if (c == '[') ++depth;
    if (c == ']' && --depth < 0) return false;
    if (depth == 0 && !is_ascii_word_byte(c) && c != '.' && c != '[' && c != ']' && static_cast<unsigned char>(c) < 0x80) {
      return false;
    }
    if (depth > 0 && (c == '\n' || c == '{' || c == '"' || c == '`' || c == '\'')) return false;
  }
  return depth == 0;
}

// The container type `make([]*T, n)` or `make(map[K]V)` makes; empty for any other call.
std::string_view made_container(const GoVisitor& v, TSNode call, std::string_view callee) {
  if (callee != "make") return {};
  const TSNode arguments = v.g.field(call, GoField::Arguments);
  if (ts_node_is_null(arguments) || ts_node_named_child_count(arguments) == 0) return {};
  const std::string_view type = node_text(ts_node_named_child(arguments, 0), v.source);
  return is_go_container_type(type) ? type : std::string_view{};
}

// The named type `new(T)`, `new(pkg.T)` or `make(T)` (T a named slice, map or channel type)
// gives a value of; empty for any other call.
std::string_view allocated_type(const GoVisitor& v, TSNode call, std::string_view callee) {
  if (callee != "new" && callee != "make") return {};
  const TSNode arguments = v.g.field(call, GoField::Arguments);
  if (ts_node_is_null(arguments) || ts_node_named_child_count(arguments) == 0) return {};
  std::string_view type = node_text(ts_node_named_child(arguments, 0), v.source);
  const std::size_t dot = type.find('.');
  if (!is_go_name(type.substr(0, dot)) || (dot != std::string_view::npos && !is_go_name(type.substr(dot + 1)))) return {};
  return is_go_predeclared_type(type) ? std::string_view{} : type;
}

// Where a variable declared by the node the walk stands in (the last of its path), starting
// at `start`, goes out of scope (its block's or statement's end), the name is the outer one
// again; nothing for the function body's own.
void push_scope_end(GoVisitor& v, const std::string& variable, std::uint32_t start) {
  for (std::size_t i = v.path.size() - 1; i-- > 0;) {
    const TSNode p = v.path[i].node;
    switch (v.path[i].kind) {
      case GoKind::FunctionDeclaration:
      case GoKind::MethodDeclaration:
      case GoKind::FuncLiteral:
      case GoKind::SourceFile: return;
      case GoKind::Block: {
        const GoKind above = i > 0 ? v.path[i - 1].kind : GoKind::Other;
        if (above == GoKind::FunctionDeclaration || above == GoKind::MethodDeclaration || above == GoKind::FuncLiteral) {
          return;
        }
        [[fallthrough]];
      }
      case GoKind::IfStatement:
      case GoKind::ForStatement:
      case GoKind::ExpressionSwitchStatement:
      case GoKind::TypeSwitchStatement:
      case GoKind::SelectStatement:
      case GoKind::ExpressionCase:
      case GoKind::TypeCase:
      case GoKind::DefaultCase:
      case GoKind::CommunicationCase:
        v.out->type_bindings.push_back({variable, marked(kGoScopeEndMarker, std::to_string(start)), ts_node_end_byte(p)});
        return;
      default: break;
    }
  }
}

// `name := func(...) {...}` is a callable; `x := NewT(...)`, `x := newT(...)`, `x := T{...}`
// and `x := &T{...}` bind x to T.
void bind_short_var(GoVisitor& v, TSNode node, TSNode left, TSNode value);

// The names a `:=` or a range clause declares, as locals of the function around it; `left`
// is the node's left side.
void declare_left_names(GoVisitor& v, TSNode node, TSNode left, bool closure) {
  if (ts_node_is_null(left)) return;
  const auto declare = [&](TSNode name) {
    if (v.g.is(name, GoKind::Identifier)) v.declare_local(node_text(name, v.source), closure, ts_node_start_byte(node));
  };
  if (!v.g.is(left, GoKind::ExpressionList)) return declare(left);
  for_each_named_child(left, [&](TSNode name) {
    declare(name);
    return false;
  });
}

void visit_short_var_declaration(GoVisitor& v, TSNode node) {
  const TSNode left = v.g.field(node, GoField::Left);
  const TSNode right = v.g.field(node, GoField::Right);
  TSNode value = right;
  if (v.g.is(value, GoKind::ExpressionList) && ts_node_named_child_count(value) == 1) value = ts_node_named_child(value, 0);
  declare_left_names(v, node, left, v.g.is(value, GoKind::FuncLiteral));
  const std::size_t before = v.out->type_bindings.size();
  bind_short_var(v, node, left, right);
  const std::size_t after = v.out->type_bindings.size();
  for (std::size_t i = before; i < after; ++i) {
    // The variable holds from the end of its declaration: `url, err := url.Parse(s)` calls
    // the package, and `s := s.next()` the outer s.
    v.out->type_bindings[i].position = ts_node_end_byte(node);
    const std::string variable = v.out->type_bindings[i].variable;
    push_scope_end(v, variable, ts_node_start_byte(node));
  }
}

void bind_short_var(GoVisitor& v, TSNode node, TSNode left, TSNode value) {
  const GoGrammar& g = v.g;
  if (ts_node_is_null(left) || ts_node_is_null(value)) return;
  const std::string_view name = node_text(left, v.source);
  if (name.empty()) return;
  if (g.is(value, GoKind::ExpressionList)) {
    if (v.value_references) push_value_references(v, value, "");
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
      if (const std::string_view made = made_container(v, value, callee); !made.empty()) {
        v.out->type_bindings.push_back({std::string(name), container_binding(made), ts_node_start_byte(node)});
        break;
      }
      if (const std::string_view made = allocated_type(v, value, callee); !made.empty()) {
        v.out->type_bindings.push_back({std::string(name), std::string(made), ts_node_start_byte(node)});
        break;
      }
      // Any call: the variable (the first of the left side) holds the callee's first result,
      // the callee named with its receiver (`x, err := r.open()` gives "r.open").
      std::string_view called;
      std::string_view receiver;
      const std::string_view first = trim_white_space(name.substr(0, name.find(',')));
      if (first.empty() || first == "_" || !read_callee(v, function, called, receiver) || called.empty()) break;
      std::string type(kGoResultMarker);
      if (!receiver.empty() && is_go_chain(receiver)) {
        type += receiver;
        type += '.';
      }
      type += called;
      v.out->type_bindings.push_back({std::string(first), std::move(type), ts_node_start_byte(node)});
      break;
    }
    case GoKind::Identifier:
    case GoKind::SelectorExpression:
    case GoKind::IndexExpression: {
      // `x := y`, `x := s.field`, `x := xs[i]`: x has the type the expression has there.
      const std::string_view first = trim_white_space(name.substr(0, name.find(',')));
      const std::string_view expression = node_text(value, v.source);
      if (!is_go_name(first) || expression.size() > kMaxAliasText || !is_go_chain(expression)) break;
      v.out->type_bindings.push_back({std::string(first), marked(kGoAliasMarker, expression), ts_node_start_byte(node)});
      break;
    }
    case GoKind::UnaryExpression:
    case GoKind::CompositeLiteral: {
      if (g.is(value, GoKind::CompositeLiteral)) {
        const std::string_view made = field_text(v, value, GoField::Type);
        if (is_go_container_type(made)) {
          v.out->type_bindings.push_back({std::string(name), container_binding(made), ts_node_start_byte(node)});
          break;
        }
      }
      const std::string_view type = literal_type(v, value);
      if (!type.empty()) v.out->type_bindings.push_back({std::string(name), std::string(type), ts_node_start_byte(node)});
      break;
    }
    case GoKind::TypeAssertionExpression: {
      // `t := x.(*T)`, `t, ok := x.(T)`: the first variable holds a T.
      const std::string_view first = trim_white_space(name.substr(0, name.find(',')));
      const std::string_view type = named_type(v, g.field(value, GoField::Type));
      if (first.empty() || first == "_" || type.empty()) break;
      v.out->type_bindings.push_back({std::string(first), std::string(type), ts_node_start_byte(node)});
      break;
    }
    default: break;
  }
}


// `switch t := x.(type)`: in a clause of one named type t holds that type; in a clause of
// several types or the default one it has x's type (when x is a plain name; else none
// known); past the statement the name is the outer one again.
void visit_type_switch(GoVisitor& v, TSNode node) {
  const GoGrammar& g = v.g;
  const TSNode alias = g.field(node, GoField::Alias);
  if (ts_node_is_null(alias)) return;
  const std::string variable(trim_white_space(node_text(alias, v.source)));
  if (!is_go_name(variable)) return;
  v.declare_local(node_text(alias, v.source), false, ts_node_start_byte(node));
  const std::string_view operand = field_text(v, node, GoField::Value);
  // `switch t := t.(type)`: the outer t's type is the one before the statement.
  const std::string operand_type =
      operand == variable ? marked(kGoScopeEndMarker, std::to_string(ts_node_start_byte(node)))
                          : marked(kGoAliasMarker, is_go_name(operand) ? operand : std::string_view{});
  for_each_child(node, [&](TSNode clause) {
    std::string type = operand_type;
    if (g.is(clause, GoKind::TypeCase)) {
      // The types stand before the clause's ':'.
      std::size_t types = 0;
      TSNode only{};
      for_each_child(clause, [&](TSNode child) {
        if (!ts_node_is_named(child)) return node_text(child, v.source) == ":";
        ++types;
        only = child;
        return false;
      });
      const std::string_view named = types == 1 ? named_type(v, only) : std::string_view{};
      if (!named.empty()) type = std::string(named);
    } else if (!g.is(clause, GoKind::DefaultCase)) {
      return false;
    }
    v.out->type_bindings.push_back({variable, std::move(type), ts_node_start_byte(clause)});
    return false;
  });
  v.out->type_bindings.push_back(
      {variable, marked(kGoScopeEndMarker, std::to_string(ts_node_start_byte(node))), ts_node_end_byte(node)});
}

// `for k, v := range xs`: v holds an element of xs, k a key of a map or an element of a
// channel, while the loop runs; past it the names are the outer ones again. Only a container
// named by a plain name or a field chain is read.
void visit_range(GoVisitor& v, TSNode node) {
  const GoGrammar& g = v.g;
  const TSNode left = g.field(node, GoField::Left);
  const TSNode right = g.field(node, GoField::Right);
  if (ts_node_is_null(left) || ts_node_is_null(right)) return;
  const std::string_view between =
      v.source.substr(ts_node_end_byte(left), ts_node_start_byte(right) - ts_node_end_byte(left));
  if (between.find(":=") == std::string_view::npos) return;
  declare_left_names(v, node, left, false);
  const std::string_view container = node_text(right, v.source);
  if (!g.is(right, GoKind::Identifier) && !g.is(right, GoKind::SelectorExpression)) return;
  // The clause's parent: the walk's path ends at the clause.
  const TSNode loop = v.path.size() >= 2 ? v.path[v.path.size() - 2].node : TSNode{};
  std::size_t at = 0;
  for_each_named_child(left, [&](TSNode name) {
    const std::string variable(node_text(name, v.source));
    if (is_go_name(variable)) {
      v.out->type_bindings.push_back(
          {variable, marked(at == 0 ? kGoKeyMarker : kGoElementMarker, container), ts_node_start_byte(node)});
      if (!ts_node_is_null(loop)) {
        v.out->type_bindings.push_back(
            {variable, marked(kGoScopeEndMarker, std::to_string(ts_node_start_byte(node))), ts_node_end_byte(loop)});
      }
    }
    return ++at == 2;
  });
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

// Whether an index reads as a type argument rather than a subscript: a predeclared type, an
// upper-case name or a package's upper-case name (Map[int], Map[Item], Map[pkg.Item]).
bool reads_as_type_argument(const GoVisitor& v, TSNode index) {
  const GoGrammar& g = v.g;
  if (g.is(index, GoKind::SelectorExpression)) {
    return starts_with_uppercase(field_text(v, index, GoField::Field));
  }
  if (!g.is(index, GoKind::Identifier)) return false;
  const std::string_view name = node_text(index, v.source);
  return starts_with_uppercase(name) || is_go_predeclared_type(name);
}

// A name read through a qualifier (x.M, pkg.T): both parts must be there.
bool read_qualified(const GoVisitor& v, TSNode qualifier, TSNode last, std::string_view& name,
                    std::string_view& receiver) {
  if (ts_node_is_null(qualifier) || ts_node_is_null(last)) return false;
  name = node_text(last, v.source);
  receiver = node_text(qualifier, v.source);
  return true;
}

// The called name and its receiver: a plain name, a selector (the whole chain before the
// last dot as receiver), or either instantiated with type arguments (Map[int](xs),
// pkg.Map[K, V](m)). False for anything else: a literal called in place, a parenthesized
// callee, an element of a slice or map.
bool read_callee(const GoVisitor& v, TSNode function, std::string_view& name, std::string_view& receiver) {
  const GoGrammar& g = v.g;
  switch (g.kind(function)) {
    case GoKind::Identifier:
    case GoKind::TypeIdentifier: name = node_text(function, v.source); return true;
    case GoKind::SelectorExpression:
      return read_qualified(v, g.field(function, GoField::Operand), g.field(function, GoField::Field), name, receiver);
    case GoKind::QualifiedType:
      return read_qualified(v, g.field(function, GoField::Package), g.field(function, GoField::Name), name, receiver);
    case GoKind::IndexExpression: {
      const TSNode operand = g.field(function, GoField::Operand);
      if (!reads_as_type_argument(v, g.field(function, GoField::Index))) return false;
      if (!g.is(operand, GoKind::Identifier) && !g.is(operand, GoKind::SelectorExpression)) return false;
      return read_callee(v, operand, name, receiver);
    }
    case GoKind::TypeInstantiationExpression:
    case GoKind::GenericType: {
      const TSNode type = g.field(function, GoField::Type);
      if (!g.is(type, GoKind::TypeIdentifier) && !g.is(type, GoKind::QualifiedType) && !g.is(type, GoKind::Identifier)) {
        return false;
      }
      return read_callee(v, type, name, receiver);
    }
    default: return false;
  }
}

// A name or selector standing as a value (a function handed on rather than called): the
// reference record that keeps what it names alive in a dead-code run. Other expressions,
// the predeclared values and the blank name name no function.
void push_value_reference(GoVisitor& v, TSNode value, std::string_view consumer) {
  const GoGrammar& g = v.g;
  std::string_view name;
  if (g.is(value, GoKind::Identifier)) {
    name = node_text(value, v.source);
    if (name == "_" || name == "nil" || name == "true" || name == "false" || name == "iota") return;
  } else if (g.is(value, GoKind::SelectorExpression)) {
    name = field_text(v, value, GoField::Field);
  }
  if (name.empty()) return;
  // A method value (`r.run`) or a package's function (`pkg.F`): the text before the dot
  // rides along for the type hints to type, so that the reference names the method of the
  // receiver's type, not every callable of the name.
  std::string_view operand;
  if (g.is(value, GoKind::SelectorExpression)) {
    operand = field_text(v, value, GoField::Operand);
    if (operand.size() > kMaxAliasText || !is_go_chain(operand)) operand = {};
  }
  CallSite& site = v.out->calls.emplace_back(make_reference(kValueRefMarker, std::string(name), consumer, operand,
                                                            node_start_line(value), ts_node_start_byte(value)));
  if (g.is(value, GoKind::Identifier) && v.holds_local_value(name, ts_node_start_byte(value))) site.bound_locally = 1;
}

// The values of a list (an expression list, an argument list): each named child.
void push_value_references(GoVisitor& v, TSNode list, std::string_view consumer) {
  for_each_named_child(list, [&](TSNode value) {
    push_value_reference(v, value, consumer);
    return false;
  });
}

// The element of a composite literal: its one expression.
void push_element_reference(GoVisitor& v, TSNode element) {
  if (!v.g.is(element, GoKind::LiteralElement)) return;
  for_each_named_child(element, [&](TSNode value) {
    push_value_reference(v, value, "");
    return true;
  });
}

bool is_ascii_word_byte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// The names a text/template action in a string literal reads: every `.Name` between "{{" and
// "}}" (`.Parent.Name` reads both). The template package finds them by reflection.
void visit_template_text(GoVisitor& v, TSNode literal) {
  const std::string_view text = node_text(literal, v.source);
  std::uint32_t line = node_start_line(literal);
  std::size_t counted = 0;  // text[0, counted) has its line breaks in `line`
  for (std::size_t open = text.find("{{"); open != std::string_view::npos; open = text.find("{{", open)) {
    const std::size_t close = text.find("}}", open + 2);
    const std::size_t end = close == std::string_view::npos ? text.size() : close;
    for (std::size_t i = open + 2; i + 1 < end; ++i) {
      if (text[i] != '.' || !is_ascii_word_byte(text[i + 1]) || (text[i + 1] >= '0' && text[i + 1] <= '9')) continue;
      std::size_t j = i + 1;
      while (j < end && is_ascii_word_byte(text[j])) ++j;
      for (; counted < i; ++counted) line += text[counted] == '\n' ? 1 : 0;
      v.template_uses.push_back({std::string(text.substr(i + 1, j - i - 1)), "template", line,
                                 ts_node_start_byte(literal) + static_cast<std::uint32_t>(i + 1)});
      i = j - 1;
    }
    if (close == std::string_view::npos) break;
    open = close + 2;
  }
}

// The value positions of a dead-code run: composite literal elements (a keyed element's
// value, never its key), var initialisers, the right side of assignments and returns; and
// the string literals, for their template actions.
void visit_values(GoVisitor& v, TSNode node, GoKind kind) {
  const GoGrammar& g = v.g;
  switch (kind) {
    case GoKind::LiteralValue:
      for_each_named_child(node, [&](TSNode element) {
        push_element_reference(v, element);
        return false;
      });
      break;
    case GoKind::KeyedElement: push_element_reference(v, g.field(node, GoField::Value)); break;
    case GoKind::InterpretedStringLiteral:
    case GoKind::RawStringLiteral: visit_template_text(v, node); break;
    case GoKind::VarSpec: push_value_references(v, g.field(node, GoField::Value), ""); break;
    case GoKind::AssignmentStatement: push_value_references(v, g.field(node, GoField::Right), ""); break;
    case GoKind::ReturnStatement:
      for_each_named_child(node, [&](TSNode list) {
        if (g.is(list, GoKind::ExpressionList)) push_value_references(v, list, "");
        return false;
      });
      break;
    default: break;
  }
}

// One call: its call site, then what a registrar's call registers, or in a dead-code run the
// names its arguments hand on. `function` is what is called; `arguments` the field of the
// argument list or of the one operand of a conversion, looked up only when read (most calls
// are no registrar's, and only a dead-code run reads the arguments of the others).
void push_call(GoVisitor& v, TSNode node, TSNode function, GoField arguments_field) {
  std::string_view name;
  std::string_view receiver;
  if (!read_callee(v, function, name, receiver) || name.empty()) return;
  CallSite& site = v.out->calls.emplace_back(call_site_at(node, std::string(name), std::string(receiver)));
  if (v.g.is(function, GoKind::Identifier) && v.holds_local_value(name, ts_node_start_byte(node))) site.bound_locally = 1;
  // Only a registrar's call captures handlers, and most calls are no registrar's. The name is
  // an identifier, without dots or spaces: it is the last segment of the callee text.
  const bool registrar = v.registrars.contains(name);
  if (!registrar && !v.value_references) return;
  const std::string callee_text = receiver.empty() ? std::string(name) : joined(receiver, name);
  if (!registrar) {
    const TSNode arguments = v.g.field(node, arguments_field);
    if (v.g.is(arguments, GoKind::ArgumentList)) {
      push_value_references(v, arguments, callee_text);
    } else {
      push_value_reference(v, arguments, callee_text);
    }
    return;
  }
  for (CallSite& captured : capture_registrar_call(v.context, node, v.source, callee_text)) {
    v.out->calls.push_back(std::move(captured));
  }
  push_inline_handlers(v, node, callee_text);
}

void visit_call(GoVisitor& v, TSNode node) {
  push_call(v, node, v.g.field(node, GoField::Function), GoField::Arguments);
}

// `Map[int](xs)` reads as a conversion to the generic type Map[int]: a call of Map. A
// conversion to any other type calls nothing.
void visit_conversion(GoVisitor& v, TSNode node) {
  const TSNode type = v.g.field(node, GoField::Type);
  if (!v.g.is(type, GoKind::GenericType)) return;
  push_call(v, node, type, GoField::Operand);
}

}  // namespace

void GoVisitor::visit_func_literal(TSNode node) {
  open_function_scope(*this, node);
  // A literal handed to a call (`each(func(r *Render) { r.Set() })`) is no callable of its
  // own: its parameters' types are bindings of the function around it, up to its end.
  const TSNode parameters = g.field(node, GoField::Parameters);
  if (ts_node_is_null(parameters)) return;
  const std::uint32_t start = ts_node_start_byte(node);
  for_each_parameter_name(*this, parameters, [&](std::string_view name, TSNode parameter) {
    if (g.is(parameter, GoKind::VariadicParameterDeclaration)) return;
    const std::string_view type = named_type(*this, g.field(parameter, GoField::Type));
    if (type.empty()) return;
    out->type_bindings.push_back({std::string(name), std::string(type), start});
    out->type_bindings.push_back(
        {std::string(name), marked(kGoScopeEndMarker, std::to_string(start)), ts_node_end_byte(node)});
  });
}

Descend GoVisitor::visit(TSNode node, GoKind kind) {
  switch (kind) {
    case GoKind::FunctionDeclaration: visit_function(*this, node, false); break;
    case GoKind::MethodDeclaration: visit_function(*this, node, true); break;
    case GoKind::TypeDeclaration: visit_type_declaration(*this, node); break;
    case GoKind::ImportDeclaration: visit_imports(*this, node); return Descend::Skip;
    case GoKind::VarDeclaration: visit_var_declaration(*this, node); break;
    case GoKind::ShortVarDeclaration: visit_short_var_declaration(*this, node); break;
    case GoKind::CallExpression: visit_call(*this, node); break;
    case GoKind::TypeConversionExpression: visit_conversion(*this, node); break;
    case GoKind::TypeSwitchStatement: visit_type_switch(*this, node); break;
    case GoKind::RangeClause: visit_range(*this, node); break;
    default: visit_values(*this, node, kind); break;
  }
  return Descend::Children;
}

}  // namespace qov
