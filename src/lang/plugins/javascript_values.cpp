// The names a JavaScript or TypeScript module hands on without calling them: a function
// passed as an argument (`forEach(revokeDraft)`), stored (`obj.set = fail`, `x = x ?? cmp`,
// `[a, b]`), defaulted to, returned, exported under another name, decorated with, rendered
// as a JSX component (`<Badge />`), or read as an object (`fn.call`, `Impl.prototype`); and
// the methods of an object literal, which travel with the object (`{ ownKeys(s) {...} }`
// handed to `new Proxy`). Each becomes a value reference where it stands, so the code around
// it uses what it names. Only names that stand for a function of the module, or that the
// module imports, are recorded: any other identifier is a variable.
//
// These references keep code alive and make no call edge of their own, so they are recorded
// in dead-code runs only; the call graph of any other run is the walk's alone.
#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/unicode.hpp"
#include "lang/plugins/attrs.hpp"
#include "lang/plugins/javascript_visitor.hpp"
#include "lang/plugins/node_text.hpp"
#include "lang/plugins/registrar.hpp"

namespace qov {
namespace {

bool is_field(TSNode parent, const char* field, TSNode child) {
  const TSNode f = ts_node_child_by_field_name(parent, field, static_cast<std::uint32_t>(std::strlen(field)));
  return !ts_node_is_null(f) && ts_node_eq(f, child);
}

// Whether an identifier that is a child of `parent` reads a value there (rather than naming
// what a declaration binds, a parameter, an assignment's target or the callee of a call,
// which the call site stands for already).
bool reads_value(TSNode parent, TSNode id) {
  const std::string_view kind = ts_node_type(parent);
  static constexpr std::string_view kAnyChild[] = {
      "arguments",          "array",          "return_statement",  "parenthesized_expression", "spread_element",
      "ternary_expression", "binary_expression", "sequence_expression", "yield_expression",     "await_expression",
      "as_expression",      "satisfies_expression", "non_null_expression", "type_assertion",     "template_substitution",
      "jsx_expression",     "decorator",      "export_statement"};
  if (std::find(std::begin(kAnyChild), std::end(kAnyChild), kind) != std::end(kAnyChild)) return true;
  if (kind == "assignment_expression" || kind == "augmented_assignment_expression" || kind == "assignment_pattern") {
    return is_field(parent, "right", id);
  }
  if (kind == "variable_declarator" || kind == "required_parameter" || kind == "optional_parameter") {
    return is_field(parent, "value", id);
  }
  if (kind == "export_specifier") return is_field(parent, "name", id);
  if (kind == "member_expression") return is_field(parent, "object", id);
  if (kind == "arrow_function") return is_field(parent, "body", id);
  if (kind == "jsx_opening_element" || kind == "jsx_self_closing_element") return is_field(parent, "name", id);
  return false;
}

struct ValueWalk {
  const JsGrammar& g;
  std::string_view source;
  // The local names that stand for a function: the module's own, and what it imports (under
  // the name the exporting module gives it).
  const std::unordered_map<std::string, std::string>& names;
  FileExtraction& out;
  std::vector<CallSite> found;
  std::vector<TSNode> open;
  std::unordered_set<std::string> accessed;   // member names recorded so far
  std::unordered_set<std::string> handed_on;  // and those handed on as values
  std::unordered_map<std::uint32_t, std::string> handlers;  // the inline handlers by their start

  std::string_view text(TSNode node) const { return ts_node_is_null(node) ? std::string_view() : node_text(node, source); }

  void reference(std::string name, TSNode at) {
    found.push_back(make_reference(kValueRefMarker, std::move(name), {}, {}, ts_node_start_point(at).row + 1,
                                   ts_node_start_byte(at)));
  }

  Descend enter(TSNode node) {
    const TSNode parent = open.empty() ? TSNode{} : open.back();
    open.push_back(node);
    if (ts_node_is_null(parent)) return Descend::Children;
    if (g.is(node, JsKind::Identifier) && reads_value(parent, node)) {
      const auto it = names.find(std::string(text(node)));
      if (it != names.end()) reference(it->second, node);
    } else if (g.is(node, JsKind::MethodDefinition) && g.is(parent, JsKind::Object)) {
      // Stands at the object, outside the method's own span.
      std::string name(text(g.field(node, JsField::Name)));
      if (!name.empty()) reference(std::move(name), parent);
    } else if (g.is(node, JsKind::AssignmentExpression)) {
      member_function(node);
    } else if (g.is(node, JsKind::MemberExpression)) {
      member_access(parent, node);
    } else if (g.is(node, JsKind::CallExpression)) {
      super_call(node);
      handed_handlers(node);
    }
    return Descend::Children;
  }

  // `socket.onopen = (e) => ...`: the function is stored in the member, handed on with the
  // object (the runtime's callbacks are set so). The reference stands just after the
  // assignment, which is the function's own span.
  void member_function(TSNode assignment) {
    const TSNode left = g.field(assignment, JsField::Left);
    const JsKind right = g.kind(g.field(assignment, JsField::Right));
    if (!g.is(left, JsKind::MemberExpression)) return;
    if (right != JsKind::ArrowFunction && right != JsKind::FunctionExpression) return;
    std::string name(text(g.field(left, JsField::Property)));
    if (name.empty()) return;
    found.push_back(make_reference(kValueRefMarker, std::move(name), {}, {}, ts_node_end_point(assignment).row + 1,
                                   ts_node_end_byte(assignment)));
  }

  // `a.size`, `this.isRunning = true` (not a call's callee): runs a getter or setter of the
  // name, when one is so named.
  // Handed on as a value (`sort(VirtualAction.sortActions)`), it is a method called later.
  void member_access(TSNode parent, TSNode member) {
    if (g.is(parent, JsKind::CallExpression) && is_field(parent, "function", member)) return;
    const std::string name(text(g.field(member, JsField::Property)));
    if (name.empty()) return;
    if (accessed.insert(name).second) use(name, kPropertyAccess, member);
    if (g.is(parent, JsKind::MemberExpression) || !reads_value(parent, member)) return;  // `a.b.c` reads b
    if (handed_on.insert(name).second) use(name, kMemberValue, member);
  }

  void use(const std::string& name, std::string_view kind, TSNode at) {
    out.dynamic_uses.push_back(
        DynamicUse{name, std::string(kind), ts_node_start_point(at).row + 1, ts_node_start_byte(at)});
  }

  // An inline handler handed to a registrar (`xhr.addEventListener('error', (e) => ...)`) is
  // run by the registrar the code around it calls: a call of the handler there (its value
  // reference stands inside the handler itself).
  void handed_handlers(TSNode call) {
    const TSNode arguments = g.field(call, JsField::Arguments);
    if (handlers.empty() || ts_node_is_null(arguments)) return;
    for_each_child(arguments, [&](TSNode argument) {
      const auto it = handlers.find(ts_node_start_byte(argument));
      if (it == handlers.end()) return false;
      CallSite site;
      site.callee = it->second;
      site.line = ts_node_start_point(call).row + 1;
      site.byte = ts_node_start_byte(call);
      found.push_back(std::move(site));
      return false;
    });
  }

  // `super(...)` in a constructor constructs the base class: a call of the class's name, as
  // `new Base(...)` would be.
  void super_call(TSNode call) {
    const TSNode callee = g.field(call, JsField::Function);
    if (ts_node_is_null(callee) || std::string_view(ts_node_type(callee)) != "super") return;
    for (auto it = open.rbegin(); it != open.rend(); ++it) {
      const std::string_view kind = ts_node_type(*it);
      if (kind != "class" && kind != "class_declaration" && kind != "abstract_class_declaration") continue;
      const std::vector<std::string> bases = base_type_list(*it, source);
      if (bases.empty()) return;
      std::string_view base = trim_white_space(std::string_view(bases.front()).substr(0, bases.front().find('<')));
      base = base.substr(base.rfind('.') + 1);
      if (base.empty()) return;
      CallSite site;
      site.callee = std::string(base);
      site.line = ts_node_start_point(call).row + 1;
      site.byte = ts_node_start_byte(call);
      found.push_back(std::move(site));
      return;
    }
  }
  void leave(TSNode) { open.pop_back(); }
};

// `default as React, useState, useEffect as ue`: each local name with the imported one.
void imported_names(std::string_view list, std::unordered_map<std::string, std::string>& names) {
  while (!list.empty()) {
    const std::size_t comma = list.find(',');
    std::string_view item = trim_white_space(list.substr(0, comma));
    std::string_view imported = item;
    std::string_view local = item;
    if (const std::size_t as = item.find(" as "); as != std::string_view::npos) {
      imported = trim_white_space(item.substr(0, as));
      local = trim_white_space(item.substr(as + 4));
    }
    // A default import goes by its local name: the exporting module's own name for it is not
    // written here.
    if (!local.empty() && !imported.empty()) names.emplace(local, imported == "default" ? local : imported);
    if (comma == std::string_view::npos) break;
    list.remove_prefix(comma + 1);
  }
}

}  // namespace

void js_value_references(const JsGrammar& g, TSNode root, std::string_view source, FileExtraction& out) {
  std::unordered_map<std::string, std::string> names;
  for (const ExtractedCallable& c : out.callables) {
    if (c.kind == ExtractedCallableKind::FreeFunction) names.emplace(c.name, c.name);
  }
  for (const ImportFact& fact : out.imports) {
    if (fact.kind == "from-import") imported_names(fact.alias, names);
  }
  ValueWalk walk{g, source, names, out, {}, {}, {}, {}, {}};
  for (const ExtractedCallable& c : out.callables) {
    if (c.kind == ExtractedCallableKind::NamedClosure && c.name.starts_with("handler_at_")) {
      walk.handlers.emplace(c.start_byte, c.name);
    }
  }
  walk_tree(root, walk);
  if (walk.found.empty()) return;
  // In among the walk's sites by position; the walk's own order stays as it was.
  std::stable_sort(walk.found.begin(), walk.found.end(),
                   [](const CallSite& a, const CallSite& b) { return a.byte < b.byte; });
  std::vector<CallSite> merged;
  merged.reserve(out.calls.size() + walk.found.size());
  std::size_t next = 0;
  for (CallSite& site : out.calls) {
    while (next < walk.found.size() && walk.found[next].byte < site.byte) merged.push_back(std::move(walk.found[next++]));
    merged.push_back(std::move(site));
  }
  while (next < walk.found.size()) merged.push_back(std::move(walk.found[next++]));
  out.calls = std::move(merged);
}

}  // namespace qov
