// The VHDL plugin: entity declarations, architecture bodies and subprogram bodies become
// callables; each architecture records one call site that links it to the entity it
// implements; library and use clauses become imports. Calls of procedures and functions,
// port maps and instantiations inside the design are not recorded. Subprograms are
// qualified by the architectures around them only. No file-level pass runs, in any run.
#include <string>
#include <vector>

#include "core/error.hpp"
#include "core/unicode.hpp"
#include "lang/grammar_table.hpp"
#include "lang/plugins/extractors.hpp"
#include "lang/plugins/node_text.hpp"
#include "lang/plugins/signature.hpp"
#include "lang/plugins/span_facts.hpp"
#include "lang/plugins/walk_extract.hpp"
#include "lang/tree_walk.hpp"

extern "C" const TSLanguage* tree_sitter_vhdl(void);

namespace qov {
namespace {

enum class VhdlKind : std::uint8_t {
  Other,
  UseClause,
  SelectedNameList,
  LibraryClause,
  LogicalNameList,
  EntityDeclaration,
  ArchitectureDefinition,
  Name,
  Identifier,
  LibraryConstant,
  LibraryFunction,
  LibraryType,
  SubprogramDefinition,
  ProcedureSpecification,
  FunctionSpecification,
};

// Read by child kind, as the corresponding fields would give the same nodes.
enum class VhdlField : std::uint8_t {};

using VhdlGrammar = GrammarTable<VhdlKind, VhdlField>;

constexpr GrammarName<VhdlKind> kVhdlKinds[] = {
    {VhdlKind::UseClause, "use_clause"},
    {VhdlKind::SelectedNameList, "selected_name_list"},
    {VhdlKind::LibraryClause, "library_clause"},
    {VhdlKind::LogicalNameList, "logical_name_list"},
    {VhdlKind::EntityDeclaration, "entity_declaration"},
    {VhdlKind::ArchitectureDefinition, "architecture_definition"},
    {VhdlKind::Name, "name"},
    {VhdlKind::Identifier, "identifier"},
    {VhdlKind::LibraryConstant, "library_constant"},
    {VhdlKind::LibraryFunction, "library_function"},
    {VhdlKind::LibraryType, "library_type"},
    {VhdlKind::SubprogramDefinition, "subprogram_definition"},
    {VhdlKind::ProcedureSpecification, "procedure_specification"},
    {VhdlKind::FunctionSpecification, "function_specification"},
};
static_assert(names_in_order<VhdlKind>(kVhdlKinds, 1));

constexpr std::span<const GrammarName<VhdlField>> kVhdlFields{};

const VhdlGrammar& vhdl_grammar() {
  static const VhdlGrammar grammar(tree_sitter_vhdl(), kVhdlKinds, kVhdlFields);
  return grammar;
}

struct VhdlVisitor {
  const VhdlGrammar& g;
  std::string_view source;
  FileExtraction& out;
  // The enclosing named architecture bodies, outermost first.
  ScopeStack<std::string> scope;

  Descend enter(TSNode node);
  void leave(TSNode node) {
    if (scope.opened_by(node)) scope.close();
  }

  std::string_view text(TSNode node) const { return node_text_or_empty(node, source); }

  // The first child (named or anonymous) of a kind; a null node when there is none.
  TSNode first_child_of(TSNode node, VhdlKind kind) const { return first_child_of_kind(g, node, kind); }

  // The unit's own name: its first identifier child. The grammar's scanner gives a name that
  // is also a standard library word (resize, now, std_logic) a kind of its own, so those
  // kinds count as identifiers too; an operator symbol does not.
  std::string_view unit_name(TSNode node) const {
    TSNode found{};
    for_each_child(node, [&](TSNode child) {
      switch (g.kind(child)) {
        case VhdlKind::Identifier:
        case VhdlKind::LibraryConstant:
        case VhdlKind::LibraryFunction:
        case VhdlKind::LibraryType: found = child; return true;
        default: return false;
      }
    });
    return text(found);
  }

  void record(TSNode node, std::string_view name, std::string_view attribute, ExtractedCallableKind kind);
  void visit_use(TSNode node);
  void visit_library(TSNode node);
  void visit_architecture(TSNode node);
  void visit_subprogram(TSNode node);
};

void VhdlVisitor::record(TSNode node, std::string_view name, std::string_view attribute, ExtractedCallableKind kind) {
  std::vector<std::string> names;
  for (std::size_t i = 0; i < scope.size(); ++i) names.push_back(scope.at(i));
  ExtractedCallable c;
  c.name = std::string(name);
  c.qualified_name = dotted_qualified_name(names, name);
  c.signature = signature_text(text(node));
  c.attributes.push_back(std::string(attribute));
  c.kind = kind;
  set_node_span(c, node);
  out.callables.push_back(std::move(c));
}

void VhdlVisitor::visit_use(TSNode node) {
  // A clause naming several items is one import whose target is the whole list.
  const std::string_view target = trim_white_space(text(first_child_of(node, VhdlKind::SelectedNameList)));
  if (target.empty()) return;
  out.imports.push_back(import_at(node, "use", std::string(target)));
}

void VhdlVisitor::visit_library(TSNode node) {
  const std::string_view list = text(first_child_of(node, VhdlKind::LogicalNameList));
  for (const std::string_view piece : split_collect_char(list, ',')) {
    const std::string_view name = trim_white_space(piece);
    if (name.empty()) continue;
    out.imports.push_back(
        {"library", std::string(name), "", ts_node_start_point(node).row + 1, ts_node_start_byte(node)});
  }
}

void VhdlVisitor::visit_architecture(TSNode node) {
  const std::string_view name = unit_name(node);
  if (name.empty()) return;
  // Qualified by the architectures around it, not yet by itself.
  record(node, name, "architecture", ExtractedCallableKind::FreeFunction);
  // The entity the architecture implements: the link from the one to the other.
  if (const std::string_view entity = text(first_child_of(node, VhdlKind::Name)); !entity.empty()) {
    out.calls.push_back(call_site_at(node, std::string(entity)));
  }
  scope.open(node, std::string(name));
}

void VhdlVisitor::visit_subprogram(TSNode node) {
  TSNode spec = first_child_of(node, VhdlKind::ProcedureSpecification);
  if (ts_node_is_null(spec)) spec = first_child_of(node, VhdlKind::FunctionSpecification);
  if (ts_node_is_null(spec)) return;
  const std::string_view name = unit_name(spec);
  if (name.empty()) return;
  record(node, name, g.is(spec, VhdlKind::FunctionSpecification) ? "function" : "procedure",
         scope.empty() ? ExtractedCallableKind::FreeFunction : ExtractedCallableKind::InherentMethod);
}

Descend VhdlVisitor::enter(TSNode node) {
  switch (g.kind(node)) {
    case VhdlKind::UseClause: visit_use(node); return Descend::Skip;
    case VhdlKind::LibraryClause: visit_library(node); return Descend::Skip;
    case VhdlKind::EntityDeclaration:
      if (const std::string_view name = unit_name(node); !name.empty()) {
        record(node, name, "entity", ExtractedCallableKind::FreeFunction);
      }
      break;
    case VhdlKind::ArchitectureDefinition: visit_architecture(node); break;
    case VhdlKind::SubprogramDefinition: visit_subprogram(node); break;
    default: break;
  }
  return Descend::Children;
}

}  // namespace

std::vector<std::string> vhdl_grammar_gaps(const TSLanguage* language) {
  return VhdlGrammar(language, kVhdlKinds, kVhdlFields).gaps();
}

FileExtraction vhdl_extract(const ExtractContext&, FileId file, std::string_view path, const TSTree* tree,
                            std::string_view source) {
  return extract_by_walk("vhdl", file, path, tree, [&](FileExtraction& out) {
    return VhdlVisitor{vhdl_grammar().checked(), source, out, {}};
  });
}

}  // namespace qov
