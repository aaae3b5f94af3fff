// The OCaml plugin: let-bound names (values and functions alike) become callables, named
// "Module::name" after the innermost module definition around them; applications of a named
// function become call sites on the name as written; `open` declarations become "open"
// imports; and the head module of every qualified path becomes, once per file, a "module-use"
// import.
//
// The current module is one name: a module definition sets it for its own body, and the name
// around it comes back once that body ends. The linked grammar has no "identifier" kind
// (names are value_name, module_name and the like), spells `open` "open_module", and puts a
// module's name inside its "module_binding" child, where it is read. Interface files are read
// with the interface grammar of the same package.
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/error.hpp"
#include "lang/grammar_table.hpp"
#include "lang/plugins/extractors.hpp"
#include "lang/plugins/node_text.hpp"
#include "lang/plugins/signature.hpp"
#include "lang/plugins/span_facts.hpp"
#include "lang/plugins/walk_extract.hpp"
#include "lang/tree_walk.hpp"

extern "C" const TSLanguage* tree_sitter_ocaml(void);
extern "C" const TSLanguage* tree_sitter_ocaml_interface(void);

namespace qov {
namespace {

enum class MlKind : std::uint8_t {
  Other,
  LetBinding,
  ValueDefinition,
  ApplicationExpression,
  OpenModule,
  ModuleDefinition,
  ModuleBinding,
  ValuePath,
  FieldPath,
  ModulePath,
  ConstructorPath,
  TypeConstructorPath,
  ValueName,
  ModuleName,
  ExtendedModulePath,
};

enum class MlField : std::uint8_t {};

using OcamlGrammar = GrammarTable<MlKind, MlField>;

constexpr GrammarName<MlKind> kMlKinds[] = {
    {MlKind::LetBinding, "let_binding"},
    {MlKind::ValueDefinition, "value_definition"},
    {MlKind::ApplicationExpression, "application_expression"},
    {MlKind::OpenModule, "open_module"},
    {MlKind::ModuleDefinition, "module_definition"},
    {MlKind::ModuleBinding, "module_binding"},
    {MlKind::ValuePath, "value_path"},
    {MlKind::FieldPath, "field_path"},
    {MlKind::ModulePath, "module_path"},
    {MlKind::ConstructorPath, "constructor_path"},
    {MlKind::TypeConstructorPath, "type_constructor_path"},
    {MlKind::ValueName, "value_name"},
    {MlKind::ModuleName, "module_name"},
    {MlKind::ExtendedModulePath, "extended_module_path"},
};
static_assert(names_in_order<MlKind>(kMlKinds, 1));

constexpr std::span<const GrammarName<MlField>> kMlFields{};

// The table of the grammar a tree was parsed with: implementation files (.ml) and interface
// files (.mli) come from the package's two grammars, whose symbols differ.
const OcamlGrammar& ocaml_grammar_for(const TSLanguage* language) {
  static const OcamlGrammar implementation(tree_sitter_ocaml(), kMlKinds, kMlFields);
  static const OcamlGrammar interface(tree_sitter_ocaml_interface(), kMlKinds, kMlFields);
  return language == tree_sitter_ocaml_interface() ? interface : implementation;
}

struct OcamlVisitor {
  const OcamlGrammar& g;
  std::string_view source;
  FileExtraction& out;
  std::string current_module;
  std::unordered_set<std::string> used_modules;  // the module-use targets recorded so far
  // The module definitions being walked, each with the current module from before it.
  std::vector<std::pair<const void*, std::string>> enclosing;

  std::string_view text(TSNode node) const { return node_text_or_empty(node, source); }

  // The first child whose kind `pred` accepts; a null node when there is none.
  template <class Pred>
  TSNode first_child_where_kind(TSNode node, Pred&& pred) const {
    return first_child_where(node, [&](TSNode child) { return pred(g.kind(child)); });
  }

  void visit_binding(TSNode node) {
    const std::string_view name = text(first_child_where_kind(node, [](MlKind k) { return k == MlKind::ValueName; }));
    if (name.empty()) return;
    ExtractedCallable c;
    c.name = std::string(name);
    c.qualified_name = current_module.empty() ? c.name : current_module + "::" + c.name;
    c.signature = signature_text(node_text(node, source));
    set_node_span(c, node);
    out.callables.push_back(std::move(c));
  }

  void visit_application(TSNode node) {
    if (ts_node_child_count(node) == 0) return;
    const TSNode head = ts_node_child(node, 0);
    if (!g.is(head, MlKind::ValueName) && !g.is(head, MlKind::ValuePath)) return;
    const std::string_view callee = text(head);
    if (callee.empty()) return;
    out.calls.push_back(call_site_at(node, std::string(callee)));
  }

  void visit_open(TSNode node) {
    const TSNode path =
        first_child_where_kind(node, [](MlKind k) { return k == MlKind::ModulePath || k == MlKind::ModuleName; });
    const std::string_view target = text(path);
    if (target.empty()) return;
    out.imports.push_back(import_at(node, "open", std::string(target)));
  }

  void visit_module(TSNode node) {
    const auto is_name = [](MlKind k) { return k == MlKind::ModuleName; };
    TSNode name = first_child_where_kind(node, is_name);
    if (ts_node_is_null(name)) {
      name = first_child_where_kind(first_child_where_kind(node, [](MlKind k) { return k == MlKind::ModuleBinding; }), is_name);
    }
    if (ts_node_is_null(name)) return;
    enclosing.emplace_back(node.id, current_module);
    current_module = std::string(text(name));
  }

  void leave(TSNode node) {
    if (enclosing.empty() || enclosing.back().first != node.id) return;
    current_module = std::move(enclosing.back().second);
    enclosing.pop_back();
  }

  // The leftmost module of a path (Foo for Foo.Bar.baz), recorded once per file.
  void visit_path(TSNode node) {
    TSNode at = node;
    for (;;) {
      const TSNode next = first_child_where_kind(at, [](MlKind k) {
        return k == MlKind::ModulePath || k == MlKind::ModuleName || k == MlKind::ExtendedModulePath;
      });
      if (ts_node_is_null(next)) return;
      if (g.is(next, MlKind::ModuleName)) {
        at = next;
        break;
      }
      at = next;
    }
    std::string head(text(at));
    if (head.empty() || !used_modules.insert(head).second) return;
    out.imports.push_back(import_at(at, "module-use", std::move(head)));
  }

  Descend enter(TSNode node) {
    switch (g.kind(node)) {
      case MlKind::LetBinding:
      case MlKind::ValueDefinition: visit_binding(node); break;
      case MlKind::ApplicationExpression: visit_application(node); break;
      case MlKind::OpenModule: visit_open(node); break;
      case MlKind::ModuleDefinition: visit_module(node); break;
      case MlKind::ValuePath:
      case MlKind::FieldPath:
      case MlKind::ModulePath:
      case MlKind::ConstructorPath:
      case MlKind::TypeConstructorPath: visit_path(node); break;
      default: break;
    }
    return Descend::Children;
  }
};

}  // namespace

std::vector<std::string> ocaml_grammar_gaps(const TSLanguage* language) {
  return OcamlGrammar(language, kMlKinds, kMlFields).gaps();
}

FileExtraction ocaml_extract(const ExtractContext&, FileId file, std::string_view path, const TSTree* tree,
                             std::string_view source) {
  return extract_by_walk("ocaml", file, path, tree, [&](FileExtraction& out) {
    return OcamlVisitor{ocaml_grammar_for(ts_tree_language(tree)).checked(), source, out, {}, {}, {}};
  });
}

}  // namespace qov
