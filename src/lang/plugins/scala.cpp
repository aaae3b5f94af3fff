// The Scala plugin: function definitions with a body become callables qualified with "::"
// by their enclosing classes and objects, carrying their annotations and the base types of
// the innermost enclosing class or object; every call expression becomes a call site whose
// callee is the called expression as written; every import declaration becomes an import
// whose target is its text without white space. Traits, enums and givens open no scope.
#include <string>
#include <vector>

#include "core/error.hpp"
#include "lang/grammar_table.hpp"
#include "lang/plugins/attrs.hpp"
#include "lang/plugins/extractors.hpp"
#include "lang/plugins/node_text.hpp"
#include "lang/plugins/signature.hpp"
#include "lang/plugins/span_facts.hpp"
#include "lang/plugins/walk_extract.hpp"
#include "lang/tree_walk.hpp"

extern "C" const TSLanguage* tree_sitter_scala(void);

namespace qov {
namespace {

enum class ScKind : std::uint8_t {
  Other,
  CallExpression,
  ClassDefinition,
  ObjectDefinition,
  FunctionDefinition,
  ImportDeclaration,
};

enum class ScField : std::uint8_t { Name, Function };

using ScalaGrammar = GrammarTable<ScKind, ScField>;

constexpr GrammarName<ScKind> kScKinds[] = {
    {ScKind::CallExpression, "call_expression"},
    {ScKind::ClassDefinition, "class_definition"},
    {ScKind::ObjectDefinition, "object_definition"},
    {ScKind::FunctionDefinition, "function_definition"},
    {ScKind::ImportDeclaration, "import_declaration"},
};
static_assert(names_in_order<ScKind>(kScKinds, 1));

constexpr GrammarName<ScField> kScFields[] = {{ScField::Name, "name"}, {ScField::Function, "function"}};
static_assert(names_in_order<ScField>(kScFields, 0));

const ScalaGrammar& scala_grammar() {
  static const ScalaGrammar grammar(tree_sitter_scala(), kScKinds, kScFields);
  return grammar;
}

// One enclosing class or object: its name (empty: it adds nothing to qualified names) and
// its base types.
struct ScalaScope {
  std::string name;
  std::vector<std::string> bases;
};

// An import's text after its leading "import" keywords, with all white space removed.
std::string import_target(std::string_view text) {
  while (text.starts_with("import")) text.remove_prefix(6);
  std::string out;
  for (const std::string_view word : split_words(text)) out += word;
  return out;
}

struct ScalaVisitor {
  const ScalaGrammar& g;
  std::string_view source;
  FileExtraction& out;
  ScopeStack<ScalaScope> scopes;
  OpenNodes open_nodes;  // for the attributes written before a definition

  std::string_view text(TSNode node) const { return node_text_or_empty(node, source); }

  void visit_class(TSNode node) {
    scopes.open(node, ScalaScope{std::string(text(g.field(node, ScField::Name))), base_type_list(node, source)});
  }

  void visit_function(TSNode node) {
    const std::string_view name = text(g.field(node, ScField::Name));
    if (name.empty()) return;
    std::vector<std::string_view> names;
    for (std::size_t i = 0; i < scopes.size(); ++i) {
      if (!scopes.at(i).name.empty()) names.push_back(scopes.at(i).name);
    }
    ExtractedCallable c;
    c.name = std::string(name);
    c.qualified_name = colon_qualified_name(names, name);
    c.signature = signature_text(node_text(node, source));
    c.attributes = collect_attributes(node, source, open_nodes);
    if (!scopes.empty()) c.implemented_traits = scopes.innermost().bases;
    set_node_span(c, node);
    out.callables.push_back(std::move(c));
  }

  void visit_call(TSNode node) {
    const std::string_view callee = text(g.field(node, ScField::Function));
    if (callee.empty()) return;
    out.calls.push_back(call_site_at(node, std::string(callee)));
  }

  void visit_import(TSNode node) {
    std::string target = import_target(node_text(node, source));
    if (target.empty()) return;
    out.imports.push_back(import_at(node, "import", std::move(target)));
  }

  Descend enter(TSNode node) {
    open_nodes.enter(node);
    switch (g.kind(node)) {
      case ScKind::CallExpression: visit_call(node); break;
      case ScKind::ClassDefinition:
      case ScKind::ObjectDefinition: visit_class(node); break;
      case ScKind::FunctionDefinition: visit_function(node); break;
      case ScKind::ImportDeclaration: visit_import(node); break;
      default: break;
    }
    return Descend::Children;
  }

  void leave(TSNode node) {
    if (scopes.opened_by(node)) scopes.close();
    open_nodes.leave();
  }
};

}  // namespace

std::vector<std::string> scala_grammar_gaps(const TSLanguage* language) {
  return ScalaGrammar(language, kScKinds, kScFields).gaps();
}

FileExtraction scala_extract(const ExtractContext&, FileId file, std::string_view path, const TSTree* tree,
                             std::string_view source) {
  return extract_by_walk("scala", file, path, tree, [&](FileExtraction& out) {
    return ScalaVisitor{scala_grammar().checked(), source, out, {}, {}};
  });
}

}  // namespace qov
