// The Python tree walk: definitions (functions, methods, classes, name-bound lambdas), call
// sites with their registrar captures and value references, assignment value references
// and import facts. Type facts live in python_types.cpp.
#include <algorithm>
#include <array>

#include "core/unicode.hpp"
#include "lang/plugins/attrs.hpp"
#include "lang/plugins/node_text.hpp"
#include "lang/plugins/python_visitor.hpp"
#include "lang/plugins/registrar.hpp"
#include "lang/plugins/registrar_index.hpp"
#include "lang/plugins/signature.hpp"

namespace qov {
namespace {

std::uint32_t line_of(TSNode node) { return ts_node_start_point(node).row + 1; }

std::string join_dotted(const std::vector<std::string>& parts) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += '.';
    out += parts[i];
  }
  return out;
}

constexpr std::array<std::string_view, 12> kHookNames = {
    "setUp",         "tearDown",        "setUpClass",     "tearDownClass",   "setup_module",   "teardown_module",
    "setup_class",   "teardown_class",  "setup_method",   "teardown_method", "setup_function", "teardown_function"};

std::uint8_t python_test_role(const std::vector<std::string>& decorators, std::string_view name) {
  for (const std::string& text : decorators) {
    std::string_view d = text;
    while (!d.empty() && d.front() == '@') d.remove_prefix(1);
    d = trim_white_space(d.substr(0, d.find('(')));
    if (d == "fixture" || d == "pytest.fixture") return static_cast<std::uint8_t>(TestRole::Fixture);
    if (d.starts_with("pytest.mark")) return static_cast<std::uint8_t>(TestRole::Case);
  }
  for (std::string_view hook : kHookNames) {
    if (name == hook) return static_cast<std::uint8_t>(TestRole::Fixture);
  }
  if (name.starts_with("test_")) return static_cast<std::uint8_t>(TestRole::Case);
  return kNoTestRole;
}

std::vector<std::string> python_decorators(TSNode def, std::string_view source) {
  std::vector<std::string> out;
  const TSNode parent = ts_node_parent(def);
  if (!ts_node_is_null(parent) && kind_is(parent, "decorated_definition")) {
    for_each_child(parent, [&](TSNode child) {
      if (kind_is(child, "decorator")) out.emplace_back(trim_white_space(node_text(child, source)));
      return false;
    });
    return out;
  }
  for (TSNode prev = ts_node_prev_sibling(def); !ts_node_is_null(prev) && kind_is(prev, "decorator");
       prev = ts_node_prev_sibling(prev)) {
    out.emplace_back(trim_white_space(node_text(prev, source)));
  }
  std::reverse(out.begin(), out.end());
  return out;
}

bool any_contains(const std::vector<std::string>& texts, std::string_view needle) {
  for (const std::string& t : texts) {
    if (t.find(needle) != std::string::npos) return true;
  }
  return false;
}

// What leaving a node must undo.
enum class Exit : std::uint8_t { None, Function, Class, ClassNoScope };

// Records a named function and enters its scope; Exit::None when the name is empty.
Exit visit_function(PythonVisitor& v, TSNode node) {
  const std::string name(node_text(python_field(node, PyField::Name), v.source));
  if (name.empty()) return Exit::None;
  bool async = false;
  for_each_child(node, [&](TSNode child) { return async = kind_is(child, "async"); });
  std::vector<std::string> decorators = python_decorators(node, v.source);
  const bool in_class = v.scope_kinds.back() == 1;
  ExtractedCallableKind kind;
  if (in_class && name == "__init__") {
    kind = ExtractedCallableKind::Constructor;
  } else if (in_class && name == "__del__") {
    kind = ExtractedCallableKind::Destructor;
  } else if (any_contains(decorators, "staticmethod")) {
    kind = ExtractedCallableKind::StaticMethod;
  } else if (any_contains(decorators, "classmethod")) {
    kind = ExtractedCallableKind::ClassMethod;
  } else if (any_contains(decorators, "property")) {
    kind = ExtractedCallableKind::Property;
  } else if (async) {
    kind = ExtractedCallableKind::AsyncFunction;
  } else {
    kind = in_class ? ExtractedCallableKind::InherentMethod : ExtractedCallableKind::FreeFunction;
  }
  ExtractedCallable c;
  c.name = name;
  c.qualified_name = python_qualified_name(v.scope, name);
  c.signature = signature_text(node_text(node, v.source));
  if (!v.class_bases.empty()) c.implemented_traits = v.class_bases.back();
  c.start_line = ts_node_start_point(node).row + 1;
  c.end_line = ts_node_end_point(node).row + 1;
  c.start_byte = ts_node_start_byte(node);
  c.end_byte = ts_node_end_byte(node);
  c.test_role = python_test_role(decorators, name);
  c.vis = static_cast<std::uint8_t>(python_visibility(name));
  c.kind = static_cast<std::uint8_t>(kind);
  c.attributes = std::move(decorators);
  python_push_callable(v, std::move(c));
  v.scope.push_back(name);
  v.scope_kinds.push_back(0);
  return Exit::Function;
}

void class_attribute_calls(PythonVisitor& v, TSNode class_node, const std::string& class_name) {
  const TSNode body = python_field(class_node, PyField::Body);
  if (ts_node_is_null(body)) return;
  for_each_named_child(body, [&](TSNode child) {
    if (!kind_is(child, "expression_statement") || ts_node_named_child_count(child) == 0) return false;
    const TSNode assign = ts_node_named_child(child, 0);
    if (!kind_is(assign, "assignment")) return false;
    const TSNode left = python_field(assign, PyField::Left);
    const TSNode right = python_field(assign, PyField::Right);
    if (ts_node_is_null(left) || !kind_is(left, "identifier") || ts_node_is_null(right) || !kind_is(right, "call")) {
      return false;
    }
    const TSNode fn = python_field(right, PyField::Function);
    if (ts_node_is_null(fn)) return false;
    std::string_view callee;
    if (kind_is(fn, "attribute")) {
      callee = node_text(python_field(fn, PyField::Attribute), v.source);
    } else if (kind_is(fn, "identifier")) {
      callee = node_text(fn, v.source);
    }
    const std::string_view attribute = node_text(left, v.source);
    if (callee.empty() || attribute.empty()) return false;
    v.out->class_attribute_calls.push_back(
        {class_name, std::string(attribute), std::string(callee), line_of(assign)});
    return false;
  });
}

Exit visit_class(PythonVisitor& v, TSNode node) {
  const std::string name(node_text(python_field(node, PyField::Name), v.source));
  const bool named = !name.empty();
  if (named) {
    for (std::size_t i = 1; i < v.scope_kinds.size(); ++i) {
      if (v.scope_kinds[i] == 0) {
        v.local_classes.insert(name);
        break;
      }
    }
    v.scope.push_back(name);
    v.scope_kinds.push_back(1);
  }
  std::vector<std::string> bases = base_type_list(node, v.source);
  const std::string class_name = join_dotted(v.scope);
  v.out->class_bases.push_back({class_name, bases, line_of(node)});
  v.class_bases.push_back(std::move(bases));
  class_attribute_calls(v, node, class_name);
  python_enter_class_fields(v, node);
  return named ? Exit::Class : Exit::ClassNoScope;
}

void leave(PythonVisitor& v, Exit exit) {
  switch (exit) {
    case Exit::None:
      return;
    case Exit::Function:
      v.scope.pop_back();
      v.scope_kinds.pop_back();
      return;
    case Exit::Class:
    case Exit::ClassNoScope:
      python_leave_class_fields(v);
      v.field_types.pop_back();
      v.annotated_fields.pop_back();
      v.class_bases.pop_back();
      if (exit == Exit::Class) {
        v.scope.pop_back();
        v.scope_kinds.pop_back();
      }
      return;
  }
}

// Appends the value references among the records of one argument walk.
void append_value_refs(PythonVisitor& v, TSNode node, std::string_view callee) {
  std::vector<CallSite> found;
  walk_registrar_argument(v.context, node, v.source, callee, "", line_of(node), found);
  for (CallSite& site : found) {
    if (site.receiver == kValueRefMarker) v.out->calls.push_back(std::move(site));
  }
}

void visit_call(PythonVisitor& v, TSNode node) {
  const TSNode fn = python_field(node, PyField::Function);
  std::string callee;
  std::string receiver;
  if (!ts_node_is_null(fn) && kind_is(fn, "attribute")) {
    callee = node_text(python_field(fn, PyField::Attribute), v.source);
    const TSNode object = python_field(fn, PyField::Object);
    if (!ts_node_is_null(object)) receiver = node_text_owned(object, v.source);
  } else if (!ts_node_is_null(fn) && kind_is(fn, "identifier")) {
    callee = node_text(fn, v.source);
  }
  std::string full;
  if (!callee.empty()) {
    CallSite site;
    const TSNode args = python_field(node, PyField::Arguments);
    for_each_named_child(args, [&](TSNode arg) {
      if (kind_is(arg, "keyword_argument")) site.tags.emplace_back(node_text(python_field(arg, PyField::Name), v.source));
      return false;
    });
    full = receiver.empty() ? callee : receiver + "." + callee;
    site.callee = callee;
    site.receiver = std::move(receiver);
    site.line = line_of(node);
    site.byte = ts_node_start_byte(node);
    v.out->calls.push_back(std::move(site));
    std::vector<CallSite> captured = capture_registrar_call(v.context, node, v.source, full);
    for (CallSite& c : captured) v.out->calls.push_back(std::move(c));
  }
  if (name_set_contains(v.context, callee_last_segment(full))) return;
  const std::optional<TSNode> list = find_argument_list(node);
  if (!list) return;
  for_each_named_child(*list, [&](TSNode arg) {
    if (!string_literal_text(arg, v.source)) append_value_refs(v, arg, full);
    return false;
  });
}

constexpr std::array<std::string_view, 10> kValueRightKinds = {
    "identifier", "attribute",   "list",           "tuple",                  "set",
    "dictionary", "assignment",  "boolean_operator", "conditional_expression", "parenthesized_expression"};

void visit_expression_statement(PythonVisitor& v, TSNode node) {
  const TSNode first = ts_node_named_child(node, 0);
  if (!ts_node_is_null(first) && kind_is(first, "assignment")) {
    const TSNode left = python_field(first, PyField::Left);
    const TSNode right = python_field(first, PyField::Right);
    if (!ts_node_is_null(left) && kind_is(left, "identifier") && !ts_node_is_null(right) && kind_is(right, "lambda")) {
      const std::string name(node_text(left, v.source));
      if (!name.empty()) {
        ExtractedCallable c;
        c.name = name;
        c.qualified_name = python_qualified_name(v.scope, name);
        c.signature = signature_text(node_text(node, v.source));
        const auto [start, end] = node_line_span(node);
        c.start_line = start;
        c.end_line = end;
        c.start_byte = ts_node_start_byte(node);
        c.end_byte = ts_node_end_byte(node);
        c.vis = static_cast<std::uint8_t>(python_visibility(name));
        c.kind = static_cast<std::uint8_t>(ExtractedCallableKind::NamedLambda);
        python_push_callable(v, std::move(c));
      }
    }
  }
  python_constructor_assignment(v, node);
  for_each_named_child(node, [&](TSNode child) {
    if (!kind_is(child, "assignment") && !kind_is(child, "augmented_assignment")) return false;
    const TSNode right = python_field(child, PyField::Right);
    if (ts_node_is_null(right)) return false;
    const std::string_view kind = ts_node_type(right);
    for (std::string_view k : kValueRightKinds) {
      if (kind == k) {
        append_value_refs(v, right, "");
        break;
      }
    }
    return false;
  });
}

// Records what the node's kind calls for; returns whether its children are visited and
// what leaving it must undo.
bool visit_node(PythonVisitor& v, TSNode node, Exit& exit) {
  exit = Exit::None;
  const std::string_view kind = ts_node_type(node);
  if (kind == "call") {
    visit_call(v, node);
  } else if (kind == "function_definition") {
    exit = visit_function(v, node);
  } else if (kind == "class_definition") {
    exit = visit_class(v, node);
  } else if (kind == "expression_statement") {
    visit_expression_statement(v, node);
  } else if (kind == "assignment") {
    python_collect_all_names(v, node);
  } else if (kind == "import_statement" || kind == "import_from_statement") {
    const std::string_view text = trim_white_space(node_text(node, v.source));
    v.out->imports.push_back(python_import_fact(text, line_of(node), ts_node_start_byte(node)));
    return false;
  }
  return true;
}

}  // namespace

void python_push_callable(PythonVisitor& v, ExtractedCallable c) {
  const std::size_t dot = c.qualified_name.rfind('.');
  if (dot != std::string::npos) v.members_by_owner[c.qualified_name.substr(0, dot)].push_back(c.start_byte);
  v.out->callables.push_back(std::move(c));
}

std::string python_qualified_name(const std::vector<std::string>& scope, std::string_view name) {
  return dotted_qualified_name(std::span<const std::string>(scope), name);
}

Visibility python_visibility(std::string_view name) {
  if (name.size() > 1 && name.starts_with("__") && name.ends_with("__")) return Visibility::Public;
  if (name.starts_with("_")) return Visibility::Private;
  return Visibility::Public;
}

ImportFact python_import_fact(std::string_view t, std::uint32_t line, std::uint32_t byte) {
  ImportFact fact;
  fact.line = line;
  fact.byte = byte;
  const std::size_t at = t.size() > 4 && t.starts_with("from ") ? t.find(" import ", 5) : std::string_view::npos;
  if (at != std::string_view::npos) {
    fact.kind = "from-import";
    fact.target = trim_white_space(t.substr(5, at - 5));
    std::string_view names = trim_white_space(t.substr(at + 8));
    while (!names.empty() && names.front() == '(') names.remove_prefix(1);
    while (!names.empty() && names.back() == ')') names.remove_suffix(1);
    std::string spaced(names);
    for (char& ch : spaced) {
      if (ch == '\\') ch = ' ';
    }
    std::string collapsed = collapse_whitespace(spaced);
    while (!collapsed.empty() && collapsed.back() == ',') collapsed.pop_back();
    fact.alias = trim_white_space(collapsed);
    return fact;
  }
  fact.kind = "import";
  if (t.size() >= 7 && t.starts_with("import ")) {
    const std::string_view rest = trim_white_space(t.substr(7));
    const std::size_t as = rest.find(" as ");
    if (as != std::string_view::npos) {
      fact.target = trim_white_space(rest.substr(0, as));
      fact.alias = trim_white_space(rest.substr(as + 4));
    } else {
      fact.target = rest;
    }
    return fact;
  }
  fact.target = t;
  return fact;
}

// A cursor walk: each node is handled on the way down, its scope entries are popped on the
// way up, so nesting depth costs heap (the exit stack) rather than call stack.
void python_visit(PythonVisitor& v, TSNode root) {
  if (ts_node_is_null(root)) return;
  TSTreeCursor cursor = ts_tree_cursor_new(root);
  std::vector<Exit> exits;
  Exit exit = Exit::None;
  bool descend = visit_node(v, root, exit);
  exits.push_back(exit);
  while (true) {
    if (descend && ts_tree_cursor_goto_first_child(&cursor)) {
      descend = visit_node(v, ts_tree_cursor_current_node(&cursor), exit);
      exits.push_back(exit);
      continue;
    }
    // Leave the current node, then move to its next sibling or climb.
    bool moved = false;
    while (!exits.empty()) {
      leave(v, exits.back());
      exits.pop_back();
      if (exits.empty()) break;  // the root was left
      if (ts_tree_cursor_goto_next_sibling(&cursor)) {
        moved = true;
        break;
      }
      if (!ts_tree_cursor_goto_parent(&cursor)) break;
    }
    if (!moved) break;
    descend = visit_node(v, ts_tree_cursor_current_node(&cursor), exit);
    exits.push_back(exit);
  }
  // An early break leaves nothing open, but make sure the stacks are balanced regardless.
  while (!exits.empty()) {
    leave(v, exits.back());
    exits.pop_back();
  }
  ts_tree_cursor_delete(&cursor);
}

}  // namespace qov
