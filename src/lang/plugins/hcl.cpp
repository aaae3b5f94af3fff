// The HCL plugin (Terraform and other HCL configurations): every block that carries a label
// besides its type (a resource, a module, a variable, a provider) becomes a callable named
// by its labels, so that the graph shows the configuration's named objects; every function
// call in an expression becomes a call site. HCL has no imports, and no file-level pass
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

extern "C" const TSLanguage* tree_sitter_hcl(void);

namespace qov {
namespace {

enum class HclKind : std::uint8_t { Other, Block, Identifier, StringLit, FunctionCall };

// Blocks and calls are read by child kind; the grammar gives them no fields.
enum class HclField : std::uint8_t {};

using HclGrammar = GrammarTable<HclKind, HclField>;

constexpr GrammarName<HclKind> kHclKinds[] = {
    {HclKind::Block, "block"},
    {HclKind::Identifier, "identifier"},
    {HclKind::StringLit, "string_lit"},
    {HclKind::FunctionCall, "function_call"},
};
static_assert(names_in_order<HclKind>(kHclKinds, 1));

constexpr std::span<const GrammarName<HclField>> kHclFields{};

const HclGrammar& hcl_grammar() {
  static const HclGrammar grammar(tree_sitter_hcl(), kHclKinds, kHclFields);
  return grammar;
}

// `text` without the double quotes at either end (a quoted label's delimiters).
std::string_view without_quotes(std::string_view text) {
  while (!text.empty() && text.front() == '"') text.remove_prefix(1);
  while (!text.empty() && text.back() == '"') text.remove_suffix(1);
  return text;
}

struct HclVisitor {
  const HclGrammar& g;
  std::string_view source;
  FileExtraction& out;

  Descend enter(TSNode node);

  void visit_call(TSNode node);
  void visit_block(TSNode node);
};

void HclVisitor::visit_call(TSNode node) {
  if (ts_node_child_count(node) == 0) return;
  const TSNode name = ts_node_child(node, 0);
  if (!g.is(name, HclKind::Identifier)) return;
  const std::string_view callee = node_text(name, source);
  if (callee.empty()) return;
  out.calls.push_back(call_site_at(node, std::string(callee)));
}

void HclVisitor::visit_block(TSNode node) {
  // The type and the labels precede the body; a block met among the children (only in a
  // broken tree) ends them.
  std::vector<std::string_view> labels;
  for_each_child(node, [&](TSNode child) {
    switch (g.kind(child)) {
      case HclKind::Block: return true;
      case HclKind::Identifier:
      case HclKind::StringLit:
        if (const std::string_view label = without_quotes(node_text(child, source)); !label.empty()) {
          labels.push_back(label);
        }
        return false;
      default: return false;
    }
  });
  // A block with its type alone (locals, terraform, a nested lifecycle) names nothing.
  if (labels.size() < 2) return;
  ExtractedCallable c;
  c.name = std::string(labels.back());
  for (std::size_t i = 0; i < labels.size(); ++i) {
    if (i > 0) c.qualified_name += "::";
    c.qualified_name += labels[i];
  }
  c.signature = signature_text(node_text(node, source));
  set_node_span(c, node);
  out.callables.push_back(std::move(c));
}

Descend HclVisitor::enter(TSNode node) {
  switch (g.kind(node)) {
    case HclKind::FunctionCall: visit_call(node); break;
    case HclKind::Block: visit_block(node); break;
    default: break;
  }
  return Descend::Children;
}

}  // namespace

std::vector<std::string> hcl_grammar_gaps(const TSLanguage* language) {
  return HclGrammar(language, kHclKinds, kHclFields).gaps();
}

FileExtraction hcl_extract(const ExtractContext&, FileId file, std::string_view path, const TSTree* tree,
                           std::string_view source) {
  return extract_by_walk("hcl", file, path, tree, [&](FileExtraction& out) {
    return HclVisitor{hcl_grammar().checked(), source, out};
  });
}

}  // namespace qov
