// Import facts of JavaScript and TypeScript: one per import statement (all its bindings in
// one text), one per re-export from another module, and one per `require` whose result is
// bound to a name or an object pattern. A dynamic `import('x')` records nothing.
//
// Every fact carries the start line and byte of the whole statement that holds it.
#include <string>
#include <utility>
#include <vector>

#include "lang/plugins/javascript_visitor.hpp"
#include "lang/plugins/node_text.hpp"

namespace qov {
namespace {

void push_import(JsVisitor& v, TSNode statement, std::string kind, std::string target, std::string alias) {
  ImportFact fact;
  fact.kind = std::move(kind);
  fact.target = std::move(target);
  fact.alias = std::move(alias);
  fact.line = ts_node_start_point(statement).row + 1;
  fact.byte = ts_node_start_byte(statement);
  v.out->imports.push_back(std::move(fact));
}

// The module text of `require('m')`: the call's first string argument unquoted; empty when
// `call` is no such call (another callee, no argument list, no string argument).
std::string required_module(const JsVisitor& v, TSNode call) {
  const JsGrammar& g = v.g;
  if (!g.is(call, JsKind::CallExpression) || v.text(g.field(call, JsField::Function)) != "require") {
    return {};
  }
  const TSNode arguments = g.field(call, JsField::Arguments);
  if (ts_node_is_null(arguments)) return {};
  const std::optional<TSNode> module = first_string_child(arguments);
  return module ? js_node_text_unquoted(v.source, *module) : std::string{};
}

// "a, c" for `{ a, b: c }`: the local names an object pattern binds, in order (shorthand
// names and renamed ones; defaults and rest elements bind none here).
std::string pattern_names(const JsVisitor& v, TSNode pattern) {
  std::string out;
  for_each_child(pattern, [&](TSNode child) {
    std::string_view name;
    switch (v.g.kind(child)) {
      case JsKind::ShorthandPropertyIdentifierPattern: name = v.text(child); break;
      case JsKind::PairPattern: name = v.text(v.g.field(child, JsField::Value)); break;
      default: return false;
    }
    if (name.empty()) return false;
    if (!out.empty()) out += ", ";
    out += name;
    return false;
  });
  return out;
}

// The bindings of an import clause as "imported as local" texts, in order; a namespace
// import is its own fact, appended at once.
std::vector<std::string> clause_bindings(JsVisitor& v, TSNode statement, TSNode clause, const std::string& module) {
  const JsGrammar& g = v.g;
  std::vector<std::string> bindings;
  auto bind = [&](std::string_view imported, std::string_view local) {
    if (imported.empty()) return;
    bindings.push_back(imported == local ? std::string(imported) : std::string(imported) + " as " + std::string(local));
  };
  for_each_child(clause, [&](TSNode child) {
    switch (g.kind(child)) {
      case JsKind::Identifier: bind("default", v.text(child)); break;
      case JsKind::NamespaceImport: {
        TSNode local = g.field(child, JsField::Name);
        if (ts_node_is_null(local)) {
          for_each_child(child, [&](TSNode c) { return g.is(c, JsKind::Identifier) ? (local = c, true) : false; });
        }
        const std::string_view name = v.text(local);
        if (!name.empty()) push_import(v, statement, "import", module, std::string(name));
        break;
      }
      case JsKind::NamedImports:
        for_each_child(child, [&](TSNode specifier) {
          if (!g.is(specifier, JsKind::ImportSpecifier)) return false;
          const std::string_view imported = v.text(g.field(specifier, JsField::Name));
          const TSNode alias = g.field(specifier, JsField::Alias);
          bind(imported, ts_node_is_null(alias) ? imported : v.text(alias));
          return false;
        });
        break;
      default: break;
    }
    return false;
  });
  return bindings;
}

}  // namespace

std::string js_node_text_unquoted(std::string_view source, TSNode node) {
  std::string_view text = ts_node_is_null(node) ? std::string_view() : node_text(node, source);
  while (!text.empty() && (text.front() == '\'' || text.front() == '"')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == '\'' || text.back() == '"')) text.remove_suffix(1);
  return std::string(text);
}

void js_imports(JsVisitor& v, TSNode statement) {
  const JsGrammar& g = v.g;
  TSNode source = g.field(statement, JsField::Source);
  if (ts_node_is_null(source)) {
    const std::optional<TSNode> first = first_string_child(statement);
    if (!first) return;
    source = *first;
  }
  const std::string module = js_node_text_unquoted(v.source, source);
  if (module.empty()) return;
  TSNode clause{};
  bool has_clause = false;
  for_each_child(statement, [&](TSNode child) {
    has_clause = g.is(child, JsKind::ImportClause);
    if (has_clause) clause = child;
    return has_clause;
  });
  if (!has_clause) {
    push_import(v, statement, "import", module, "");
    return;
  }
  const std::vector<std::string> bindings = clause_bindings(v, statement, clause, module);
  if (bindings.empty()) return;
  std::string alias;
  for (const std::string& b : bindings) {
    if (!alias.empty()) alias += ", ";
    alias += b;
  }
  push_import(v, statement, "from-import", module, std::move(alias));
}

void js_declaration_requires(JsVisitor& v, TSNode declaration) {
  const JsGrammar& g = v.g;
  for_each_child(declaration, [&](TSNode declarator) {
    if (!g.is(declarator, JsKind::VariableDeclarator)) return false;
    const TSNode value = g.field(declarator, JsField::Value);
    const TSNode name = g.field(declarator, JsField::Name);
    // `var resolve = require('path').resolve`: one name of the module, as `{ resolve }` binds it.
    if (g.is(value, JsKind::MemberExpression) && g.is(name, JsKind::Identifier)) {
      std::string module = required_module(v, g.field(value, JsField::Object));
      const std::string_view member = v.text(g.field(value, JsField::Property));
      const std::string_view local = v.text(name);
      if (module.empty() || member.empty() || local.empty()) return false;
      std::string binding = member == local ? std::string(local) : std::string(member) + " as " + std::string(local);
      push_import(v, declaration, "from-import", std::move(module), std::move(binding));
      return false;
    }
    std::string module = required_module(v, value);
    if (module.empty()) return false;
    switch (g.kind(name)) {
      case JsKind::Identifier:
        push_import(v, declaration, "import", std::move(module), std::string(v.text(name)));
        break;
      case JsKind::ObjectPattern: {
        std::string names = pattern_names(v, name);
        if (!names.empty()) push_import(v, declaration, "from-import", std::move(module), std::move(names));
        break;
      }
      default: break;  // an array pattern, a missing name
    }
    return false;
  });
}

void js_statement_require(JsVisitor& v, TSNode statement) {
  const JsGrammar& g = v.g;
  const TSNode assignment = ts_node_named_child(statement, 0);
  if (!g.is(assignment, JsKind::AssignmentExpression)) return;
  const TSNode left = g.field(assignment, JsField::Left);
  if (!g.is(left, JsKind::Identifier)) return;
  std::string module = required_module(v, g.field(assignment, JsField::Right));
  if (!module.empty()) push_import(v, statement, "import", std::move(module), std::string(v.text(left)));
}

}  // namespace qov
