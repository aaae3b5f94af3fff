// The Zig plugin: every function declaration is a callable under its bare name (containers
// do not qualify), every call expression a call site split at its last "." into receiver
// and callee, and every `@import("...")` an import. Builtin calls are never descended into,
// so calls written inside a builtin's arguments are not recorded.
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

// Turns a parsed Zig file into callables, call sites and imports in one pre-order walk.
// zig_extract gives extract_by_walk a factory that builds a ZigVisitor over the output record. The
// walk then calls enter, which picks a visit method by node kind, and that method appends to the
// record or returns early when text it needs is empty. The visitor keeps no state from one node to
// the next, so a nested function or call is recorded independently of what encloses it.
extern "C" const TSLanguage* tree_sitter_zig(void);

namespace qov {
namespace {

enum class ZgKind : std::uint8_t {
  Other,
  FunctionDeclaration,
  CallExpression,
  BuiltinFunction,
  BuiltinIdentifier,
  Arguments,
  String,
};

enum class ZgField : std::uint8_t { Name, Function };

using ZigGrammar = GrammarTable<ZgKind, ZgField>;

constexpr GrammarName<ZgKind> kZgKinds[] = {
    {ZgKind::FunctionDeclaration, "function_declaration"},
    {ZgKind::CallExpression, "call_expression"},
    {ZgKind::BuiltinFunction, "builtin_function"},
    {ZgKind::BuiltinIdentifier, "builtin_identifier"},
    {ZgKind::Arguments, "arguments"},
    {ZgKind::String, "string"},
};
// Rows follow the enumerators' order, checked from 1 because Other, value 0, has no row.
static_assert(names_in_order<ZgKind>(kZgKinds, 1));

constexpr GrammarName<ZgField> kZgFields[] = {{ZgField::Name, "name"}, {ZgField::Function, "function"}};
static_assert(names_in_order<ZgField>(kZgFields, 0));

const ZigGrammar& zig_grammar() {
  static const ZigGrammar grammar(tree_sitter_zig(), kZgKinds, kZgFields);
  return grammar;
}

struct ZigVisitor {
  const ZigGrammar& g;
  std::string_view source;
  FileExtraction& out;

  std::string_view text(TSNode node) const { return node_text_or_empty(node, source); }

  TSNode first_child_of(TSNode node, ZgKind kind) const { return first_child_of_kind(g, node, kind); }

  void visit_function(TSNode node) {
    const std::string_view name = text(g.field(node, ZgField::Name));
    if (name.empty()) return;
    ExtractedCallable c;
    c.name = std::string(name);
    c.qualified_name = c.name;
    c.signature = signature_text(node_text(node, source));
    set_node_span(c, node);
    out.callables.push_back(std::move(c));
  }

  void visit_call(TSNode node) {
    const std::string_view function = text(g.field(node, ZgField::Function));
    if (function.empty()) return;
    CallSite site;
    // The split is made on the text: `std.debug.print` has its last dot at index 9, giving callee
    // `print` and receiver `std.debug`.
    const std::size_t dot = function.rfind('.');
    if (dot == std::string_view::npos) {
      site.callee = std::string(function);
    } else {
      site.callee = std::string(function.substr(dot + 1));
      site.receiver = std::string(function.substr(0, dot));
    }
    // `a.` (an incomplete member access in a broken file) names no callee.
    if (site.callee.empty()) return;
    // Tree-sitter rows count from 0, recorded lines from 1. The byte is where the whole call
    // starts, receiver included, so both calls in `a.b().c()` share one.
    site.line = ts_node_start_point(node).row + 1;
    site.byte = ts_node_start_byte(node);
    out.calls.push_back(std::move(site));
  }

  void visit_builtin(TSNode node) {
    if (text(first_child_of(node, ZgKind::BuiltinIdentifier)) != "@import") return;
    // The string must be a direct child of the arguments; an argument of another kind yields no
    // import.
    const TSNode string = first_child_of(first_child_of(node, ZgKind::Arguments), ZgKind::String);
    if (ts_node_is_null(string)) return;
    std::string target = zig_node_text_unquoted(string, source);
    if (target.empty()) return;
    out.imports.push_back(import_at(node, "import", std::move(target)));
  }

  Descend enter(TSNode node) {
    switch (g.kind(node)) {
      case ZgKind::FunctionDeclaration: visit_function(node); break;
      case ZgKind::CallExpression: visit_call(node); break;
      case ZgKind::BuiltinFunction: visit_builtin(node); return Descend::Skip;
      default: break;
    }
    // Going on below a recorded call is what finds nested ones: `f(g(x))` gives `f`, then `g`.
    return Descend::Children;
  }
};

}  // namespace

std::vector<std::string> zig_grammar_gaps(const TSLanguage* language) {
  // Builds a separate table for the language passed in, since the shared one is bound to
  // tree_sitter_zig().
  return ZigGrammar(language, kZgKinds, kZgFields).gaps();
}

FileExtraction zig_extract(const ExtractContext&, FileId file, std::string_view path, const TSTree* tree,
                           std::string_view source) {
  return extract_by_walk("zig", file, path, tree, [&](FileExtraction& out) {
    // Runs only once a tree with a root exists, so a file without a tree never reaches the grammar
    // check here.
    return ZigVisitor{zig_grammar().checked(), source, out};
  });
}

}  // namespace qov
