// The Julia plugin: one walk records every function, in the block form and the one-line
// form `f(x) = ...`, qualified by the enclosing modules; a call site for every call named
// by the called expression as written (`println`, `Base.show`, `obj.method`); and the module
// paths of using and import statements. A function's head is a declaration, not a call, in
// both forms: the linked grammar writes the head of the block form as a call expression
// too, and it is passed over as the one-line form's head is.
#include <string>

#include "core/error.hpp"
#include "core/unicode.hpp"
#include "lang/grammar_table.hpp"
#include "lang/plugins/extractors.hpp"
#include "lang/plugins/node_text.hpp"
#include "lang/plugins/script_facts.hpp"
#include "lang/plugins/walk_extract.hpp"
#include "lang/tree_walk.hpp"

extern "C" const TSLanguage* tree_sitter_julia(void);

namespace qov {
namespace {

enum class JuliaKind : std::uint8_t {
  Other,
  ModuleDefinition,
  FunctionDefinition,
  Signature,
  Assignment,
  CallExpression,
  Identifier,
  ScopedIdentifier,
  UsingStatement,
  ImportStatement,
  TypedExpression,
  WhereExpression,
};
enum class JuliaField : std::uint8_t { Name };
using JuliaGrammar = GrammarTable<JuliaKind, JuliaField>;

constexpr GrammarName<JuliaKind> kJuliaKinds[] = {
    {JuliaKind::ModuleDefinition, "module_definition"},
    {JuliaKind::FunctionDefinition, "function_definition"},
    {JuliaKind::Signature, "signature"},
    {JuliaKind::Assignment, "assignment"},
    {JuliaKind::CallExpression, "call_expression"},
    {JuliaKind::Identifier, "identifier"},
    {JuliaKind::ScopedIdentifier, "scoped_identifier"},
    {JuliaKind::UsingStatement, "using_statement"},
    {JuliaKind::ImportStatement, "import_statement"},
    {JuliaKind::TypedExpression, "typed_expression"},
    {JuliaKind::WhereExpression, "where_expression"},
};
static_assert(names_in_order<JuliaKind>(kJuliaKinds, 1));

constexpr GrammarName<JuliaField> kJuliaFields[] = {{JuliaField::Name, "name"}};
static_assert(names_in_order<JuliaField>(kJuliaFields, 0));

const JuliaGrammar& julia_grammar() {
  static const JuliaGrammar grammar(tree_sitter_julia(), kJuliaKinds, kJuliaFields);
  return grammar;
}

struct JuliaVisitor {
  const JuliaGrammar& g;
  std::string_view source;
  FileExtraction* out;
  ScopeStack<std::string> modules;  // the enclosing named modules, outermost first
  // The next node of this identity is a function head: the one-line form's is not walked
  // at all, the block form's records no call site of its own.
  const void* skip_head = nullptr;
  const void* quiet_head = nullptr;

  std::string_view text(TSNode node) const { return node_text_or_empty(node, source); }

  std::vector<std::string> scope() const {
    std::vector<std::string> names;
    for (std::size_t i = 0; i < modules.size(); ++i) names.push_back(modules.at(i));
    return names;
  }

  // `head` ends the signature: a Julia body opens with no brace.
  void record_function(TSNode node, std::string_view name, TSNode head) {
    out->callables.push_back(script_callable(node, source, name, dotted_qualified_name(scope(), name),
                                             ExtractedCallableKind::FreeFunction, head));
  }

  Descend enter(TSNode node) {
    if (node.id == skip_head) {
      skip_head = nullptr;
      return Descend::Skip;
    }
    switch (g.kind(node)) {
      case JuliaKind::ModuleDefinition: {
        const std::string_view name = text(g.field(node, JuliaField::Name));
        if (!name.empty()) modules.open(node, std::string(name));
        break;
      }
      case JuliaKind::FunctionDefinition: visit_function(node); break;
      case JuliaKind::Assignment: visit_assignment(node); break;
      case JuliaKind::CallExpression:
        if (node.id == quiet_head) {
          quiet_head = nullptr;
        } else if (ts_node_child_count(node) > 0) {
          const std::string_view callee = text(ts_node_child(node, 0));
          if (!callee.empty()) out->calls.push_back(script_call(node, callee, ""));
        }
        break;
      case JuliaKind::UsingStatement:
      case JuliaKind::ImportStatement: visit_import(node); return Descend::Skip;
      default: break;
    }
    return Descend::Children;
  }

  void leave(TSNode node) {
    if (modules.opened_by(node)) modules.close();
  }

  void visit_function(TSNode node) {
    TSNode signature{};
    for_each_child(node, [&](TSNode child) {
      if (!g.is(child, JuliaKind::Signature)) return false;
      signature = child;
      return true;
    });
    if (ts_node_is_null(signature)) return;
    const std::string_view head = text(signature);
    const std::size_t paren = head.find('(');
    if (paren == std::string_view::npos) return;
    const std::string_view name = trim_white_space(head.substr(0, paren));
    if (name.empty()) return;
    record_function(node, name, signature);
    // The head call, also under a return type or a where clause: `f(x)::T where T`.
    TSNode at = ts_node_named_child(signature, 0);
    for (int depth = 0; depth < 4 && !ts_node_is_null(at); ++depth) {
      if (g.is(at, JuliaKind::CallExpression)) {
        quiet_head = at.id;
        break;
      }
      if (!g.is(at, JuliaKind::TypedExpression) && !g.is(at, JuliaKind::WhereExpression)) break;
      at = ts_node_named_child(at, 0);
    }
  }

  // `f(x) = body`: a function when the head is a call of a bare name.
  void visit_assignment(TSNode node) {
    const TSNode lhs = ts_node_named_child(node, 0);
    if (!g.is(lhs, JuliaKind::CallExpression)) return;
    const TSNode callee = ts_node_named_child(lhs, 0);
    if (!g.is(callee, JuliaKind::Identifier)) return;
    const std::string_view name = text(callee);
    if (name.empty()) return;
    record_function(node, name, lhs);
    skip_head = lhs.id;
  }

  void visit_import(TSNode node) {
    const std::string_view kind = text(node).starts_with("using") ? "using" : "import";
    for_each_child(node, [&](TSNode child) {
      if (!g.is(child, JuliaKind::Identifier) && !g.is(child, JuliaKind::ScopedIdentifier)) return false;
      const std::string_view target = text(child);
      if (target.empty()) return false;
      const std::size_t dot = target.rfind('.');
      out->imports.push_back(
          script_import(node, kind, target, dot == std::string_view::npos ? target : target.substr(dot + 1)));
      return false;
    });
  }
};

}  // namespace

std::vector<std::string> julia_grammar_gaps(const TSLanguage* language) {
  return JuliaGrammar(language, kJuliaKinds, kJuliaFields).gaps();
}

FileExtraction julia_extract(const ExtractContext&, FileId file, std::string_view path, const TSTree* tree,
                             std::string_view source) {
  return extract_by_walk("julia", file, path, tree, [&](FileExtraction& out) {
    return JuliaVisitor{julia_grammar().checked(), source, &out, {}};
  });
}

}  // namespace qov
