// The Starlark plugin's extract operation (build rules and macros): every function
// definition is a callable under its bare name (nested ones too); every call of a name or
// of an attribute is a call site, with the attribute's object as receiver; a plain load()
// is an import of the label it loads and never a call site.
#include <optional>
#include <string>
#include <string_view>

#include "core/error.hpp"
#include "lang/grammar_table.hpp"
#include "lang/plugins/extractors.hpp"
#include "lang/plugins/node_text.hpp"
#include "lang/plugins/signature.hpp"
#include "lang/plugins/span_facts.hpp"
#include "lang/plugins/walk_extract.hpp"
#include "lang/tree_walk.hpp"

extern "C" const TSLanguage* tree_sitter_starlark(void);

namespace qov {
namespace {

enum class StarlarkKind : std::uint8_t { Other, FunctionDefinition, Identifier, Call, Attribute, String };

enum class StarlarkField : std::uint8_t {};

constexpr GrammarName<StarlarkKind> kStarlarkKinds[] = {
    {StarlarkKind::FunctionDefinition, "function_definition"},
    {StarlarkKind::Identifier, "identifier"},
    {StarlarkKind::Call, "call"},
    {StarlarkKind::Attribute, "attribute"},
    {StarlarkKind::String, "string"},  // read through first_string_child; listed so the check covers it
};
static_assert(names_in_order<StarlarkKind>(kStarlarkKinds, 1));

using StarlarkGrammar = GrammarTable<StarlarkKind, StarlarkField>;

const StarlarkGrammar& starlark_grammar() {
  static const StarlarkGrammar grammar(tree_sitter_starlark(), kStarlarkKinds, {});
  return grammar;
}

struct StarlarkVisitor {
  const StarlarkGrammar& g;
  std::string_view source;
  FileExtraction* out;

  Descend enter(TSNode node);
};

// The node's last direct child of `kind`; null when it has none.
TSNode last_child_of_kind(const StarlarkGrammar& g, TSNode node, StarlarkKind kind) {
  TSNode found{};
  for_each_child(node, [&](TSNode child) {
    if (g.is(child, kind)) found = child;
    return false;
  });
  return found;
}

void record_function(StarlarkVisitor& v, TSNode def) {
  const TSNode identifier = first_child_of_kind(v.g, def, StarlarkKind::Identifier);
  if (ts_node_is_null(identifier)) return;
  const std::string_view name = node_text(identifier, v.source);
  if (name.empty()) return;
  ExtractedCallable c = callable_spanning(def, std::string(name), std::string(name));
  c.signature = signature_text(node_text(def, v.source));
  v.out->callables.push_back(std::move(c));
}

// `load("//pkg:defs.bzl", "sym")`: an import of the first string argument, unquoted.
void record_load(StarlarkVisitor& v, TSNode call) {
  const std::optional<TSNode> label = first_string_child(ts_node_child(call, 1));
  if (!label) return;
  const std::string_view target = strip_quote_runs(node_text(*label, v.source));
  if (!target.empty()) v.out->imports.push_back(import_at(call, "load", std::string(target)));
}

void record_call(StarlarkVisitor& v, TSNode call) {
  const TSNode function = ts_node_child(call, 0);
  std::string_view callee;
  std::string_view receiver;
  switch (v.g.kind(function)) {
    case StarlarkKind::Identifier: callee = node_text(function, v.source); break;
    case StarlarkKind::Attribute: {
      const TSNode object = ts_node_child(function, 0);
      if (!ts_node_is_null(object)) receiver = node_text(object, v.source);
      const TSNode attribute = last_child_of_kind(v.g, function, StarlarkKind::Identifier);
      if (ts_node_is_null(attribute)) return;
      callee = node_text(attribute, v.source);
      break;
    }
    default: return;  // a called call, subscript or parenthesized value: nothing to name
  }
  if (callee.empty()) return;
  if (callee == "load" && receiver.empty()) {
    record_load(v, call);
    return;
  }
  v.out->calls.push_back(call_site_at(call, std::string(callee), std::string(receiver)));
}

// Records the node's own facts; the walk then visits its children, so an outer call comes
// before the calls in its arguments and a function before the facts of its body.
void starlark_visit(StarlarkVisitor& v, TSNode node) {
  switch (v.g.kind(node)) {
    case StarlarkKind::FunctionDefinition: record_function(v, node); break;
    case StarlarkKind::Call: record_call(v, node); break;
    default: break;
  }
}

Descend StarlarkVisitor::enter(TSNode node) {
  starlark_visit(*this, node);
  return Descend::Children;
}

}  // namespace

std::vector<std::string> starlark_grammar_gaps(const TSLanguage* language) {
  return StarlarkGrammar(language, kStarlarkKinds, {}).gaps();
}

FileExtraction starlark_extract(const ExtractContext&, FileId file, std::string_view path, const TSTree* tree,
                                std::string_view source) {
  return extract_by_walk("starlark", file, path, tree, [&](FileExtraction& out) {
    return StarlarkVisitor{starlark_grammar().checked(), source, &out};
  });
}

}  // namespace qov
