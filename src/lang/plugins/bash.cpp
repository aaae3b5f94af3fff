// The Bash plugin: one walk records every function definition (by its bare name: shell
// functions have no namespaces), a call site for every simple command that is not a shell
// built-in, and an import for every `source` or `.` command. A command's own arguments and
// the values of declarations (`local x=$(f)`) are not searched for further commands; the
// values of plain assignments (`x=$(f)`) are.
#include <algorithm>
#include <array>

#include "core/error.hpp"
#include "lang/grammar_table.hpp"
#include "lang/plugins/extractors.hpp"
#include "lang/plugins/node_text.hpp"
#include "lang/plugins/script_facts.hpp"
#include "lang/plugins/walk_extract.hpp"
#include "lang/tree_walk.hpp"

extern "C" const TSLanguage* tree_sitter_bash(void);

namespace qov {
namespace {

enum class BashKind : std::uint8_t { Other, FunctionDefinition, DeclarationCommand, Command, CommandName, Word, String };
enum class BashField : std::uint8_t { Name, Argument };
using BashGrammar = GrammarTable<BashKind, BashField>;

constexpr GrammarName<BashKind> kBashKinds[] = {
    {BashKind::FunctionDefinition, "function_definition"},
    {BashKind::DeclarationCommand, "declaration_command"},
    {BashKind::Command, "command"},
    {BashKind::CommandName, "command_name"},
    {BashKind::Word, "word"},
    {BashKind::String, "string"},
};
static_assert(names_in_order<BashKind>(kBashKinds, 1));

constexpr GrammarName<BashField> kBashFields[] = {{BashField::Name, "name"}, {BashField::Argument, "argument"}};
static_assert(names_in_order<BashField>(kBashFields, 0));

const BashGrammar& bash_grammar() {
  static const BashGrammar grammar(tree_sitter_bash(), kBashKinds, kBashFields);
  return grammar;
}

// Commands that neither call a script function nor read another file: calls of them would
// only ever stay unresolved.
constexpr std::array<std::string_view, 29> kBashBuiltins = {
    ":",     "[",     "[[",    "cd",     "set",    "let",    "echo",    "exit",    "test",    "true",
    "eval",  "exec",  "trap",  "wait",   "kill",   "read",   "popd",    "dirs",    "local",   "unset",
    "shift", "false", "pushd", "printf", "return", "export", "declare", "typeset", "readonly"};

bool is_bash_builtin(std::string_view name) { return std::ranges::find(kBashBuiltins, name) != kBashBuiltins.end(); }

struct BashVisitor {
  const BashGrammar& g;
  std::string_view source;
  FileExtraction* out;

  Descend enter(TSNode node) {
    switch (g.kind(node)) {
      case BashKind::FunctionDefinition: {
        const TSNode name = g.field(node, BashField::Name);
        const std::string_view text = ts_node_is_null(name) ? std::string_view{} : node_text(name, source);
        if (!text.empty()) {
          out->callables.push_back(
              script_callable(node, source, text, std::string(text), ExtractedCallableKind::FreeFunction));
        }
        return Descend::Children;
      }
      case BashKind::DeclarationCommand: return Descend::Skip;
      case BashKind::Command: visit_command(node); return Descend::Skip;
      default: return Descend::Children;
    }
  }

  void visit_command(TSNode node) {
    const TSNode name_node = g.field(node, BashField::Name);
    if (ts_node_is_null(name_node)) return;
    std::string_view name;
    if (g.is(name_node, BashKind::CommandName)) {
      if (ts_node_child_count(name_node) == 0) return;
      name = node_text(ts_node_child(name_node, 0), source);
    } else {
      name = node_text(name_node, source);
    }
    if (name.empty()) return;
    if (name == "." || name == "source") {
      visit_source(node);
      return;
    }
    if (is_bash_builtin(name)) return;
    out->calls.push_back(script_call(node, name, ""));
  }

  // `source PATH` / `. PATH`: the sourced path, unquoted, as an import; never a call.
  void visit_source(TSNode node) {
    TSNode path = g.field(node, BashField::Argument);
    if (ts_node_is_null(path)) {
      for_each_child(node, [&](TSNode child) {
        if (!g.is(child, BashKind::Word) && !g.is(child, BashKind::String)) return false;
        path = child;
        return true;
      });
    }
    if (ts_node_is_null(path)) return;
    const std::string_view target = strip_quote_runs(strip_quote_runs(node_text(path, source), '"'), '\'');
    if (!target.empty()) out->imports.push_back(script_import(node, "source", target, ""));
  }
};

}  // namespace

std::vector<std::string> bash_grammar_gaps(const TSLanguage* language) {
  return BashGrammar(language, kBashKinds, kBashFields).gaps();
}

FileExtraction bash_extract(const ExtractContext&, FileId file, std::string_view path, const TSTree* tree,
                            std::string_view source) {
  return extract_by_walk("bash", file, path, tree, [&](FileExtraction& out) {
    return BashVisitor{bash_grammar().checked(), source, &out};
  });
}

}  // namespace qov
