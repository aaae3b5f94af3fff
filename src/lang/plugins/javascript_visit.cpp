// The JavaScript and TypeScript tree walk: functions, methods, function-valued variables,
// functions assigned to object members, named function expressions, the inline handlers of
// registrar calls, and call sites with their registrar captures. Import facts live in
// javascript_imports.cpp.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/unicode.hpp"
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

// A TypeScript annotation's type: the text after its colon, trimmed; empty without one.
std::string_view annotated_type(const JsVisitor& v, TSNode node, const char* field) {
  const TSNode annotation = ts_node_child_by_field_name(node, field, static_cast<std::uint32_t>(std::strlen(field)));
  if (ts_node_is_null(annotation)) return {};
  std::string_view text = trim_white_space(v.text(annotation));
  if (text.starts_with(':')) text = trim_white_space(text.substr(1));
  return text;
}

// What a function returns, as a member type of its class ("name()"), or of the file's
// functions (owner empty): the receiver types read call results through it.
void note_return_type(JsVisitor& v, std::string_view owner, std::string_view name, TSNode function) {
  const std::string_view type = annotated_type(v, function, "return_type");
  if (type.empty() || name.empty()) return;
  v.out->field_types.push_back({std::string(owner), std::string(name) + "()", std::string(type)});
}

void visit_function_declaration(JsVisitor& v, TSNode node) {
  std::string name(v.text(v.g.field(node, JsField::Name)));
  if (name.empty()) return;
  note_return_type(v, {}, name, node);
  ExtractedCallable c = js_callable(v, name, node, ExtractedCallableKind::FreeFunction);
  c.qualified_name = v.local_qualified_name(name, c.start_byte);
  c.attributes = collect_attributes(node, v.source, v.open_nodes);
  c.js_naming = kJsNamedByBinding;
  v.record_callable(std::move(c));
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

// `constructor(private api: ApiClient)`: a parameter with an accessibility or `readonly`
// modifier is a field of the class, of the parameter's declared type.
void parameter_properties(JsVisitor& v, std::string_view owner, TSNode method) {
  const TSNode parameters = v.g.field(method, JsField::Parameters);
  for_each_child(parameters, [&](TSNode p) {
    const std::string_view kind = ts_node_type(p);
    if (kind != "required_parameter" && kind != "optional_parameter") return false;
    bool property = false;
    for_each_child(p, [&](TSNode m) {
      const std::string_view k = ts_node_type(m);
      property = property || k == "accessibility_modifier" || k == "readonly";
      return false;
    });
    const TSNode pattern = ts_node_child_by_field_name(p, "pattern", 7);
    const std::string_view type = annotated_type(v, p, "type");
    if (property && !type.empty() && v.g.is(pattern, JsKind::Identifier)) {
      v.out->field_types.push_back({std::string(owner), std::string(v.text(pattern)), std::string(type)});
    }
    return false;
  });
}

// Whether a method hands back its own object: a `return` of its body (those of the
// functions and classes inside it are theirs) gives `this`. A builder's chained calls
// (`this._not(true).onIn(...)`) go on with the same object; a method that returns a flag
// on other paths (`_not()` read without an argument) is chained only where it gives the
// object, since nothing else it returns has methods to call.
bool returns_this(const JsVisitor& v, TSNode method) {
  const TSNode body = ts_node_child_by_field_name(method, "body", 4);
  if (ts_node_is_null(body)) return false;
  std::vector<TSNode> open{body};
  while (!open.empty()) {
    const TSNode node = open.back();
    open.pop_back();
    const JsKind kind = v.g.kind(node);
    if (kind == JsKind::ReturnStatement) {
      const TSNode value = ts_node_named_child_count(node) > 0 ? ts_node_named_child(node, 0) : TSNode{};
      if (!ts_node_is_null(value) && v.text(value) == "this") return true;
      continue;
    }
    if (!ts_node_eq(node, body)) {
      switch (kind) {
        case JsKind::FunctionDeclaration:
        case JsKind::GeneratorFunctionDeclaration:
        case JsKind::FunctionExpression:
        case JsKind::GeneratorFunction:
        case JsKind::ArrowFunction:
        case JsKind::MethodDefinition:
        case JsKind::Class:
        case JsKind::ClassDeclaration: continue;
        default: break;
      }
    }
    for (std::uint32_t i = ts_node_named_child_count(node); i > 0; --i) open.push_back(ts_node_named_child(node, i - 1));
  }
  return false;
}

void visit_method(JsVisitor& v, TSNode node) {
  std::string name(v.text(v.g.field(node, JsField::Name)));
  if (name.empty()) return;
  const ExtractedCallableKind kind = method_kind(v.g, node, name);
  if (const JsClassFrame* cls = v.named_class()) {
    // A getter's type is the type its property reads as; a method's, what a call returns.
    if (kind == ExtractedCallableKind::Property) {
      const std::string_view type = annotated_type(v, node, "return_type");
      if (!type.empty()) v.out->field_types.push_back({cls->name, name, std::string(type)});
    } else if (kind == ExtractedCallableKind::Constructor) {
      parameter_properties(v, cls->name, node);
    } else if (!annotated_type(v, node, "return_type").empty()) {
      note_return_type(v, cls->name, name, node);
    } else if (returns_this(v, node)) {
      v.out->field_types.push_back({cls->name, name + "()", "this"});
    }
  }
  ExtractedCallable c = js_callable(v, std::move(name), node, kind);
  c.attributes = collect_attributes(node, v.source, v.open_nodes);
  c.implemented_traits = v.innermost_bases();
  v.record_callable(std::move(c));
}

// Every class node opens a frame, so that its base types reach its methods; only a named
// one adds to qualified names. The class itself is no callable.
// `A`, `ns.A`, `$A_1`: names joined by dots.
bool is_dotted_name(std::string_view text) {
  if (text.empty() || text.front() == '.' || text.back() == '.') return false;
  bool start = true;
  for (const char c : text) {
    if (c == '.') {
      if (start) return false;
      start = true;
      continue;
    }
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '$';
    if (!letter && !(c >= '0' && c <= '9' && !start)) return false;
    start = false;
  }
  return true;
}

// The classes a class's heritage names (`extends A<T>`, `implements B, C`), generic arguments
// dropped: a list the shared reading passes over when the arguments span lines.
std::vector<std::string> heritage_names(const JsVisitor& v, TSNode cls) {
  std::vector<std::string> names;
  for_each_child(cls, [&](TSNode child) {
    if (std::string_view(ts_node_type(child)) != "class_heritage") return false;
    const std::string_view text = v.text(child);
    std::string word;
    std::int32_t depth = 0;
    bool listing = false;  // after `extends` or `implements`
    const auto end_word = [&] {
      if (word == "extends" || word == "implements") {
        listing = true;
      } else if (listing && is_dotted_name(word)) {
        if (std::find(names.begin(), names.end(), word) == names.end()) names.push_back(word);
      }
      word.clear();
    };
    for (const char c : text) {
      if (c == '<' || c == '(' || c == '{' || c == '[') ++depth;
      if (c == '>' || c == ')' || c == '}' || c == ']') --depth;
      if (depth != 0 || c == '>' || c == ')' || c == '}' || c == ']') continue;
      if (c == ',' || c == ' ' || c == '\n' || c == '\t' || c == '\r' || c == '<' || c == '(') {
        end_word();
        continue;
      }
      word += c;
    }
    end_word();
    return false;
  });
  return names;
}

void visit_class(JsVisitor& v, TSNode node) {
  std::vector<std::string> bases = base_type_list(node, v.source);
  for (std::string& name : heritage_names(v, node)) {
    const bool listed = std::any_of(bases.begin(), bases.end(), [&](const std::string& b) {
      return std::string_view(b).substr(0, b.find('<')) == name;
    });
    if (!listed) bases.push_back(std::move(name));
  }
  std::string name(v.text(v.g.field(node, JsField::Name)));
  // A named class is a type of the tree, with its bases, whether it holds methods or not.
  if (!name.empty()) v.out->class_bases.push_back({name, bases, line_of(node)});
  v.scopes.open(node, JsClassFrame{std::move(name), std::move(bases)});
}

// TypeScript's interfaces, type aliases and enums: types of the tree that no method belongs
// to, kept as aliases (an interface and an enum alias their own kind) so that a receiver of
// such a type is known to be the tree's, not a library's.
void visit_type_declaration(JsVisitor& v, TSNode node, std::string_view kind) {
  const std::string_view name = v.text(v.g.field(node, JsField::Name));
  if (name.empty()) return;
  if (kind == "type_alias_declaration") {
    std::string_view value = trim_white_space(v.text(v.g.field(node, JsField::Value)));
    if (value.size() > 200) value = {};
    v.out->type_aliases.push_back({std::string(name), std::string(value)});
  } else {
    v.out->type_aliases.push_back({std::string(name), kind == "enum_declaration" ? "enum" : "interface"});
    if (kind == "interface_declaration") {
      // The interfaces it extends are its bases.
      std::vector<std::string> bases = base_type_list(node, v.source);
      v.out->class_bases.push_back({std::string(name), std::move(bases), line_of(node)});
    }
  }
}

// A field's or variable's type as the code declares it: its annotation, else the class of a
// `new` it is initialised with, else the type an `as` cast gives its value; empty when none.
// With `expressions`, a value read off a call or a member (`this.cache.build(x)`) gives the
// expression (arguments dropped) behind kJsExpressionTypeMarker, which the receiver types
// work out where the variable is used.
std::string declared_type(const JsVisitor& v, TSNode holder, TSNode value, bool expressions) {
  if (const std::string_view type = annotated_type(v, holder, "type"); !type.empty()) return std::string(type);
  const std::string_view kind = ts_node_is_null(value) ? std::string_view{} : ts_node_type(value);
  if (kind == "new_expression") {
    const TSNode constructor = v.g.field(value, JsField::Constructor);
    if (v.g.is(constructor, JsKind::Identifier)) return std::string(v.text(constructor));
    if (v.g.is(constructor, JsKind::MemberExpression)) return std::string(v.text(v.g.field(constructor, JsField::Property)));
    return {};
  }
  if ((kind == "as_expression" || kind == "satisfies_expression") && ts_node_named_child_count(value) == 2) {
    return std::string(trim_white_space(v.text(ts_node_named_child(value, 1))));
  }
  if (!expressions) return {};
  TSNode read = value;
  if (kind == "await_expression") return {};  // a promise's result: no type read here
  std::string suffix;
  if (kind == "call_expression") {
    read = v.g.field(value, JsField::Function);
    suffix = "()";
  } else if (kind != "member_expression") {
    return {};
  }
  const std::string_view text = v.text(read);
  if (text.empty() || text.size() > 200 || !(v.g.is(read, JsKind::MemberExpression) || v.g.is(read, JsKind::Identifier))) return {};
  return std::string(kJsExpressionTypeMarker) + std::string(text) + suffix;
}

bool is_function_value(JsKind kind) {
  return kind == JsKind::ArrowFunction || kind == JsKind::GeneratorFunction || kind == JsKind::FunctionExpression;
}

// `x: Foo`, `#x = new Foo()` in a class body: a field of the class, of that type. A field
// holding a function (`handle = (req) => {...}`) is a method of the class: called on its
// objects, with `this` the object it belongs to.
void visit_field(JsVisitor& v, TSNode node) {
  const JsClassFrame* cls = v.named_class();
  TSNode name = v.g.field(node, JsField::Name);
  if (ts_node_is_null(name)) name = v.g.field(node, JsField::Property);
  const std::string_view field = v.text(name);
  if (field.empty()) return;
  const TSNode value = v.g.field(node, JsField::Value);
  if (is_function_value(v.g.kind(value))) {
    bool is_static = false;
    for_each_child(node, [&](TSNode child) {
      is_static = is_static || v.g.is(child, JsKind::Static);
      return false;
    });
    if (cls != nullptr) note_return_type(v, cls->name, field, value);
    ExtractedCallable c = js_callable(v, std::string(field), node,
                                      is_static ? ExtractedCallableKind::StaticMethod : ExtractedCallableKind::InherentMethod);
    c.attributes = collect_attributes(node, v.source, v.open_nodes);
    c.implemented_traits = v.innermost_bases();
    v.record_callable(std::move(c));
    return;
  }
  if (cls == nullptr) return;
  std::string type = declared_type(v, node, value, false);
  if (!type.empty()) v.out->field_types.push_back({cls->name, std::string(field), std::move(type)});
}

// `const f = () => 1`: one callable per declarator whose name is a plain identifier and
// whose value is a function (destructuring patterns give none). A declarator of another
// value binds its name to the type the code declares for it.
void visit_declaration_functions(JsVisitor& v, TSNode declaration) {
  const JsGrammar& g = v.g;
  for_each_child(declaration, [&](TSNode declarator) {
    if (!g.is(declarator, JsKind::VariableDeclarator)) return false;
    const TSNode name = g.field(declarator, JsField::Name);
    if (!g.is(name, JsKind::Identifier)) return false;
    const TSNode value = g.field(declarator, JsField::Value);
    std::string text(v.text(name));
    if (text.empty()) return false;
    if (!is_function_value(g.kind(value))) {
      std::string type = declared_type(v, declarator, value, true);
      if (!type.empty()) v.out->type_bindings.push_back({std::move(text), std::move(type), ts_node_start_byte(declarator)});
      return false;
    }
    note_return_type(v, {}, text, value);
    ExtractedCallable c = js_callable(v, text, declarator, ExtractedCallableKind::FreeFunction);
    c.qualified_name = v.local_qualified_name(text, c.start_byte);
    c.js_naming = kJsNamedByBinding;
    v.record_callable(std::move(c));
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
    if (!g.is(left, JsKind::MemberExpression)) continue;
    const bool on_this = v.text(g.field(left, JsField::Object)) == "this";
    if (!is_assigned_function(g.kind(function))) {
      // `this.cache = new Cache()`: a field of the class, of the constructed type.
      const JsClassFrame* cls = on_this ? v.named_class() : nullptr;
      const std::string_view field = v.text(g.field(left, JsField::Property));
      if (cls != nullptr && !field.empty()) {
        std::string type = declared_type(v, *it, function, false);
        if (!type.empty()) v.out->field_types.push_back({cls->name, std::string(field), std::move(type)});
      }
      continue;
    }
    std::string name(v.text(g.field(left, JsField::Property)));
    if (name.empty()) continue;
    ExtractedCallable c = js_callable(v, name, *it, ExtractedCallableKind::FreeFunction);
    // `this.run = function` in a class belongs to the class; any other object's member set
    // inside a function (`entry.unsubscribe = () => ...`) is that function's own.
    if (!on_this) c.qualified_name = v.local_qualified_name(name, c.start_byte);
    c.js_naming = kJsNamedAsMember;
    v.record_callable(std::move(c));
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
    ExtractedCallable c = js_callable(v, name, child, ExtractedCallableKind::FreeFunction);
    c.qualified_name = v.local_qualified_name(name, c.start_byte);
    v.record_callable(std::move(c));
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
    v.record_callable(std::move(c));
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
    case JsKind::Other: {
      // TypeScript's own declarations, which the JavaScript grammar lacks. An abstract class
      // scopes its methods' names as any class does.
      const std::string_view type = ts_node_type(node);
      if (type == "abstract_class_declaration") {
        visit_class(*this, node);
      } else if (type == "interface_declaration" || type == "type_alias_declaration" || type == "enum_declaration") {
        visit_type_declaration(*this, node, type);
      } else if (type == "public_field_definition" || type == "field_definition") {
        visit_field(*this, node);
      }
      break;
    }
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

std::string JsVisitor::local_qualified_name(std::string_view name, std::uint32_t start) {
  std::erase_if(open_callables, [&](const OpenCallable& c) { return c.end <= start; });
  for (auto it = open_callables.rbegin(); it != open_callables.rend(); ++it) {
    if (it->start <= start && start < it->end) {
      std::string local = out->callables[it->position].qualified_name;
      local += '.';
      local += name;
      return local;
    }
  }
  return qualified_name(name);
}

void JsVisitor::record_callable(ExtractedCallable c) {
  open_callables.push_back({c.start_byte, c.end_byte, out->callables.size()});
  out->callables.push_back(std::move(c));
}

const JsClassFrame* JsVisitor::named_class() const {
  return scopes.empty() || scopes.innermost().name.empty() ? nullptr : &scopes.innermost();
}

std::string_view JsVisitor::text(TSNode node) const {
  return ts_node_is_null(node) ? std::string_view() : node_text(node, source);
}

std::vector<std::string> JsVisitor::innermost_bases() const {
  return scopes.empty() ? std::vector<std::string>{} : scopes.innermost().bases;
}

}  // namespace qov
