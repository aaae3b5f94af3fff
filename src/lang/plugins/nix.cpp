// The Nix plugin: a binding whose value is a function (`name = args: body`, in an attribute
// set or a let) is a callable named by its attribute path; the head of every application is
// a call site, with the selection path before the last dot of a selected head as its
// receiver (`lib.mkIf` calls mkIf on lib); an application of the plain name `import` is an
// import of its argument. Nix has no module declarations, so names are not qualified.
//
// A curried application nests one application per argument and each one is a call site
// (`f a b` records f twice, at one place); the search for an application's head is bounded.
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

extern "C" const TSLanguage* tree_sitter_nix(void);

namespace qov {
namespace {

enum class NixKind : std::uint8_t {
  Other,
  Binding,
  Attrpath,
  Equals,
  FunctionExpression,
  ApplyExpression,
  SelectExpression,
  VariableExpression,
  Identifier,
};

enum class NixField : std::uint8_t {};

using NixGrammar = GrammarTable<NixKind, NixField>;

constexpr GrammarName<NixKind> kNixKinds[] = {
    {NixKind::Binding, "binding"},
    {NixKind::Attrpath, "attrpath"},
    {NixKind::Equals, "="},
    {NixKind::FunctionExpression, "function_expression"},
    {NixKind::ApplyExpression, "apply_expression"},
    {NixKind::SelectExpression, "select_expression"},
    {NixKind::VariableExpression, "variable_expression"},
    {NixKind::Identifier, "identifier"},
};
static_assert(names_in_order<NixKind>(kNixKinds, 1));

constexpr std::span<const GrammarName<NixField>> kNixFields{};

const NixGrammar& nix_grammar() {
  static const NixGrammar grammar(tree_sitter_nix(), kNixKinds, kNixFields);
  return grammar;
}

// How far the head of an application is looked for through applications in function
// position: a deeper head records nothing at that application.
constexpr int kMaxHeadSteps = 64;

struct NixVisitor {
  const NixGrammar& g;
  std::string_view source;
  FileExtraction& out;

  // `name = <function>;` is a callable named by its attribute path.
  void visit_binding(TSNode node) {
    bool after_equals = false;
    TSNode value{};
    for_each_child(node, [&](TSNode child) {
      if (!after_equals) {
        after_equals = g.is(child, NixKind::Equals);
        return false;
      }
      if (!ts_node_is_named(child)) return false;
      value = child;
      return true;
    });
    if (!g.is(value, NixKind::FunctionExpression)) return;
    const TSNode path = first_child_of_kind(g, node, NixKind::Attrpath);
    const std::string_view name = ts_node_is_null(path) ? std::string_view{} : node_text(path, source);
    if (name.empty()) return;
    ExtractedCallable c = callable_spanning(node, std::string(name), std::string(name));
    c.signature = signature_text(node_text(node, source));
    out.callables.push_back(std::move(c));
  }

  // The head of an application: the first child, through applications in function position.
  TSNode head_of(TSNode node) const {
    TSNode current = node;
    for (int step = 1;; ++step) {
      if (ts_node_child_count(current) == 0) return TSNode{};
      current = ts_node_child(current, 0);
      if (!g.is(current, NixKind::ApplyExpression)) return current;
      if (step == kMaxHeadSteps) return TSNode{};
    }
  }

  void visit_apply(TSNode node) {
    const TSNode head = head_of(node);
    std::string_view callee;
    std::string_view receiver;
    switch (g.kind(head)) {
      case NixKind::SelectExpression: {
        const std::string_view text = node_text(head, source);
        const std::size_t dot = text.rfind('.');
        if (dot == std::string_view::npos) {
          callee = text;
        } else {
          callee = text.substr(dot + 1);
          receiver = text.substr(0, dot);
        }
        break;
      }
      case NixKind::VariableExpression:
        if (!ts_node_is_null(first_child_of_kind(g, head, NixKind::Identifier))) callee = node_text(head, source);
        break;
      default: return;  // a parenthesized function, a string, nothing
    }
    if (callee.empty()) return;
    if (callee == "import" && receiver.empty()) {
      if (ts_node_child_count(node) < 2) return;
      const std::string argument = nix_node_text_trimmed(ts_node_child(node, 1), source);
      std::string_view target = argument;
      const auto bracket = [](char c) { return c == '"' || c == '<' || c == '>'; };
      while (!target.empty() && bracket(target.front())) target.remove_prefix(1);
      while (!target.empty() && bracket(target.back())) target.remove_suffix(1);
      if (target.empty()) return;
      out.imports.push_back(import_at(node, "import", std::string(target)));
      return;
    }
    out.calls.push_back(call_site_at(node, std::string(callee), std::string(receiver)));
  }

  Descend enter(TSNode node) {
    switch (g.kind(node)) {
      case NixKind::Binding: visit_binding(node); break;
      case NixKind::ApplyExpression: visit_apply(node); break;
      default: break;
    }
    return Descend::Children;
  }
};

}  // namespace

std::vector<std::string> nix_grammar_gaps(const TSLanguage* language) {
  return NixGrammar(language, kNixKinds, kNixFields).gaps();
}

FileExtraction nix_extract(const ExtractContext&, FileId file, std::string_view path, const TSTree* tree,
                           std::string_view source) {
  return extract_by_walk("nix", file, path, tree, [&](FileExtraction& out) {
    return NixVisitor{nix_grammar().checked(), source, out};
  });
}

}  // namespace qov
