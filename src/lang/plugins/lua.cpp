// The Lua plugin: one walk records every named function declaration by its name as written
// (module table and method colon included: `M.new`, `M:close`), a call site for every call
// named by the called expression as written, and an import for every `require` of a module
// name. A signature ends with the parameter list (a Lua body opens with no brace). Functions
// assigned as values (`local f = function() end`) are no callables; the
// calls in their bodies are still recorded.
#include "core/error.hpp"
#include "lang/grammar_table.hpp"
#include "lang/plugins/extractors.hpp"
#include "lang/plugins/node_text.hpp"
#include "lang/plugins/script_facts.hpp"
#include "lang/plugins/walk_extract.hpp"
#include "lang/tree_walk.hpp"

extern "C" const TSLanguage* tree_sitter_lua(void);

namespace qov {
namespace {

enum class LuaKind : std::uint8_t { Other, FunctionDeclaration, FunctionCall };
enum class LuaField : std::uint8_t { Name, Arguments, Parameters };
using LuaGrammar = GrammarTable<LuaKind, LuaField>;

constexpr GrammarName<LuaKind> kLuaKinds[] = {
    {LuaKind::FunctionDeclaration, "function_declaration"},
    {LuaKind::FunctionCall, "function_call"},
};
static_assert(names_in_order<LuaKind>(kLuaKinds, 1));

constexpr GrammarName<LuaField> kLuaFields[] = {
    {LuaField::Name, "name"}, {LuaField::Arguments, "arguments"}, {LuaField::Parameters, "parameters"}};
static_assert(names_in_order<LuaField>(kLuaFields, 0));

const LuaGrammar& lua_grammar() {
  static const LuaGrammar grammar(tree_sitter_lua(), kLuaKinds, kLuaFields);
  return grammar;
}

struct LuaVisitor {
  const LuaGrammar& g;
  std::string_view source;
  FileExtraction* out;

  std::string_view text(TSNode node) const { return node_text_or_empty(node, source); }

  Descend enter(TSNode node) {
    switch (g.kind(node)) {
      case LuaKind::FunctionDeclaration: {
        const std::string_view name = text(g.field(node, LuaField::Name));
        if (!name.empty()) {
          out->callables.push_back(script_callable(node, source, name, std::string(name),
                                                   ExtractedCallableKind::FreeFunction,
                                                   g.field(node, LuaField::Parameters)));
        }
        break;
      }
      case LuaKind::FunctionCall: visit_call(node); break;
      default: break;
    }
    return Descend::Children;
  }

  void visit_call(TSNode node) {
    const std::string_view name = text(g.field(node, LuaField::Name));
    if (name.empty()) return;
    if (name == "require") {
      // The first argument as written, its quotes removed: a long-bracket string keeps its
      // brackets, a variable gives its own name.
      const TSNode arguments = g.field(node, LuaField::Arguments);
      const TSNode first = ts_node_is_null(arguments) ? TSNode{} : ts_node_named_child(arguments, 0);
      const std::string_view target = strip_quote_runs(strip_quote_runs(text(first), '\''), '"');
      if (!target.empty()) {
        out->imports.push_back(script_import(node, "require", target, ""));
        return;
      }
    }
    out->calls.push_back(script_call(node, name, ""));
  }
};

}  // namespace

std::vector<std::string> lua_grammar_gaps(const TSLanguage* language) {
  return LuaGrammar(language, kLuaKinds, kLuaFields).gaps();
}

FileExtraction lua_extract(const ExtractContext&, FileId file, std::string_view path, const TSTree* tree,
                           std::string_view source) {
  return extract_by_walk("lua", file, path, tree, [&](FileExtraction& out) {
    return LuaVisitor{lua_grammar().checked(), source, &out};
  });
}

}  // namespace qov
