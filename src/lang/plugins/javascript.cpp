// The JavaScript and TypeScript plugins' extract operations, which walk the tree with the
// one shared visitor (javascript_visit.cpp, javascript_imports.cpp) and add the dead-code
// passes; and their grammar tables, one per grammar the two rows parse with.
#include "core/error.hpp"
#include "lang/plugins/dynuse.hpp"
#include "lang/plugins/extractors.hpp"
#include "lang/plugins/javascript_visitor.hpp"
#include "lang/plugins/unreachable.hpp"

extern "C" {
// The grammars are C libraries, so their entry points need C linkage here; with C++ name mangling
// the program would not link.
const TSLanguage* tree_sitter_javascript(void);
const TSLanguage* tree_sitter_typescript(void);
const TSLanguage* tree_sitter_tsx(void);
}

namespace qov {
namespace {

// The grammars name an anonymous function only "function_expression"; their "function" is
// the keyword alone, which never stands where these kinds are looked for.
constexpr GrammarName<JsKind> kJsKinds[] = {
    {JsKind::FunctionDeclaration, "function_declaration"},
    {JsKind::GeneratorFunctionDeclaration, "generator_function_declaration"},
    {JsKind::MethodDefinition, "method_definition"},
    {JsKind::Class, "class"},
    {JsKind::ClassDeclaration, "class_declaration"},
    {JsKind::LexicalDeclaration, "lexical_declaration"},
    {JsKind::VariableDeclaration, "variable_declaration"},
    {JsKind::VariableDeclarator, "variable_declarator"},
    {JsKind::ExpressionStatement, "expression_statement"},
    {JsKind::CallExpression, "call_expression"},
    {JsKind::NewExpression, "new_expression"},
    {JsKind::Pair, "pair"},
    {JsKind::ReturnStatement, "return_statement"},
    {JsKind::ImportStatement, "import_statement"},
    {JsKind::ExportStatement, "export_statement"},
    {JsKind::ArrowFunction, "arrow_function"},
    {JsKind::GeneratorFunction, "generator_function"},
    {JsKind::FunctionExpression, "function_expression"},
    {JsKind::Identifier, "identifier"},
    {JsKind::MemberExpression, "member_expression"},
    {JsKind::AssignmentExpression, "assignment_expression"},
    {JsKind::String, "string"},
    {JsKind::ObjectPattern, "object_pattern"},
    {JsKind::ShorthandPropertyIdentifierPattern, "shorthand_property_identifier_pattern"},
    {JsKind::PairPattern, "pair_pattern"},
    {JsKind::ImportClause, "import_clause"},
    {JsKind::NamespaceImport, "namespace_import"},
    {JsKind::NamedImports, "named_imports"},
    {JsKind::ImportSpecifier, "import_specifier"},
    {JsKind::Get, "get"},
    {JsKind::Set, "set"},
    {JsKind::Static, "static"},
    {JsKind::ExportClause, "export_clause"},
    {JsKind::ExportSpecifier, "export_specifier"},
    {JsKind::Object, "object"},
    {JsKind::ShorthandPropertyIdentifier, "shorthand_property_identifier"},
    {JsKind::StatementBlock, "statement_block"},
    {JsKind::CatchClause, "catch_clause"},
    {JsKind::ForInStatement, "for_in_statement"},
};
// Checked at compile time, so an edit that breaks the order of the rows stops the build instead of
// mislabelling nodes at run time.
static_assert(names_in_order<JsKind>(kJsKinds, 1));

// A kind tells what a node is, a field what part it plays under its parent: in `x = f` both sides
// are identifiers, and only left and right tell them apart.
constexpr GrammarName<JsField> kJsFields[] = {
    {JsField::Name, "name"},         {JsField::Value, "value"},   {JsField::Function, "function"},
    {JsField::Constructor, "constructor"}, {JsField::Arguments, "arguments"}, {JsField::Object, "object"},
    {JsField::Property, "property"}, {JsField::Left, "left"},     {JsField::Right, "right"},
    {JsField::Source, "source"},     {JsField::Alias, "alias"},   {JsField::Declaration, "declaration"},
    {JsField::Parameters, "parameters"}, {JsField::Parameter, "parameter"}, {JsField::Key, "key"},
};
static_assert(names_in_order<JsField>(kJsFields, 0));

// The language id only labels the result and goes to the dynamic-use pass. The grammar is taken
// from the tree itself, so either entry point reads a tree of any of the three grammars.
FileExtraction js_extract(std::string_view language_id, const ExtractContext& ctx, FileId file, std::string_view path,
                          const TSTree* tree, std::string_view source) {
  // Made before the tree is looked at, so that even a null tree gives back a result carrying its
  // path, language and file id.
  FileExtraction out = new_file_extraction(std::string(path), std::string(language_id), file);
  if (tree == nullptr) return out;  // the registry's contract: no tree, no facts
  const TSNode root = ts_tree_root_node(tree);
  if (ts_node_is_null(root)) invariant_failed("javascript_extract: parse tree without a root node");
  // The visitor writes its facts straight into `out`, which therefore has to outlive it.
  JsVisitor v(js_grammar_for(ts_tree_language(tree)).checked(), ctx, source, out);
  walk_tree(root, v);
  if (ctx.dead_code) {
    out.unreachable = unreachable_after_jump(tree, kJavaScriptUnreachableConfig);
    // This assignment replaces the whole list, while the next pass appends member uses to it.
    // Swapping the two would lose those uses.
    out.dynamic_uses = find_dynamic_uses(tree, source, language_id);
    // Must follow the walk: it takes the known function names from the callables and imports
    // gathered there. After `import { useEffect as ue }`, passing `ue` as an argument records a
    // reference to `useEffect`. Its sites are then merged into the calls by byte: one at 25 lands
    // between calls at 10 and 40, and on a tie the walk's own call comes first.
    js_value_references(v.g, root, source, out);
  }
  return out;
}

}  // namespace

// The three tables are built once, on the first call, and live until the program ends, so callers
// may keep the reference.
const JsGrammar& js_grammar_for(const TSLanguage* language) {
  static const JsGrammar javascript(tree_sitter_javascript(), kJsKinds, kJsFields);
  static const JsGrammar typescript(tree_sitter_typescript(), kJsKinds, kJsFields);
  // TypeScript and TSX are separate grammars with symbol numbers of their own, so neither table
  // can read the other's trees.
  static const JsGrammar tsx(tree_sitter_tsx(), kJsKinds, kJsFields);
  if (language == javascript.language()) return javascript;
  if (language == typescript.language()) return typescript;
  if (language == tsx.language()) return tsx;
  invariant_failed("javascript_extract: a tree of a grammar the JavaScript and TypeScript plugins do not read");
}

std::vector<std::string> javascript_grammar_gaps(const TSLanguage* language) {
  return JsGrammar(language, kJsKinds, kJsFields).gaps();
}

// Looks up the same two tables as the JavaScript check, so a name added for one language is sought
// in the other's grammars too.
std::vector<std::string> typescript_grammar_gaps(const TSLanguage* language) {
  return JsGrammar(language, kJsKinds, kJsFields).gaps();
}

FileExtraction javascript_extract(const ExtractContext& ctx, FileId file, std::string_view path, const TSTree* tree,
                                  std::string_view source) {
  return js_extract("javascript", ctx, file, path, tree, source);
}

// A TSX tree handed in here is read with the TSX table and still labelled "typescript".
FileExtraction typescript_extract(const ExtractContext& ctx, FileId file, std::string_view path, const TSTree* tree,
                                  std::string_view source) {
  return js_extract("typescript", ctx, file, path, tree, source);
}

}  // namespace qov
