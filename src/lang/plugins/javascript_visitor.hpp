// The JavaScript and TypeScript plugins' grammar table and the state of one extraction,
// shared by the files that implement them: javascript.cpp (the two extract operations and
// the grammar tables), javascript_visit.cpp (the walk: definitions and call sites) and
// javascript_imports.cpp (import statements, re-exports and `require` bindings).
//
// Both plugins record exactly the same facts; only the language id they write differs.
// TypeScript type annotations add nothing of their own.
//
// A `JsVisitor` lives for one extract call on one worker; nothing in it is shared.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <tree_sitter/api.h>

#include "core/extraction.hpp"
#include "lang/grammar_table.hpp"
#include "lang/plugins/attrs.hpp"
#include "lang/tree_walk.hpp"

namespace qov {

// The node kinds the plugins read (Other: every kind they do not). The same names resolve
// in the JavaScript, TypeScript and TSX grammars.
enum class JsKind : std::uint8_t {
  Other,
  FunctionDeclaration,
  GeneratorFunctionDeclaration,
  MethodDefinition,
  Class,
  ClassDeclaration,
  LexicalDeclaration,
  VariableDeclaration,
  VariableDeclarator,
  ExpressionStatement,
  CallExpression,
  NewExpression,
  Pair,
  ReturnStatement,
  ImportStatement,
  ExportStatement,
  ArrowFunction,
  GeneratorFunction,
  FunctionExpression,
  Identifier,
  MemberExpression,
  AssignmentExpression,
  String,
  ObjectPattern,
  ShorthandPropertyIdentifierPattern,
  PairPattern,
  ImportClause,
  NamespaceImport,
  NamedImports,
  ImportSpecifier,
  Get,
  Set,
  Static,
  ExportClause,
  ExportSpecifier,
  Object,
  ShorthandPropertyIdentifier,
  StatementBlock,
  CatchClause,
  ForInStatement,
};

// The fields the plugins read.
enum class JsField : std::uint8_t {
  Name,
  Value,
  Function,
  Constructor,
  Arguments,
  Object,
  Property,
  Left,
  Right,
  Source,
  Alias,
  Declaration,
  Parameters,
  Parameter,
  Key,
};

using JsGrammar = GrammarTable<JsKind, JsField>;

// The table resolved against the grammar a tree was parsed with (JavaScript, TypeScript or
// TSX; built once each, shared by all threads). Any other grammar is a broken invariant:
// the rows hand these plugins no other.
const JsGrammar& js_grammar_for(const TSLanguage* language);

// One open class: its name (empty for a class expression without one, which adds nothing to
// qualified names) and its base types, which the methods inside it carry.
struct JsClassFrame {
  std::string name;
  std::vector<std::string> bases;
};

// One open node that binds local names: a function (its parameters, and its own name for a
// function expression), a block (its declarations), a catch clause or a for-in loop. The
// names are read on the first question.
struct JsBindingScope {
  TSNode node;
  bool function = false;
  bool known = false;
  std::vector<std::string_view> values;     // parameters and variables: no callable by name
  std::vector<std::string_view> callables;  // functions, classes, function values, requires
};

struct JsVisitor {
  JsVisitor(const JsGrammar& grammar, const ExtractContext& ctx, std::string_view text, FileExtraction& record)
      : g(grammar), context(ctx), source(text), out(&record) {}

  const JsGrammar& g;
  ExtractContext context;
  std::string_view source;
  FileExtraction* out = nullptr;
  // One frame per enclosing class node, named or not. Only classes scope qualified names:
  // functions nest without adding to them.
  ScopeStack<JsClassFrame> scopes;
  // The open binding nodes, outermost first.
  std::vector<JsBindingScope> bindings;
  // The walk's open nodes, for the attributes written before a definition.
  OpenNodes open_nodes;
  // The callables recorded so far that may still hold later ones, by start: (start byte,
  // end byte, position in the record's callables). Entries that end before the walk's
  // position are dropped as it goes on.
  struct OpenCallable {
    std::uint32_t start;
    std::uint32_t end;
    std::size_t position;
  };
  std::vector<OpenCallable> open_callables;

  // The walk's two calls (javascript_visit.cpp).
  Descend enter(TSNode node);
  void leave(TSNode node);

  // The node's text (a view into `source`): empty for a null node (a field the node lacks)
  // and for bytes that are not valid UTF-8.
  std::string_view text(TSNode node) const;

  // Whether a bare `name` used here is a parameter or a variable of a function around it
  // (or of a block inside that function) rather than a name the file or the program binds.
  bool binds_locally(std::string_view name);

  // The names of the enclosing named classes and `name`, joined with ".".
  std::string qualified_name(std::string_view name) const;
  // The name of a function local to the callable around `start`: that callable's qualified
  // name and `name`, joined with "."; outside every callable, `qualified_name(name)`.
  std::string local_qualified_name(std::string_view name, std::uint32_t start);
  // Appends the callable to the record and keeps it open for the names declared inside it.
  void record_callable(ExtractedCallable c);
  // The innermost named class around the walk's position, or null.
  const JsClassFrame* named_class() const;
  // The base types of the innermost class, named or not; empty outside classes.
  std::vector<std::string> innermost_bases() const;
};

// A node's text with every leading and every trailing single and double quote removed
// (runs go entirely; white space and backticks stay). Empty when not valid UTF-8. Owned.
std::string js_node_text_unquoted(std::string_view source, TSNode node);

// The import facts of an import statement, or of an export statement with a source.
void js_imports(JsVisitor& v, TSNode statement);

// The `require` bindings of a variable declaration: one import fact per declarator whose
// value is `require('module')` and whose name is an identifier or an object pattern.
void js_declaration_requires(JsVisitor& v, TSNode declaration);

// The import fact of an expression statement `name = require('module')`.
void js_statement_require(JsVisitor& v, TSNode statement);

// The names an `export` statement hands out (javascript_exports.cpp).
void js_export_statement(JsVisitor& v, TSNode statement);

// In a dead-code run: the value references of the names the module hands on without calling
// them, and of its object literals' methods, merged into the record's call sites by position
// (javascript_values.cpp).
void js_value_references(const JsGrammar& g, TSNode root, std::string_view source, FileExtraction& out);

// The names a CommonJS assignment (`module.exports = ...`, `exports.x = ...`) hands out.
void js_commonjs_exports(JsVisitor& v, TSNode assignment);

}  // namespace qov
