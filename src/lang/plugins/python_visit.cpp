// The Python tree walk: definitions (functions, methods, classes, name-bound lambdas), call
// sites with their registrar captures and value references, assignment value references
// and import facts. Type facts live in python_types.cpp.
#include <algorithm>
#include <array>
#include <cstring>
#include <span>
#include <unordered_set>
#include <utility>

#include "core/byte_scan.hpp"
#include "core/unicode.hpp"
#include "lang/plugins/attrs.hpp"
#include "lang/plugins/node_text.hpp"
#include "lang/plugins/python_visitor.hpp"
#include "lang/plugins/registrar.hpp"
#include "lang/plugins/registrar_index.hpp"
#include "lang/plugins/signature.hpp"
#include "lang/plugins/span_facts.hpp"
#include "core/neighbour_probes.hpp"

namespace qov {
namespace {

constexpr std::array<std::string_view, 12> kHookNames = {
    "setUp",         "tearDown",        "setUpClass",     "tearDownClass",   "setup_module",   "teardown_module",
    "setup_class",   "teardown_class",  "setup_method",   "teardown_method", "setup_function", "teardown_function"};

std::optional<TestRole> python_test_role(const std::vector<std::string>& decorators, std::string_view name) {
  for (const std::string& text : decorators) {
    std::string_view d = text;
    while (!d.empty() && d.front() == '@') d.remove_prefix(1);
    d = trim_white_space(d.substr(0, d.find('(')));
    if (d == "fixture" || d == "pytest.fixture") return TestRole::Fixture;
    if (d.starts_with("pytest.mark")) return TestRole::Case;
  }
  for (std::string_view hook : kHookNames) {
    if (name == hook) return TestRole::Fixture;
  }
  if (name.starts_with("test_")) return TestRole::Case;
  return std::nullopt;
}

// The decorators of a definition being entered: the decorator children of its parent when
// that is a decorated definition, else the run of decorators just before it.
std::vector<std::string> python_decorators(const PythonVisitor& v, TSNode def) {
  const PythonGrammar& g = v.g;
  std::vector<std::string> out;
  // The definition's own entry is the last; its parent's stands below it.
  if (v.open_nodes.size() < 2) return out;
  const PythonVisitor::OpenNode& parent = v.open_nodes[v.open_nodes.size() - 2];
  if (parent.kind == PyKind::DecoratedDefinition) {
    for_each_child(parent.node, [&](TSNode child) {
      if (g.is(child, PyKind::Decorator)) out.emplace_back(trim_white_space(v.text(child)));
      return false;
    });
    return out;
  }
  if (parent.last_child != PyKind::Decorator) return out;
  for (TSNode prev = ts_node_prev_sibling(def); g.is(prev, PyKind::Decorator); prev = ts_node_prev_sibling(prev)) {
    out.emplace_back(trim_white_space(v.text(prev)));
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

// Whether a decorator makes the definition a property's setter, deleter or getter
// ("@name.setter").
bool any_accessor(const std::vector<std::string>& decorators) {
  for (const std::string& t : decorators) {
    const std::string_view d = trim_white_space(t);
    if (d.ends_with(".setter") || d.ends_with(".deleter") || d.ends_with(".getter")) return true;
  }
  return false;
}

std::uint32_t leading_children(TSNode node, TSNode* out, std::uint32_t n);

// Records a named function (`name_node`: its name field) and opens its scope; nothing for an
// empty name.
void visit_function(PythonVisitor& v, TSNode node, TSNode name_node) {
  const PythonGrammar& g = v.g;
  // "async" can only open the definition: without errors, a definition whose text opens
  // with it is an async one (nothing else it may start with does); with errors its first
  // child answers.
  bool async;
  if (ts_node_has_error(node)) {
    TSNode first{};
    async = leading_children(node, &first, 1) == 1 && g.is(first, PyKind::Async);
  } else {
    async = node_bytes(node, v.source).starts_with("async");
  }
  const std::string_view name = v.text(name_node);
  if (name.empty()) return;
  std::vector<std::string> decorators = python_decorators(v, node);
  const bool in_class = v.directly_in_class();
  ExtractedCallableKind kind;
  if (in_class && name == "__init__") {
    kind = ExtractedCallableKind::Constructor;
  } else if (in_class && name == "__del__") {
    kind = ExtractedCallableKind::Destructor;
  } else if (any_contains(decorators, "staticmethod")) {
    kind = ExtractedCallableKind::StaticMethod;
  } else if (any_contains(decorators, "classmethod")) {
    kind = ExtractedCallableKind::ClassMethod;
  } else if (any_contains(decorators, "property") || any_accessor(decorators)) {
    kind = ExtractedCallableKind::Property;
  } else if (async) {
    kind = ExtractedCallableKind::AsyncFunction;
  } else {
    kind = in_class ? ExtractedCallableKind::InherentMethod : ExtractedCallableKind::FreeFunction;
  }
  ExtractedCallable c;
  c.name = std::string(name);
  c.qualified_name = v.qualified_name(name);
  c.signature = signature_text(v.text(node));
  if (const PythonScope* owner = v.enclosing_class()) c.implemented_traits = owner->bases;
  set_node_span(c, node);
  c.test_role = python_test_role(decorators, name);
  c.vis = python_visibility(name);
  c.kind = kind;
  c.attributes = std::move(decorators);
  python_push_callable(v, std::move(c));
  v.open_scope(node, PythonScope::function(), name);
}

// The callee of a call's function node: an identifier, or an attribute's last name.
std::string_view callee_name(const PythonVisitor& v, TSNode fn) {
  switch (v.g.kind(fn)) {
    case PyKind::Attribute: return v.text(v.g.field(fn, PyField::Attribute));
    case PyKind::Identifier: return v.text(fn);
    default: return {};
  }
}

// A class attribute bound to a call, from an assignment of the class body (`left`: its left
// side).
void class_attribute_call(PythonVisitor& v, TSNode assign, TSNode left, std::string_view class_name) {
  const PythonGrammar& g = v.g;
  if (!g.is(left, PyKind::Identifier)) return;
  const TSNode right = g.field(assign, PyField::Right);
  if (!g.is(right, PyKind::Call)) return;
  const TSNode fn = g.field(right, PyField::Function);
  if (ts_node_is_null(fn)) return;
  const std::string_view callee = callee_name(v, fn);
  const std::string_view attribute = v.text(left);
  if (callee.empty() || attribute.empty()) return;
  v.out->class_attribute_calls.push_back(
      {std::string(class_name), std::string(attribute), std::string(callee), node_start_line(assign)});
}

// Records a class and opens its frame (a class without a name opens one too: its bases and
// fields still belong to it, but it adds nothing to qualified names).
void visit_class(PythonVisitor& v, TSNode node) {
  std::string name(v.text(v.g.field(node, PyField::Name)));
  if (!name.empty() && v.in_function()) v.local_classes.insert(name);
  std::vector<std::string> bases = base_type_list(node, v.source);
  PythonScope& frame = v.open_scope(node, PythonScope::class_of(!name.empty(), bases), name);
  const std::string_view class_name = v.scope_name();
  v.out->class_bases.push_back({std::string(class_name), std::move(bases), node_start_line(node)});
  // One pass over the body's assignments serves the attribute calls and the field types.
  const PythonGrammar& g = v.g;
  for_each_named_child(g.field(node, PyField::Body), [&](TSNode child) {
    TSNode stmt = child;
    const bool statement = g.is(child, PyKind::ExpressionStatement);
    if (statement) {
      if (ts_node_named_child_count(child) == 0) return false;
      stmt = ts_node_named_child(child, 0);
    }
    if (!g.is(stmt, PyKind::Assignment)) return false;
    const TSNode left = g.field(stmt, PyField::Left);
    if (statement) class_attribute_call(v, stmt, left, class_name);
    python_class_field(v, frame, stmt, left);
    return false;
  });
  for (const auto& entry : frame.field_types) frame.annotated_fields.insert(entry.first);
}

// "receiver.callee".
std::string consumer_text(std::string_view receiver, std::string_view callee) {
  std::string text;
  text.reserve(receiver.size() + 1 + callee.size());
  text.append(receiver).append(".").append(callee);
  return text;
}

// The named children of `node` into `out` (emptied first; its storage is kept).
void collect_named_children(TSNode node, std::vector<TSNode>& out) {
  out.clear();
  for_each_named_child(node, [&](TSNode c) {
    out.push_back(c);
    return false;
  });
}

// Up to `n` first children of `node` into `out`, read with the walk's cursor (cheaper than
// asking the runtime for each); returns how many there were.
std::uint32_t leading_children(TSNode node, TSNode* out, std::uint32_t n) {
  std::uint32_t got = 0;
  for_each_child(node, [&](TSNode child) {
    out[got++] = child;
    return got == n;
  });
  return got;
}

// An ASCII letter, digit or underscore.
bool is_word_byte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// The node's last child (a null node for a leaf).
TSNode last_child(TSNode node) {
  const std::uint32_t count = ts_node_child_count(node);
  return count == 0 ? TSNode{} : ts_node_child(node, count - 1);
}

// The name an attribute without errors ends with: the ASCII word characters before its end
// (nothing may follow its name inside it, and the byte before the name is "." or an
// extra's); its last child when the name holds other characters.
std::string_view attribute_name(const PythonVisitor& v, TSNode attribute) {
  const std::size_t end = ts_node_end_byte(attribute);
  std::size_t start = end;
  while (start > 0 && is_word_byte(v.source[start - 1])) --start;
  if (start < end && start > 0 && static_cast<unsigned char>(v.source[start - 1]) < 0x80) {
    return v.source.substr(start, end - start);
  }
  return v.text(last_child(attribute));
}

// Records the call site and its registrar references. The value references of its arguments
// are made as the walk meets them (see `PythonVisitor::OpenNode`), unless it is a registrar
// call (whose arguments the capture reads) or has no argument list field.
// The object's text of an attribute without errors whose name is `name`: the text from the
// attribute's start to the "." before the name, white space around the "." left out. Where
// a comment, a line continuation or other white space may stand between the parts, the
// attribute's first child answers.
std::string_view attribute_receiver(const PythonVisitor& v, TSNode attribute, std::string_view name) {
  const auto is_space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  if (v.source_is_utf8 && !name.empty()) {
    const std::size_t start = ts_node_start_byte(attribute);
    std::size_t at = static_cast<std::size_t>(name.data() - v.source.data());
    while (at > start && is_space(v.source[at - 1])) --at;
    if (at > start && v.source[at - 1] == '.') {
      --at;
      while (at > start && is_space(v.source[at - 1])) --at;
      const std::string_view object = v.source.substr(start, at - start);
      if (!object.empty() && static_cast<unsigned char>(object.back()) < 0x80 &&
          first_byte_of(object, "#\\") == std::string_view::npos) {
        return object;
      }
    }
  }
  TSNode object{};
  if (leading_children(attribute, &object, 1) == 0) object = v.g.field(attribute, PyField::Object);
  return ts_node_is_null(object) ? std::string_view{} : v.text(object);
}

}  // namespace

// Records the call site of `node`, whose function is `fn`, and its registrar references,
// and sets what the walk expects of its argument list. A call without errors (`clean`) is
// recorded when the walk enters its function, its first child, before anything inside it:
// no record has been made since the call was entered, so the site stands where it would
// have. Its argument list is then known when the walk meets it (`is_argument_list_of`).
void python_record_call(PythonVisitor& v, TSNode node, TSNode fn, PyKind fn_kind, bool clean) {
  const PythonGrammar& g = v.g;
  std::string_view callee;
  std::string_view receiver;
  switch (fn_kind) {
    case PyKind::Attribute: {
      if (clean) {
        callee = attribute_name(v, fn);
        receiver = attribute_receiver(v, fn, callee);
        break;
      }
      callee = v.text(g.field(fn, PyField::Attribute));
      const TSNode object = g.field(fn, PyField::Object);
      if (!ts_node_is_null(object)) receiver = v.text(object);
      break;
    }
    case PyKind::Identifier: callee = v.text(fn); break;
    default: break;
  }
  if (fn_kind == PyKind::Attribute && !receiver.empty() && receiver.back() == ')') {
    // A method called on a new instance, Headers(raw)._prepare(): the receiver is the class.
    const TSNode object = g.field(fn, PyField::Object);
    if (g.is(object, PyKind::Call) && !ts_node_has_error(object)) {
      const TSNode made_by = g.field(object, PyField::Function);
      if (python_class_call_name(g, made_by, v.source)) receiver = v.text(made_by);
    }
  }
  const TSNode args = clean ? TSNode{} : g.field(node, PyField::Arguments);
  // The full callee text ("receiver.callee", or the callee; empty without a callee) is the
  // consumer of the call's references; it is only built where it is read.
  if (callee.empty()) receiver = {};
  const auto full_text = [&] { return receiver.empty() ? std::string(callee) : consumer_text(receiver, callee); };
  bool registrar = false;
  std::size_t site_index = PythonVisitor::kNoSite;
  if (!callee.empty()) {
    // A callee of word characters alone is the last segment of the full text.
    const bool plain = std::all_of(callee.begin(), callee.end(), is_word_byte);
    registrar = v.registrars.contains(plain ? callee : callee_last_segment(full_text()));
    std::vector<std::string> tags;
    if (registrar) {
      collect_named_children(clean ? last_child(node) : args, v.arguments);
      for (const TSNode arg : v.arguments) {
        if (g.is(arg, PyKind::KeywordArgument)) tags.emplace_back(v.text(g.field(arg, PyField::Name)));
      }
    }
    site_index = v.out->calls.size();
    // Made in its place: a record moved in would cost as much again.
    CallSite& site = v.out->calls.emplace_back(std::string(callee), std::string(receiver), std::string(), std::string(),
                                               std::move(tags), std::nullopt, node_start_line(node),
                                               ts_node_start_byte(node), std::uint8_t{0});
    // A parameter of a function around the call, called: whatever value it holds, no
    // callable of the file by its name.
    if (receiver.empty() && v.is_parameter(callee)) site.bound_locally = 1;
    if (registrar) {
      std::vector<CallSite> captured = capture_registrar_call(v.context, node, v.source, full_text());
      for (CallSite& c : captured) {
        if (c.receiver.empty() && v.is_parameter(c.callee)) c.bound_locally = 1;
        v.out->calls.push_back(std::move(c));
      }
      return;
    }
  }
  if (!clean && ts_node_is_null(args)) {
    // No "arguments" field: the argument-list search looks further, and is read at once.
    const std::optional<TSNode> list = find_argument_list(node);
    if (!list) return;
    collect_named_children(*list, v.arguments);
    const std::string full = full_text();
    for (const TSNode arg : v.arguments) {
      if (!string_literal_text(arg, v.source)) {
        walk_value_references(v.context, arg, v.source, full, node_start_line(arg), v.out->calls);
      }
    }
    return;
  }
  v.pending_expect = PythonVisitor::Expect::Arguments;
  v.pending_expected = clean ? nullptr : args.id;
  v.pending_owner = v.add_owner(receiver, callee, site_index);
}

namespace {

// The definition under the decorator being entered (null when there is none).
TSNode decorated_name(const PythonVisitor& v) {
  if (v.open_nodes.size() < 2) return {};
  const PythonVisitor::OpenNode& parent = v.open_nodes[v.open_nodes.size() - 2];
  if (parent.kind != PyKind::DecoratedDefinition) return {};
  const TSNode definition = v.g.field(parent.node, PyField::Definition);
  if (ts_node_is_null(definition) || !v.g.is(definition, PyKind::FunctionDefinition)) return {};
  return v.g.field(definition, PyField::Name);
}

// A decorator that a call of a plain name makes (`@invocation("x")`, a table filled by
// the decorator it returns) is handed the definition: the definition is named as a value
// there. The call itself is read as any call.
void made_decorator_reference(PythonVisitor& v, TSNode call) {
  if (!v.g.is(v.g.field(call, PyField::Function), PyKind::Identifier)) return;
  const TSNode defined = decorated_name(v);
  const std::string_view name = ts_node_is_null(defined) ? std::string_view{} : v.text(defined);
  if (name.empty()) return;
  const std::uint32_t owner = v.add_owner({}, {}, PythonVisitor::kNoSite);
  v.pending_refs.push_back({name, ts_node_start_byte(defined), node_start_line(defined), owner});
}

// A decorator that is a plain name refers to that function: it is called with the definition
// when the definition runs (at module or class level, outside every callable of the file).
// The built-in decorators name no function of the program and keep nothing.
void decorator_reference(PythonVisitor& v, TSNode decorator) {
  if (ts_node_named_child_count(decorator) == 0) return;
  const TSNode expression = ts_node_named_child(decorator, 0);
  if (v.g.is(expression, PyKind::Call)) return made_decorator_reference(v, expression);
  if (!v.g.is(expression, PyKind::Identifier)) return;
  const std::string_view name = v.text(expression);
  if (name.empty() || name == "property" || name == "staticmethod" || name == "classmethod") return;
  const std::uint32_t owner = v.add_owner({}, {}, PythonVisitor::kNoSite);
  v.pending_refs.push_back({name, ts_node_start_byte(expression), node_start_line(expression), owner});
  // The definition is handed to that function, which may keep it (a table of handlers filled
  // by the decorator): it is named as a value there too.
  if (v.open_nodes.size() < 2) return;
  const PythonVisitor::OpenNode& parent = v.open_nodes[v.open_nodes.size() - 2];
  if (parent.kind != PyKind::DecoratedDefinition) return;
  const TSNode definition = v.g.field(parent.node, PyField::Definition);
  const TSNode defined = ts_node_is_null(definition) ? TSNode{} : v.g.field(definition, PyField::Name);
  const std::string_view defined_name = ts_node_is_null(defined) ? std::string_view{} : v.text(defined);
  if (!defined_name.empty()) {
    v.pending_refs.push_back({defined_name, ts_node_start_byte(defined), node_start_line(defined), owner});
  }
}

// A call without errors waits for the walk to meet its function; any other is read now.
void visit_call(PythonVisitor& v, TSNode node) {
  if (!ts_node_has_error(node)) {
    v.pending_call = true;
    return;
  }
  const TSNode fn = v.g.field(node, PyField::Function);
  python_record_call(v, node, fn, v.g.kind(fn), false);
}

// The right-hand sides of an assignment whose names are value references.
bool is_value_right_kind(PyKind kind) {
  switch (kind) {
    case PyKind::Identifier:
    case PyKind::Attribute:
    case PyKind::List:
    case PyKind::Tuple:
    case PyKind::Set:
    case PyKind::Dictionary:
    case PyKind::Assignment:
    case PyKind::BooleanOperator:
    case PyKind::ConditionalExpression:
    case PyKind::ParenthesizedExpression: return true;
    default: return false;
  }
}

// Reads an expression statement whose first named child is `first`, of kind `first_kind`,
// or a null node when it is not known yet.
void visit_expression_statement(PythonVisitor& v, TSNode node, TSNode first, PyKind first_kind) {
  const PythonGrammar& g = v.g;
  if (ts_node_is_null(first)) {
    // Extras never open a node: its first child is its first named one when it is named.
    if (leading_children(node, &first, 1) == 0 || !ts_node_is_named(first)) first = ts_node_named_child(node, 0);
    first_kind = g.kind(first);
  }
  const bool assigns = first_kind == PyKind::Assignment || first_kind == PyKind::AugmentedAssignment;
  // The right-hand side decides what is read: the left side matters only to a lambda or a
  // call bound by an assignment, so most assignments are read with one look-up by field.
  const TSNode right = assigns ? g.field(first, PyField::Right) : TSNode{};
  const PyKind right_kind = g.kind(right);
  if (first_kind == PyKind::Assignment) {
    // The walk enters the assignment next: its sides are looked up once.
    v.statement_assignment = first.id;
    v.statement_right = right;
    v.statement_left = TSNode{};
  }
  if (first_kind == PyKind::Assignment && (right_kind == PyKind::Lambda || right_kind == PyKind::Call)) {
    const TSNode left = g.field(first, PyField::Left);
    v.statement_left = left;
    if (g.is(left, PyKind::Identifier) && right_kind == PyKind::Lambda) {
      const std::string name(v.text(left));
      if (!name.empty()) {
        ExtractedCallable c = callable_spanning(node, std::string(name), v.qualified_name(name));
        c.signature = signature_text(v.text(node));
        c.vis = python_visibility(name);
        c.kind = ExtractedCallableKind::NamedLambda;
        python_push_callable(v, std::move(c));
        v.named_lambda = right.id;
      }
    }
    python_constructor_assignment(v, node, left, right);
  }
  if (ts_node_named_child_count(node) == 1) {
    // The common case: one assignment, whose right-hand side the walk reads when it meets it.
    if (!assigns || ts_node_is_null(right) || !is_value_right_kind(right_kind)) return;
    v.pending_expect = PythonVisitor::Expect::Assignment;
    v.pending_expected = first.id;
    v.pending_then_expected = right.id;
    v.pending_owner = v.add_owner({}, {}, PythonVisitor::kNoSite);
    return;
  }
  for_each_named_child(node, [&](TSNode child) {
    const PyKind kind = g.kind(child);
    if (kind != PyKind::Assignment && kind != PyKind::AugmentedAssignment) return false;
    const TSNode right = g.field(child, PyField::Right);
    if (ts_node_is_null(right)) return false;
    if (is_value_right_kind(g.kind(right))) {
      walk_value_references(v.context, right, v.source, "", node_start_line(right), v.out->calls);
    }
    return false;
  });
}

// Whether a string node can hold no node the walk reads: one without interpolations (its
// prefix, the text before its first quote, has only the letters r, b and u) and without
// errors, whose recovery may have put anything inside it.
bool is_plain_string(const PythonVisitor& v, TSNode node) {
  if (ts_node_has_error(node)) return false;
  const std::string_view rest = node_bytes(node, v.source);
  for (const char c : rest) {
    switch (c) {
      case '"':
      case '\'': return true;
      case 'r': case 'R': case 'b': case 'B': case 'u': case 'U': break;
      default: return false;
    }
  }
  return false;
}

// Whether a node of this kind may hold a statement, or is one the walk reads beyond its
// expressions. The other kinds hold expressions and patterns alone, in which the walk reads
// nothing but calls, their argument lists and the parts of a value under a call or an
// assignment met above them.
bool may_hold_statements(PyKind kind) {
  switch (kind) {
    case PyKind::Module:
    case PyKind::Block:
    case PyKind::IfStatement:
    case PyKind::ElifClause:
    case PyKind::ElseClause:
    case PyKind::ForStatement:
    case PyKind::WhileStatement:
    case PyKind::TryStatement:
    case PyKind::ExceptClause:
    case PyKind::FinallyClause:
    case PyKind::WithStatement:
    case PyKind::MatchStatement:
    case PyKind::CaseClause:
    case PyKind::FunctionDefinition:
    case PyKind::ClassDefinition:
    case PyKind::DecoratedDefinition:
    case PyKind::ExpressionStatement:
    case PyKind::Assignment:
    case PyKind::AugmentedAssignment: return true;
    default: return false;
  }
}

// A byte inside a character's encoding, never its first.
bool is_continuation_byte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Whether `text` is valid UTF-8, runs of ASCII four words at a time.
bool whole_text_is_utf8(std::string_view text) {
  constexpr std::uint64_t kHigh = 0x8080808080808080ULL;
  std::size_t i = 0;
  const std::size_t n = text.size();
  while (i < n) {
    if (i + 32 <= n) {
      std::uint64_t words[4];
      std::memcpy(words, text.data() + i, 32);
      if (((words[0] | words[1] | words[2] | words[3]) & kHigh) == 0) {
        i += 32;
        continue;
      }
    }
    if (i + 8 <= n) {
      std::uint64_t word;
      std::memcpy(&word, text.data() + i, 8);
      if ((word & kHigh) == 0) {
        i += 8;
        continue;
      }
    }
    if (static_cast<unsigned char>(text[i]) < 0x80) {
      ++i;
    } else if (decode_utf8(text, i) < 0) {
      return false;
    }
  }
  return true;
}

// Whether a node of this kind may hold a binding of a name with neither a "(" after its
// first byte nor a table or tuple: a generator's loop (`(x for x in xs)`), "with a as b",
// a case's capture (`case [x] as y`).
bool may_bind_names(PyKind kind) {
  switch (kind) {
    case PyKind::GeneratorExpression:
    case PyKind::WithClause:
    case PyKind::WithItem:
    case PyKind::CasePattern: return true;
    default: return false;
  }
}

bool holds_values(PyKind kind) {
  switch (kind) {
    case PyKind::List:
    case PyKind::Tuple:
    case PyKind::Set:
    case PyKind::Dictionary:
    case PyKind::ExpressionList: return true;
    default: return false;
  }
}

// Whether `node`, a child of `parent`, names types: an annotation, or a subscript's index
// (`Callable[[Request], None]`); a subscript's value (`[f, g][i]`) is a value.
bool names_types(const PythonVisitor::OpenNode& parent, TSNode node) {
  if (parent.kind == PyKind::Type) return true;
  return parent.kind == PyKind::Subscript && ts_node_start_byte(node) != ts_node_start_byte(parent.node);
}

}  // namespace

PythonVisitor::PythonVisitor(const PythonGrammar& grammar, const ExtractContext& ctx, std::string_view text,
                             FileExtraction& record)
    : g(grammar),
      context(ctx),
      source(text),
      source_is_utf8(whole_text_is_utf8(text)),
      out(&record) {}

std::string_view PythonVisitor::text(TSNode node) const {
  if (!source_is_utf8) return node_text(node, source);
  const std::string_view bytes = node_bytes(node, source);
  if (bytes.empty()) return bytes;
  // A valid source cut on character boundaries is valid; cut inside a character it is not.
  const std::size_t end = static_cast<std::size_t>(bytes.data() - source.data()) + bytes.size();
  if (is_continuation_byte(bytes.front()) || (end < source.size() && is_continuation_byte(source[end]))) return {};
  return bytes;
}

Descend PythonVisitor::enter(TSNode node, TSSymbol symbol) {
  const PyKind kind = g.kind_of(symbol);
  // The node's entry is made in its place, the parent's entry just below it: nothing the
  // node's reading does opens or closes an entry.
  OpenNode& entry = open_nodes.emplace_back();
  entry.node = node;
  entry.kind = kind;
  if (open_nodes.size() > 1) {
    OpenNode& parent = open_nodes[open_nodes.size() - 2];
    if (parent.awaits_first) {
      parent.awaits_first = false;
      // The first child entered is the statement's first child when it starts where the
      // statement does in a tree without errors (no leaf was passed over before it).
      const bool first = !ts_node_has_error(parent.node) && ts_node_start_byte(node) == ts_node_start_byte(parent.node) &&
                         ts_node_is_named(node);
      read_expression_statement(parent, first ? node : TSNode{}, kind);
    }
    if (parent.awaits_function) {
      parent.awaits_function = false;
      pending_expect = Expect::None;
      python_record_call(*this, parent.node, node, kind, true);
      if (pending_expect != Expect::None) {
        parent.expect = pending_expect;
        parent.expected = pending_expected;
        parent.owner = pending_owner;
      }
    }
    if (parent.expected == node.id || (parent.expected == nullptr && is_argument_list_of(parent, node, kind))) {
      switch (parent.expect) {
        case Expect::Arguments:
          entry.role = ValueRole::Arguments;
          entry.owner = parent.owner;
          break;
        case Expect::Assignment:
          entry.expect = Expect::Value;
          entry.expected = parent.then_expected;
          entry.owner = parent.owner;
          break;
        case Expect::Value:
          if (kind == PyKind::Assignment) {
            // A chained assignment, a = b = value: the value is the innermost right-hand side.
            entry.expect = Expect::Value;
            entry.expected = g.field(node, PyField::Right).id;
            entry.owner = parent.owner;
            break;
          }
          read_value_part(entry, parent.owner, node_start_line(node), false);
          break;
        case Expect::None: break;
      }
    } else if (parent.role != ValueRole::None && ts_node_is_named(node)) {
      const std::uint32_t index = parent.named_seen++;
      if (parent.role == ValueRole::Arguments) {
        const std::size_t site = owners[parent.owner].site;
        if (kind == PyKind::KeywordArgument && site != kNoSite) {
          // The name opens a keyword argument without errors.
          out->calls[site].tags.emplace_back(
              text(ts_node_has_error(node) ? g.field(node, PyField::Name) : ts_node_child(node, 0)));
        }
        read_value_part(entry, parent.owner, node_start_line(node), true);
      } else if (parent.role == ValueRole::Container || index != 1) {  // a condition names no handler
        read_value_part(entry, parent.owner, parent.line, true);
      }
    }
  }
  if (entry.role == ValueRole::None && entry.expect == Expect::None && holds_values(kind) && open_nodes.size() > 1 &&
      !names_types(open_nodes[open_nodes.size() - 2], node)) {
    // A table or tuple that no call or assignment reads (a receiver, `{..}.get(k)`; an
    // operand, `args + (f,)`; several values returned or yielded; a comparison's) hands
    // on the functions it names all the same.
    entry.role = ValueRole::Container;
    entry.owner = add_owner({}, {}, kNoSite);
    entry.line = node_start_line(node);
  }
  pending_expect = Expect::None;
  const Descend descend = visit(node, kind);
  entry.awaits_function = pending_call;
  entry.awaits_first = pending_statement;
  pending_call = false;
  pending_statement = false;
  if (pending_expect != Expect::None) {
    entry.expect = pending_expect;
    entry.expected = pending_expected;
    entry.then_expected = pending_then_expected;
    entry.owner = pending_owner;
  }
  if (descend != Descend::Children) return descend;
  // A leaf (a name, a number among the arguments) has nothing to descend into: the checks
  // below would each answer so, at a search of the source apiece.
  if (ts_node_child_count(node) == 0) return Descend::Skip;
  if (entry.role != ValueRole::None || entry.expect != Expect::None) {
    // Only named children are read as parts or expected, and a name among them is a leaf.
    return ts_node_named_child_count(node) == 0 ? Descend::Skip : Descend::NamedLeaves;
  }
  // An expression holds no call without a "(" after its first byte (a call's argument list
  // or generator opens with one after its function), and no table or tuple without a "[",
  // "{" or ",", so nothing the walk reads; unless it holds an error, whose recovery may have
  // put anything inside. This passes over names, attributes and plain operations.
  if (!may_hold_statements(kind) && !may_bind_names(kind) && !holds_paren(node) && !holds_container(node) &&
      !holds_walrus(node) && !ts_node_has_error(node)) {
    return Descend::Skip;
  }
  // A node whose children are all leaves holds nothing the walk reads (every kind it reads
  // has children; its descendants are then exactly its children).
  if (ts_node_descendant_count(node) == ts_node_child_count(node) + 1) return Descend::Skip;
  // A call recorded when its function is entered: the function may be a name, a leaf.
  return entry.awaits_function ? Descend::NamedLeaves : Descend::Children;
}

void PythonVisitor::read_expression_statement(OpenNode& statement, TSNode first, PyKind first_kind) {
  pending_expect = Expect::None;
  visit_expression_statement(*this, statement.node, first, first_kind);
  if (pending_expect == Expect::None) return;
  statement.expect = pending_expect;
  statement.expected = pending_expected;
  statement.then_expected = pending_then_expected;
  statement.owner = pending_owner;
  pending_expect = Expect::None;
}

bool PythonVisitor::is_argument_list_of(const OpenNode& call, TSNode node, PyKind kind) const {
  // A call without errors is its function, then its arguments, with at most extras between
  // them; the function may be a generator too, but it starts where the call does.
  return call.expect == Expect::Arguments && (kind == PyKind::ArgumentList || kind == PyKind::GeneratorExpression) &&
         ts_node_start_byte(node) > ts_node_start_byte(call.node);
}

std::uint32_t PythonVisitor::add_owner(std::string_view receiver, std::string_view callee, std::size_t site) {
  owners.push_back({receiver, callee, out->calls.size(), site});
  return static_cast<std::uint32_t>(owners.size() - 1);
}

void PythonVisitor::read_value_part(OpenNode& entry, std::uint32_t owner, std::uint32_t line, bool check_string) {
  const TSNode node = entry.node;
  // A string literal among the parts names nothing.
  switch (check_string ? container_child_role(node, source) : argument_role(node)) {
    case ArgumentRole::Container:
      if (language_pairs_class_and_method(node)) {
        std::optional<std::string> cls;
        std::optional<std::string> method;
        class_method_pair(node, source, 0, cls, method);
        if (cls && method) return;  // a string reference: none of its parts is walked
      }
      entry.role = ValueRole::Container;
      break;
    case ArgumentRole::Conditional: entry.role = ValueRole::Conditional; break;
    case ArgumentRole::Name: {
      const std::string_view name = value_reference_name(node, source);
      if (name.empty()) return;
      pending_refs.push_back({name, ts_node_start_byte(node), line, owner});
      // A plain name that a function around it binds is that function's local or parameter:
      // decided when the function is left.
      if (open_functions != 0 && g.is(node, PyKind::Identifier)) {
        undecided_refs.push_back(static_cast<std::uint32_t>(pending_refs.size() - 1));
      }
      return;
    }
    case ArgumentRole::Call:  // followed only under a context string, which these lack
    case ArgumentRole::None: return;
  }
  entry.owner = owner;
  entry.line = line;
}

namespace {

// The names a binding target binds: a name, or the names of a tuple or list of targets
// (attributes and subscripts bind none). The target's own nodes are read, never the
// statement's others.
void target_names(const PythonVisitor& v, TSNode target, std::vector<PythonVisitor::BoundName>& out, bool elsewhere) {
  const PythonGrammar& g = v.g;
  std::vector<TSNode>& stack = v.target_stack;
  stack.clear();
  if (!ts_node_is_null(target)) stack.push_back(target);
  while (!stack.empty()) {
    const TSNode node = stack.back();
    stack.pop_back();
    switch (g.kind(node)) {
      case PyKind::Identifier: out.push_back({v.text(node), elsewhere}); break;
      case PyKind::PatternList:
      case PyKind::TuplePattern:
      case PyKind::ListPattern:
      case PyKind::ListSplatPattern:
      case PyKind::ParenthesizedExpression:
      case PyKind::Tuple:
      case PyKind::List:
      case PyKind::AsPatternTarget: {
        // In source order: the last child is taken first.
        const std::size_t at = stack.size();
        for_each_named_child(node, [&](TSNode part) {
          stack.push_back(part);
          return false;
        });
        std::reverse(stack.begin() + static_cast<std::ptrdiff_t>(at), stack.end());
        break;
      }
      default: break;
    }
  }
}

// The parameter names of a parameter list (a function's or a lambda's).
// The names a parameter list binds, into `out`. Each default value is read on the way: a
// lambda's or function's default values are read where it is made (`lambda r,
// meth=self.proxy_open: meth(r)`, urllib's ProxyHandler, hands the method on as a value, as
// `def run(x, hook=_default_hook)` hands on the hook).
void read_parameters(PythonVisitor& v, TSNode parameters, std::vector<PythonVisitor::BoundName>& out) {
  const PythonGrammar& g = v.g;
  for_each_named_child(parameters, [&](TSNode p) {
    switch (g.kind(p)) {
      case PyKind::Identifier: out.push_back({v.text(p), false}); break;
      case PyKind::DefaultParameter:
      case PyKind::TypedDefaultParameter: {
        const TSNode value = g.field(p, PyField::Value);
        if (!ts_node_is_null(value)) {
          walk_value_references(v.context, value, v.source, "", node_start_line(value), v.out->calls);
        }
        target_names(v, g.field(p, PyField::Name), out, false);
        break;
      }
      case PyKind::TypedParameter:
      case PyKind::ListSplatPattern:
      case PyKind::DictionarySplatPattern:
        if (ts_node_named_child_count(p) != 0) {
          TSNode first = ts_node_named_child(p, 0);
          if (!g.is(first, PyKind::Identifier) && ts_node_named_child_count(first) != 0) first = ts_node_named_child(first, 0);
          if (g.is(first, PyKind::Identifier)) out.push_back({v.text(first), false});
        }
        break;
      default: break;
    }
    return false;
  });
}

}  // namespace

void PythonVisitor::open_binder(TSNode node, Binder::Kind kind, TSNode parameters) {
  Binder b;
  b.node = node.id;
  b.kind = kind;
  b.start_byte = ts_node_start_byte(node);
  b.names_at = static_cast<std::uint32_t>(bound.size());
  if (kind != Binder::Kind::Class) {
    read_parameters(*this, parameters, bound);
    ++open_functions;
  }
  b.params_end = static_cast<std::uint32_t>(bound.size());
  b.undecided_at = static_cast<std::uint32_t>(undecided_refs.size());
  binders.push_back(b);
}

void PythonVisitor::bind_target(TSNode target, bool elsewhere) {
  if (binders.empty() || binders.back().kind != Binder::Kind::Function) return;
  target_names(*this, target, bound, elsewhere);
}

bool PythonVisitor::is_parameter(std::string_view name) const {
  for (auto it = binders.rbegin(); it != binders.rend(); ++it) {
    if (it->kind != Binder::Kind::Function && it->kind != Binder::Kind::NamedLambda) continue;
    for (std::uint32_t i = it->names_at; i < it->params_end; ++i) {
      if (bound[i].name == name) return true;
    }
  }
  return false;
}

void PythonVisitor::close_binder() {
  const Binder b = binders.back();
  binders.pop_back();
  if (b.kind == Binder::Kind::Class) {
    bound.resize(b.names_at);
    return;
  }
  --open_functions;
  const std::span<const BoundName> names(bound.data() + b.names_at, bound.size() - b.names_at);
  if (b.kind == Binder::Kind::Function) {
    // Its own names, those it declares global or nonlocal (or binds to a function) left out.
    std::vector<std::string_view> elsewhere_names;
    for (const BoundName& n : names) {
      if (n.elsewhere) elsewhere_names.push_back(n.name);
    }
    std::sort(elsewhere_names.begin(), elsewhere_names.end());
    for (const BoundName& n : names) {
      if (n.elsewhere || n.name.empty()) continue;
      if (std::binary_search(elsewhere_names.begin(), elsewhere_names.end(), n.name)) continue;
      function_names.emplace_back(b.start_byte, n.name);
    }
  }
  const std::size_t refs = undecided_refs.size() - b.undecided_at;
  if (refs != 0 && !names.empty()) {
    // A name is bound here when the scope binds it and declares it nowhere else. A long
    // function with many references is asked through a hashed set, built once.
    std::unordered_set<std::string_view> own;
    std::unordered_set<std::string_view> elsewhere;
    const bool hashed = names.size() * refs > 256;
    if (hashed) {
      for (const BoundName& n : names) (n.elsewhere ? elsewhere : own).insert(n.name);
    }
    const auto binds = [&](std::string_view name) {
      if (name.empty()) return false;
      if (hashed) return own.contains(name) && !elsewhere.contains(name);
      bool found = false;
      for (const BoundName& n : names) {
        if (n.name != name) continue;
        if (n.elsewhere) return false;
        found = true;
      }
      return found;
    };
    std::size_t kept = b.undecided_at;
    for (std::size_t i = b.undecided_at; i < undecided_refs.size(); ++i) {
      PendingRef& r = pending_refs[undecided_refs[i]];
      if (binds(r.name)) {
        r.dropped = true;
      } else {
        undecided_refs[kept++] = undecided_refs[i];
      }
    }
    undecided_refs.resize(kept);
  }
  bound.resize(b.names_at);
}

void PythonVisitor::place_value_references() {
  if (pending_refs.empty()) {
    out->calls.shrink_to_fit();  // the walk reserved room for a call at every "("
    return;
  }
  // Where each belongs; among references placed alike, those of the owner met first first,
  // and an owner's own in walk order: the order of one walk per owner when it was met.
  // Owners are made in walk order while the call records only grow, so the owners' order is
  // already the order of their places: a stable count by owner sorts the references. Most
  // files meet them in that order already.
  const auto by_owner = [](const PendingRef& a, const PendingRef& b) { return a.owner < b.owner; };
  if (!std::is_sorted(pending_refs.begin(), pending_refs.end(), by_owner)) {
    std::vector<std::uint32_t> next_slot(owners.size() + 1, 0);
    for (const PendingRef& r : pending_refs) ++next_slot[r.owner + 1];
    for (std::size_t i = 1; i < next_slot.size(); ++i) next_slot[i] += next_slot[i - 1];
    std::vector<PendingRef> sorted(pending_refs.size());
    for (const PendingRef& r : pending_refs) sorted[next_slot[r.owner]++] = r;
    pending_refs = std::move(sorted);
  }
  std::vector<CallSite>& calls = out->calls;
  std::vector<CallSite> merged;
  // Room for exactly what stays: a list with room to spare is copied again when the file's
  // facts are trimmed.
  const auto kept = static_cast<std::size_t>(
      std::count_if(pending_refs.begin(), pending_refs.end(), [](const PendingRef& r) { return !r.dropped; }));
  merged.reserve(calls.size() + kept);
  std::size_t moved = 0;  // calls[0, moved) are in `merged`
  std::string consumer;
  std::size_t consumer_owner = static_cast<std::size_t>(-1);
  for (const PendingRef& r : pending_refs) {
    if (r.dropped) continue;
    const RefOwner& owner = owners[r.owner];
    // The owner's own records and everything before them stand before its references.
    if (owner.at > moved) {
      merged.insert(merged.end(), std::make_move_iterator(calls.begin() + static_cast<std::ptrdiff_t>(moved)),
                    std::make_move_iterator(calls.begin() + static_cast<std::ptrdiff_t>(owner.at)));
      moved = owner.at;
    }
    if (r.owner != consumer_owner) {
      consumer.assign(owner.receiver.empty() ? owner.callee : owner.receiver);
      if (!owner.receiver.empty()) consumer.append(".").append(owner.callee);
      consumer_owner = r.owner;
    }
    // As `make_reference` makes it, built where it stays.
    merged.emplace_back(std::string(r.name), std::string(kValueRefMarker), consumer, std::string(),
                        std::vector<std::string>(), std::nullopt, r.line, r.byte, std::uint8_t{0});
  }
  merged.insert(merged.end(), std::make_move_iterator(calls.begin() + static_cast<std::ptrdiff_t>(moved)),
                std::make_move_iterator(calls.end()));
  calls = std::move(merged);
  pending_refs.clear();
}


Descend PythonVisitor::visit(TSNode node, PyKind kind) {
  switch (kind) {
    case PyKind::Call: visit_call(*this, node); break;
    case PyKind::Lambda:
      open_binder(node, node.id == named_lambda ? Binder::Kind::NamedLambda : Binder::Kind::Lambda,
                  g.field(node, PyField::Parameters));
      break;
    case PyKind::FunctionDefinition: {
      // A function defined in a function is a callable of the file by its name, not a local.
      const TSNode name = g.field(node, PyField::Name);
      if (!binders.empty() && binders.back().kind == Binder::Kind::Function) bound.push_back({text(name), true});
      visit_function(*this, node, name);
      open_binder(node, Binder::Kind::Function, g.field(node, PyField::Parameters));
      break;
    }
    case PyKind::ClassDefinition:
      visit_class(*this, node);
      open_binder(node, Binder::Kind::Class, TSNode{});
      break;
    case PyKind::AugmentedAssignment:
    case PyKind::ForStatement:
    case PyKind::ForInClause: bind_target(g.field(node, PyField::Left), false); break;
    case PyKind::NamedExpression: bind_target(g.field(node, PyField::Name), false); break;
    case PyKind::AsPattern: bind_target(g.field(node, PyField::Alias), false); break;
    case PyKind::GlobalStatement:
    case PyKind::NonlocalStatement:
      if (!binders.empty() && binders.back().kind == Binder::Kind::Function) {
        for_each_named_child(node, [&](TSNode n) {
          if (g.is(n, PyKind::Identifier)) bound.push_back({text(n), true});
          return false;
        });
      }
      return Descend::Skip;
    // Read when the walk enters its first child, the assignment it mostly is: the records it
    // makes stand where they would have, as nothing is recorded in between. A statement
    // whose children are all leaves holds no assignment and yields nothing.
    case PyKind::ExpressionStatement: pending_statement = true; break;
    case PyKind::Assignment:
      python_collect_all_names(*this, node);
      if (!binders.empty() && binders.back().kind == Binder::Kind::Function) {
        // A name given a lambda is a callable of the file (`protocol_factory = lambda: ...`).
        const bool read = node.id == statement_assignment;
        const TSNode right = read ? statement_right : g.field(node, PyField::Right);
        const TSNode left = read && !ts_node_is_null(statement_left) ? statement_left : g.field(node, PyField::Left);
        bind_target(left, g.is(right, PyKind::Lambda));
      }
      break;
    case PyKind::Decorator: decorator_reference(*this, node); break;
    case PyKind::ReturnStatement:
      // A function that returns a function by name hands it to its caller, as a call's
      // argument hands it to the callee (a factory's inner function, a pickling table).
      if (ts_node_named_child_count(node) != 0) {
        pending_expect = Expect::Value;
        pending_expected = ts_node_named_child(node, 0).id;
        pending_owner = add_owner({}, {}, kNoSite);
      }
      break;
    case PyKind::ImportStatement:
    case PyKind::ImportFromStatement: {
      const std::string_view trimmed = trim_white_space(text(node));
      ImportFact fact = python_import_fact(trimmed, node_start_line(node), ts_node_start_byte(node));
      if (fact.kind == "from-import" && fact.target.starts_with('.')) {
        // A relative module names the one package it stands for, not every module of the name.
        if (std::optional<std::string> absolute = python_absolute_module(module_path, fact.target)) {
          fact.target = std::move(*absolute);
        } else {
          // Its dots climb above the packages the module's name holds: the directory they
          // reach says what it names (the modules there of a namespace package), and a
          // target still relative names nothing of the tree.
          for (ImportFact& f : python_climbing_import(out->path, fact, context.probes)) out->imports.push_back(std::move(f));
          return Descend::Skip;
        }
      }
      out->imports.push_back(std::move(fact));
      return Descend::Skip;  // nothing an import holds yields facts
    }
    case PyKind::String:
      if (is_plain_string(*this, node)) return Descend::Skip;
      break;
    default: break;
  }
  return Descend::Children;
}

void PythonVisitor::leave(TSNode node) {
  const PyKind kind = open_nodes.back().kind;
  open_nodes.pop_back();
  if (!open_nodes.empty()) open_nodes.back().last_child = kind;
  if (!binders.empty() && binders.back().node == node.id) close_binder();
  if (!scopes.opened_by(node)) return;
  if (scopes.innermost().kind == PythonScope::Kind::Class) python_leave_class_fields(*this, scopes.innermost());
  close_scope();
}

void PythonVisitor::close_scope() {
  scopes.close();
  if (!scopes.empty()) scope_path_text.resize(scopes.innermost().path_size);
}

std::string PythonVisitor::qualified_name(std::string_view name) const {
  const std::string_view scope = scope_name();
  std::string out;
  out.reserve(scope.size() + 1 + name.size());
  out.append(scope).append(".").append(name);
  return out;
}

PythonScope& PythonVisitor::open_scope(TSNode node, PythonScope frame, std::string_view name) {
  // The module frame, at the bottom, is named: every frame above it has a named one below.
  if (scopes.empty()) {
    scope_path_text.assign(name);
  } else if (frame.named) {
    scope_path_text.resize(scopes.innermost().path_size);
    scope_path_text.append(".").append(name);
  } else {
    scope_path_text.resize(scopes.innermost().path_size);
  }
  frame.path_size = static_cast<std::uint32_t>(scope_path_text.size());
  return ts_node_is_null(node) ? scopes.open_unbound(std::move(frame)) : scopes.open(node, std::move(frame));
}

PythonScope* PythonVisitor::enclosing_class() {
  return scopes.innermost_where([](const PythonScope& f) { return f.kind == PythonScope::Kind::Class; });
}

bool PythonVisitor::directly_in_class() const {
  const PythonScope* named = scopes.innermost_where([](const PythonScope& f) { return f.named; });
  return named != nullptr && named->kind == PythonScope::Kind::Class;
}

bool PythonVisitor::in_function() const {
  return scopes.innermost_where([](const PythonScope& f) { return f.kind == PythonScope::Kind::Function; }) !=
         nullptr;
}

void python_push_callable(PythonVisitor& v, ExtractedCallable c) {
  const std::size_t dot = c.qualified_name.rfind('.');
  if (dot != std::string::npos) {
    const std::string_view owner = std::string_view(c.qualified_name).substr(0, dot);
    // Mostly the innermost frame owns it: that frame keeps its entry, found once.
    PythonScope& scope = v.scopes.innermost();
    const bool own = owner == v.scope_name();
    std::vector<std::uint32_t>* members = own ? scope.members : nullptr;
    if (members == nullptr) {
      auto it = v.members_by_owner.find(owner);
      if (it == v.members_by_owner.end()) {
        it = v.members_by_owner.emplace(std::string(owner), std::vector<std::uint32_t>{}).first;
      }
      members = &it->second;
      if (own) scope.members = members;
    }
    members->push_back(c.start_byte);
  }
  v.out->callables.push_back(std::move(c));
}

Visibility python_visibility(std::string_view name) {
  if (name.size() > 1 && name.starts_with("__") && name.ends_with("__")) return Visibility::Public;
  if (name.starts_with("_")) return Visibility::Private;
  return Visibility::Public;
}

namespace {

// The module path of the module file or package directory `base` (without ".py") names, read
// on the file system; none when neither exists.
std::optional<std::string> module_at(const std::string& base, NeighbourProbes* probes) {
  if (probe_exists(probes, base + ".py")) return python_module_path(base + ".py", probes);
  if (probe_exists(probes, base + "/__init__.py")) {
    std::string path = python_module_path(base + "/__init__.py", probes);
    if (path.ends_with(".__init__")) path.resize(path.size() - 9);
    return path;
  }
  return std::nullopt;
}

}  // namespace

std::vector<ImportFact> python_climbing_import(std::string_view file, const ImportFact& fact, NeighbourProbes* probes) {
  std::size_t dots = 0;
  while (dots < fact.target.size() && fact.target[dots] == '.') ++dots;
  const std::string_view rest = trim_white_space(std::string_view(fact.target).substr(dots));
  // The directory one dot names is the file's own; each further dot goes one up.
  std::string dir(file);
  for (std::size_t i = 0; i < dots; ++i) {
    const std::size_t slash = dir.rfind('/');
    if (slash == std::string::npos || slash == 0) return {fact};
    dir.resize(slash);
  }
  if (!rest.empty()) {
    std::string base = dir + "/" + std::string(rest);
    std::replace(base.begin(), base.end(), '.', '/');
    base.replace(0, dir.size(), dir);  // the directory's own dots are no separators
    std::optional<std::string> module = module_at(base, probes);
    if (!module) return {fact};
    ImportFact resolved = fact;
    resolved.target = std::move(*module);
    return {resolved};
  }
  // `from .. import b`: each name a module there, bound as `import m as b`.
  std::vector<ImportFact> out;
  std::string_view names = fact.alias;
  while (!names.empty()) {
    const std::size_t comma = names.find(',');
    const std::string_view item = trim_white_space(names.substr(0, comma));
    names = comma == std::string_view::npos ? std::string_view{} : names.substr(comma + 1);
    const std::size_t as = item.find(" as ");
    const std::string_view name = trim_white_space(item.substr(0, as));
    const std::string_view local = as == std::string_view::npos ? name : trim_white_space(item.substr(as + 4));
    if (name.empty() || name == "*") continue;
    if (std::optional<std::string> module = module_at(dir + "/" + std::string(name), probes)) {
      ImportFact bound = fact;
      bound.kind = "import";
      bound.target = std::move(*module);
      bound.alias = local;
      out.push_back(std::move(bound));
    }
  }
  if (out.empty()) out.push_back(fact);
  return out;
}

std::optional<std::string> python_absolute_module(std::string_view module_path, std::string_view relative) {
  std::size_t dots = 0;
  while (dots < relative.size() && relative[dots] == '.') ++dots;
  const std::string_view rest = trim_white_space(relative.substr(dots));
  std::vector<std::string_view> parts;
  for (std::size_t start = 0; start <= module_path.size();) {
    const std::size_t dot = std::min(module_path.find('.', start), module_path.size());
    parts.push_back(module_path.substr(start, dot - start));
    start = dot + 1;
  }
  // A package's "__init__" module stands for the package itself; any other module for the
  // package that holds it. Each dot after the first goes one package up.
  parts.pop_back();
  if (dots == 0 || parts.size() < dots) return std::nullopt;
  parts.resize(parts.size() - (dots - 1));
  std::string out;
  for (std::string_view p : parts) {
    if (p.empty()) return std::nullopt;
    if (!out.empty()) out += '.';
    out += p;
  }
  if (!rest.empty()) out.append(".").append(rest);
  return out;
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

}  // namespace qov
