// The export lists of JavaScript and TypeScript modules: the local names a module hands to
// its importers. What a module exports is called from outside the analysed code, so the
// dead-code analysis takes every exported name as a root, as it does with Python's
// `__all__`; the worker-module rule of the framework pass keeps a module's entry functions
// to its exported ones.
//
// Recorded, in source order, each as a `Reexport` of kind "export" with an empty target:
// - `export function f`, `export class C`, `export const f = ...` (every declared name);
// - `export default f` and `export default function f` (a name, never an anonymous value);
// - `export { a, b as c }` and `export { a } from './m'` (the local name `a`: the callable
//   that stands behind the export; a re-export names what the other module declares);
// - CommonJS: `module.exports = f`, `module.exports = { a, b: c }` (the values that are
//   plain names), `module.exports.x = ...` and `exports.x = ...` (the right-hand name when
//   it is one, else the member name, which names the function assigned there).
#include <string>
#include <utility>

#include "lang/plugins/javascript_visitor.hpp"
#include "lang/plugins/node_text.hpp"

namespace qov {
namespace {

void push_export(JsVisitor& v, std::string_view name) {
  if (name.empty()) return;
  v.out->reexports.push_back(Reexport{std::string(name), "export", {}});
}

bool is_named_function(JsKind kind) {
  return kind == JsKind::FunctionExpression || kind == JsKind::FunctionDeclaration ||
         kind == JsKind::GeneratorFunctionDeclaration || kind == JsKind::ClassDeclaration || kind == JsKind::Class;
}

// `function f`, `class C`, `const a = ..., b = ...`: the names the declaration binds.
void declared_names(JsVisitor& v, TSNode declaration) {
  const JsGrammar& g = v.g;
  if (g.is(declaration, JsKind::LexicalDeclaration) || g.is(declaration, JsKind::VariableDeclaration)) {
    for_each_child(declaration, [&](TSNode declarator) {
      const TSNode name = g.field(declarator, JsField::Name);
      if (g.is(declarator, JsKind::VariableDeclarator) && g.is(name, JsKind::Identifier)) push_export(v, v.text(name));
      return false;
    });
    return;
  }
  push_export(v, v.text(g.field(declaration, JsField::Name)));
}

// A value handed out as a whole (`export default x`, `module.exports = x`): a plain name,
// or a function or class with a name of its own.
void exported_value(JsVisitor& v, TSNode value) {
  const JsGrammar& g = v.g;
  if (g.is(value, JsKind::Identifier)) {
    push_export(v, v.text(value));
  } else if (is_named_function(g.kind(value))) {
    push_export(v, v.text(g.field(value, JsField::Name)));
  }
}

}  // namespace

void js_export_statement(JsVisitor& v, TSNode statement) {
  const JsGrammar& g = v.g;
  const TSNode declaration = g.field(statement, JsField::Declaration);
  if (!ts_node_is_null(declaration)) {
    declared_names(v, declaration);
    return;
  }
  const TSNode value = g.field(statement, JsField::Value);
  if (!ts_node_is_null(value)) {
    exported_value(v, value);
    return;
  }
  for_each_child(statement, [&](TSNode child) {
    if (g.is(child, JsKind::ExportClause)) {
      for_each_child(child, [&](TSNode specifier) {
        if (g.is(specifier, JsKind::ExportSpecifier)) {
          const TSNode name = g.field(specifier, JsField::Name);
          if (g.is(name, JsKind::Identifier)) push_export(v, v.text(name));
        }
        return false;
      });
    } else if (g.is(child, JsKind::Identifier)) {
      push_export(v, v.text(child));  // TypeScript's `export = f`
    }
    return false;
  });
}

void js_commonjs_exports(JsVisitor& v, TSNode assignment) {
  const JsGrammar& g = v.g;
  const TSNode left = g.field(assignment, JsField::Left);
  const TSNode right = g.field(assignment, JsField::Right);
  if (!g.is(left, JsKind::MemberExpression) || ts_node_is_null(right)) return;
  if (v.text(left) == "module.exports") {
    if (!g.is(right, JsKind::Object)) {
      exported_value(v, right);
      return;
    }
    for_each_child(right, [&](TSNode entry) {
      if (g.is(entry, JsKind::ShorthandPropertyIdentifier)) {
        push_export(v, v.text(entry));
      } else if (g.is(entry, JsKind::Pair)) {
        const TSNode value = g.field(entry, JsField::Value);
        if (g.is(value, JsKind::Identifier)) push_export(v, v.text(value));
      }
      return false;
    });
    return;
  }
  const std::string_view object = v.text(g.field(left, JsField::Object));
  if (object != "module.exports" && object != "exports") return;
  if (g.is(right, JsKind::Identifier)) {
    push_export(v, v.text(right));
  } else {
    push_export(v, v.text(g.field(left, JsField::Property)));
  }
}

}  // namespace qov
