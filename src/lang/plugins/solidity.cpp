// The Solidity plugin: functions, modifiers and constructors become callables qualified by
// their contract, library or interface, with the visibility as written (the framework pass
// takes public and external functions as entry points); calls become call sites, member
// calls with their receiver text; import directives become imports. No file-level pass
// runs, in any run.
#include <string>
#include <vector>

#include "core/error.hpp"
#include "lang/grammar_table.hpp"
#include "lang/plugins/extractors.hpp"
#include "lang/plugins/node_text.hpp"
#include "lang/plugins/signature.hpp"
#include "lang/plugins/span_facts.hpp"
#include "lang/plugins/walk_extract.hpp"
#include "lang/tree_walk.hpp"

extern "C" const TSLanguage* tree_sitter_solidity(void);

namespace qov {
namespace {

enum class SolKind : std::uint8_t {
  Other,
  ContractDeclaration,
  InterfaceDeclaration,
  LibraryDeclaration,
  FunctionDefinition,
  ModifierDefinition,
  ConstructorDefinition,
  ImportDirective,
  CallExpression,
  Expression,
  MemberExpression,
  Identifier,
  String,
  Visibility,
};

// Everything is read by child kind, as the fields would not tell more.
enum class SolField : std::uint8_t {};

using SolidityGrammar = GrammarTable<SolKind, SolField>;

constexpr GrammarName<SolKind> kSolKinds[] = {
    {SolKind::ContractDeclaration, "contract_declaration"},
    {SolKind::InterfaceDeclaration, "interface_declaration"},
    {SolKind::LibraryDeclaration, "library_declaration"},
    {SolKind::FunctionDefinition, "function_definition"},
    {SolKind::ModifierDefinition, "modifier_definition"},
    {SolKind::ConstructorDefinition, "constructor_definition"},
    {SolKind::ImportDirective, "import_directive"},
    {SolKind::CallExpression, "call_expression"},
    {SolKind::Expression, "expression"},
    {SolKind::MemberExpression, "member_expression"},
    {SolKind::Identifier, "identifier"},
    {SolKind::String, "string"},
    {SolKind::Visibility, "visibility"},
};
static_assert(names_in_order<SolKind>(kSolKinds, 1));

constexpr std::span<const GrammarName<SolField>> kSolFields{};

const SolidityGrammar& solidity_grammar() {
  static const SolidityGrammar grammar(tree_sitter_solidity(), kSolKinds, kSolFields);
  return grammar;
}

// The level a visibility keyword gives; unknown for any other text.
Visibility solidity_visibility(std::string_view text) {
  if (text == "public" || text == "external") return Visibility::Public;
  if (text == "internal") return Visibility::Internal;
  if (text == "private") return Visibility::Private;
  return Visibility::Unknown;
}

struct SolidityVisitor {
  const SolidityGrammar& g;
  std::string_view source;
  FileExtraction& out;
  // The enclosing named contracts, interfaces and libraries, outermost first.
  ScopeStack<std::string> scope;

  Descend enter(TSNode node);
  void leave(TSNode node) {
    if (scope.opened_by(node)) scope.close();
  }

  std::string_view text(TSNode node) const { return node_text_or_empty(node, source); }

  // A callee or receiver part: an identifier's own text, else (an expression) the text of
  // its first child; empty when it has none.
  std::string_view part_text(TSNode node) const {
    if (g.is(node, SolKind::Identifier)) return text(node);
    return ts_node_child_count(node) == 0 ? std::string_view{} : text(ts_node_child(node, 0));
  }

  void record_callable(TSNode node, bool constructor);
  void record_import(TSNode node);
  void record_call(TSNode node);
};

void SolidityVisitor::record_callable(TSNode node, bool constructor) {
  const std::string_view name = constructor ? std::string_view("constructor")
                                            : text(first_child_of_kind(g, node, SolKind::Identifier));
  if (name.empty()) return;
  std::vector<std::string> names;
  for (std::size_t i = 0; i < scope.size(); ++i) names.push_back(scope.at(i));
  ExtractedCallable c;
  c.name = std::string(name);
  c.qualified_name = dotted_qualified_name(names, name);
  c.signature = signature_text(text(node));
  c.visibility = std::string(text(first_child_of_kind(g, node, SolKind::Visibility)));
  c.vis = solidity_visibility(c.visibility);
  c.kind = constructor        ? ExtractedCallableKind::Constructor
           : scope.empty()    ? ExtractedCallableKind::FreeFunction
                              : ExtractedCallableKind::InherentMethod;
  set_node_span(c, node);
  out.callables.push_back(std::move(c));
}

void SolidityVisitor::record_import(TSNode node) {
  const std::string_view target = strip_quote_runs(text(first_child_of_kind(g, node, SolKind::String)));
  if (target.empty()) return;
  out.imports.push_back(import_at(node, "import", std::string(target)));
}

void SolidityVisitor::record_call(TSNode node) {
  if (ts_node_child_count(node) == 0) return;
  TSNode callee_node = ts_node_child(node, 0);
  if (g.is(callee_node, SolKind::Expression) && ts_node_child_count(callee_node) > 0) {
    callee_node = ts_node_child(callee_node, 0);
  }
  std::string_view callee;
  std::string_view receiver;
  switch (g.kind(callee_node)) {
    case SolKind::Identifier: callee = text(callee_node); break;
    case SolKind::MemberExpression: {
      std::vector<TSNode> parts;
      for_each_child(callee_node, [&](TSNode child) {
        if (g.is(child, SolKind::Identifier) || g.is(child, SolKind::Expression)) parts.push_back(child);
        return false;
      });
      if (parts.empty()) return;
      callee = part_text(parts.back());
      if (parts.size() >= 2) receiver = part_text(parts.front());
      break;
    }
    default: callee = text(callee_node); break;
  }
  if (callee.empty()) return;
  out.calls.push_back(call_site_at(node, std::string(callee), std::string(receiver)));
}

Descend SolidityVisitor::enter(TSNode node) {
  switch (g.kind(node)) {
    case SolKind::ContractDeclaration:
    case SolKind::InterfaceDeclaration:
    case SolKind::LibraryDeclaration:
      // An unnamed declaration (only in a broken tree) leaves the scope as it is.
      if (const std::string_view name = text(first_child_of_kind(g, node, SolKind::Identifier)); !name.empty()) {
        scope.open(node, std::string(name));
      }
      break;
    case SolKind::FunctionDefinition:
    case SolKind::ModifierDefinition: record_callable(node, false); break;
    case SolKind::ConstructorDefinition: record_callable(node, true); break;
    case SolKind::ImportDirective: record_import(node); return Descend::Skip;
    case SolKind::CallExpression: record_call(node); break;
    default: break;
  }
  return Descend::Children;
}

}  // namespace

std::vector<std::string> solidity_grammar_gaps(const TSLanguage* language) {
  return SolidityGrammar(language, kSolKinds, kSolFields).gaps();
}

FileExtraction solidity_extract(const ExtractContext&, FileId file, std::string_view path, const TSTree* tree,
                                std::string_view source) {
  return extract_by_walk("solidity", file, path, tree, [&](FileExtraction& out) {
    return SolidityVisitor{solidity_grammar().checked(), source, out, {}};
  });
}

}  // namespace qov
