// The C plugin: function definitions, prototypes and function-like macros as callables,
// calls as call sites, includes as imports; dead-code runs add the unreachable spans. C
// names are never qualified, so the walk keeps no scope.
//
// A function that returns a pointer is found under its pointer declarators: definition and
// prototype are named alike, so the declaration linker can pair them.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/byte_scan.hpp"
#include "core/error.hpp"
#include "lang/grammar_table.hpp"
#include "lang/plugins/c_family.hpp"
#include "lang/plugins/extractors.hpp"
#include "lang/plugins/node_text.hpp"
#include "lang/plugins/span_facts.hpp"
#include "lang/plugins/unreachable.hpp"
#include "lang/plugins/walk_extract.hpp"
#include "lang/tree_walk.hpp"

extern "C" const TSLanguage* tree_sitter_c(void);

namespace qov {
namespace {

enum class CKind : std::uint8_t {
  Other,
  Declaration,
  FunctionDefinition,
  PreprocFunctionDef,
  PreprocInclude,
  CallExpression,
  FunctionDeclarator,
  PointerDeclarator,
  ParenthesizedDeclarator,
  Identifier,
  FieldExpression,
};

enum class CField : std::uint8_t { Declarator, Name, Path, Function, Argument, Field };

using CGrammar = GrammarTable<CKind, CField>;

constexpr GrammarName<CKind> kCKinds[] = {
    {CKind::Declaration, "declaration"},
    {CKind::FunctionDefinition, "function_definition"},
    {CKind::PreprocFunctionDef, "preproc_function_def"},
    {CKind::PreprocInclude, "preproc_include"},
    {CKind::CallExpression, "call_expression"},
    {CKind::FunctionDeclarator, "function_declarator"},
    {CKind::PointerDeclarator, "pointer_declarator"},
    {CKind::ParenthesizedDeclarator, "parenthesized_declarator"},
    {CKind::Identifier, "identifier"},
    {CKind::FieldExpression, "field_expression"},
};
static_assert(names_in_order<CKind>(kCKinds, 1));

constexpr GrammarName<CField> kCFields[] = {
    {CField::Declarator, "declarator"}, {CField::Name, "name"},         {CField::Path, "path"},
    {CField::Function, "function"},     {CField::Argument, "argument"}, {CField::Field, "field"},
};
static_assert(names_in_order<CField>(kCFields, 0));

const CGrammar& c_grammar() {
  static const CGrammar grammar(tree_sitter_c(), kCKinds, kCFields);
  return grammar;
}

struct CVisitor {
  // Every node the walk records (declarations, definitions, macros, includes, calls) has
  // children: the tokens are passed over.
  static constexpr bool kEntersLeaves = false;
  const CGrammar& g;
  std::string_view source;
  FileExtraction* out;

  Descend enter(TSNode node, TSSymbol symbol);

  std::string_view text(TSNode node) const { return node_text_or_empty(node, source); }

  // `node` itself when it is a function declarator, else the function declarator under its
  // chain of pointer declarators (a function returning a pointer); null when there is none.
  TSNode function_declarator(TSNode node) const {
    while (!ts_node_is_null(node)) {
      switch (g.kind(node)) {
        case CKind::FunctionDeclarator: return node;
        case CKind::PointerDeclarator: node = g.field(node, CField::Declarator); break;
        default: return TSNode{};
      }
    }
    return TSNode{};
  }

  // The name a function declarator declares: its own declarator's identifier, the
  // identifier right under a pointer declarator, or the variable of a parenthesized
  // function-pointer declarator; empty for any other shape.
  std::string_view declarator_name(TSNode node) const {
    const TSNode d = g.field(node, CField::Declarator);
    switch (g.kind(d)) {
      case CKind::Identifier: return text(d);
      case CKind::PointerDeclarator: {
        std::string_view name;
        for_each_child(d, [&](TSNode c) {
          if (!g.is(c, CKind::Identifier)) return false;
          name = text(c);
          return true;
        });
        return name;
      }
      case CKind::ParenthesizedDeclarator: {
        std::string_view name;
        for_each_child(d, [&](TSNode c) {
          const CKind k = g.kind(c);
          if (k != CKind::PointerDeclarator && k != CKind::Identifier) return false;
          bool found = false;
          for_each_child(c, [&](TSNode inner) {
            if (!g.is(inner, CKind::Identifier)) return false;
            name = text(inner);
            found = true;
            return true;
          });
          if (found) return true;
          if (k == CKind::Identifier) {
            name = text(c);
            return true;
          }
          return false;
        });
        return name;
      }
      default: return {};
    }
  }

  void push_callable(TSNode node, std::string_view name, std::uint8_t is_definition) {
    ExtractedCallable c = c_family_callable(node, source, std::string(name), std::string(name), is_definition,
                                            ExtractedCallableKind::FreeFunction);
    append_head_tags(c, node, source);
    out->callables.push_back(std::move(c));
  }

  void visit_declaration(TSNode node) {
    // Only the first function declarator counts, whether it names anything or not.
    for_each_child(node, [&](TSNode child) {
      const TSNode f = function_declarator(child);
      if (ts_node_is_null(f)) return false;
      const std::string_view name = declarator_name(f);
      if (!name.empty()) push_callable(node, name, 0);
      return true;
    });
  }

  void visit_definition(TSNode node) {
    const TSNode f = function_declarator(g.field(node, CField::Declarator));
    if (ts_node_is_null(f)) return;
    const std::string_view name = declarator_name(f);
    if (!name.empty()) push_callable(node, name, 1);
  }

  void visit_macro(TSNode node) {
    const std::string_view name = text(g.field(node, CField::Name));
    if (name.empty()) return;
    ExtractedCallable c = c_family_callable(node, source, std::string(name), std::string(name), 0,
                                            ExtractedCallableKind::FreeFunction);
    c.attributes = {"macro"};
    end_before_final_line_break(c, source);
    out->callables.push_back(std::move(c));
  }

  void visit_call(TSNode node) {
    const TSNode function = g.field(node, CField::Function);
    std::string_view callee;
    std::string_view receiver;
    switch (g.kind(function)) {
      case CKind::Identifier: callee = text(function); break;
      case CKind::FieldExpression:
        receiver = text(g.field(function, CField::Argument));
        callee = text(g.field(function, CField::Field));
        break;
      default: return;  // a parenthesized or subscripted callee, a call's result
    }
    if (callee.empty()) return;
    out->calls.push_back(call_site_at(node, std::string(callee), std::string(receiver)));
  }
};

Descend CVisitor::enter(TSNode node, TSSymbol symbol) {
  switch (g.kind_of(symbol)) {
    case CKind::Declaration: visit_declaration(node); break;
    case CKind::FunctionDefinition: visit_definition(node); break;
    case CKind::PreprocFunctionDef: visit_macro(node); return Descend::Skip;
    case CKind::PreprocInclude: push_c_include(*out, node, g.field(node, CField::Path), source); return Descend::Skip;
    case CKind::CallExpression: visit_call(node); break;
    default: break;
  }
  return Descend::Children;
}

// The extraction's walk that also finds the statements after jumps. The extraction passes
// over the subtrees of macro definitions and includes, which hold no block.
struct CWithJumps {
  static constexpr bool kEntersLeaves = false;
  CVisitor facts;
  UnreachableWalk& jumps;
  Descend enter(TSNode node, TSSymbol symbol) {
    jumps.enter(node, symbol);
    return facts.enter(node, symbol);
  }
  void leave(TSNode node) { jumps.leave(node); }
};

}  // namespace

namespace {

// The line holding [start, end), without its leading and trailing blanks and a trailing
// comment.
std::string_view line_code(std::string_view line) {
  for (std::string_view comment : {"//", "/*"}) {
    if (const std::size_t at = line.find(comment); at != std::string_view::npos) line = line.substr(0, at);
  }
  const std::size_t first = line.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  return line.substr(first, line.find_last_not_of(" \t\r") - first + 1);
}

bool opens_cplusplus_only(std::string_view code) {
  return code == "#ifdef __cplusplus" || code == "#if defined(__cplusplus)" || code == "#if defined __cplusplus";
}

}  // namespace

// A header written for C and C++ wraps its declarations in `extern "C" {` and `}`, each
// alone inside its own `#ifdef __cplusplus` ... `#endif`. The C grammar knows no linkage
// block, and the brace that the second conditional closes opens in the first, so the file
// parsed with errors from the closing brace on. Such a lone `extern "C" {` or `}` line is
// blanked: a C compiler never sees it either.
std::optional<std::string> c_text_to_parse(std::string_view source, std::string_view /*path*/) {
  std::optional<std::string> out;
  // Most files name no `__cplusplus`: one search over the text spares them the walk by lines.
  if (source.find("__cplusplus") == std::string_view::npos) return out;
  const std::vector<std::pair<std::size_t, std::size_t>> lines = line_spans(source);
  const auto code = [&](std::size_t i) { return line_code(source.substr(lines[i].first, lines[i].second - lines[i].first)); };
  for (std::size_t i = 0; i + 2 < lines.size(); ++i) {
    if (!opens_cplusplus_only(code(i))) continue;
    const std::string_view inner = code(i + 1);
    if ((inner == "extern \"C\" {" || inner == "extern \"C\"{" || inner == "}") && code(i + 2) == "#endif") {
      if (!out) out.emplace(source);
      blank_keeping_line_breaks(*out, lines[i + 1].first, lines[i + 1].second);
    }
  }
  return out;
}

std::vector<std::string> c_grammar_gaps(const TSLanguage* language) {
  return CGrammar(language, kCKinds, kCFields).gaps();
}

FileExtraction c_extract(const ExtractContext& ctx, FileId file, std::string_view path, const TSTree* tree,
                         std::string_view source) {
  if (tree == nullptr || !ctx.dead_code) {
    return extract_by_walk("c", file, path, tree, [&](FileExtraction& fx) {
      return CVisitor{c_grammar().checked(), source, &fx};
    });
  }
  // With dead code asked for, the statements after jumps are found on the same walk.
  UnreachableWalk jumps(tree, kCFamilyUnreachableConfig);
  FileExtraction out = extract_by_walk("c", file, path, tree, [&](FileExtraction& fx) {
    return CWithJumps{CVisitor{c_grammar().checked(), source, &fx}, jumps};
  });
  out.unreachable = jumps.take_spans();
  return out;
}

}  // namespace qov
