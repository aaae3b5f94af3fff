// The CMake plugin's extract operation: function and macro definitions become callables
// named by their first argument; every other command invocation is a call site named as
// written (built-in commands included), except include, find_package and add_subdirectory,
// which become imports of their first argument when it can be read.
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

extern "C" const TSLanguage* tree_sitter_cmake(void);

namespace qov {
namespace {

enum class CmakeKind : std::uint8_t {
  Other,
  FunctionDef,
  MacroDef,
  FunctionCommand,
  MacroCommand,
  NormalCommand,
  ArgumentList,
  Argument,
  Identifier,
};

enum class CmakeField : std::uint8_t {};

constexpr GrammarName<CmakeKind> kCmakeKinds[] = {
    {CmakeKind::FunctionDef, "function_def"},     {CmakeKind::MacroDef, "macro_def"},
    {CmakeKind::FunctionCommand, "function_command"}, {CmakeKind::MacroCommand, "macro_command"},
    {CmakeKind::NormalCommand, "normal_command"}, {CmakeKind::ArgumentList, "argument_list"},
    {CmakeKind::Argument, "argument"},            {CmakeKind::Identifier, "identifier"},
};
static_assert(names_in_order<CmakeKind>(kCmakeKinds, 1));

using CmakeGrammar = GrammarTable<CmakeKind, CmakeField>;

const CmakeGrammar& cmake_grammar() {
  static const CmakeGrammar grammar(tree_sitter_cmake(), kCmakeKinds, {});
  return grammar;
}

// The commands whose first argument names other CMake code to load.
constexpr std::string_view kImportCommands[] = {"include", "find_package", "add_subdirectory"};

struct CmakeVisitor {
  const CmakeGrammar& g;
  std::string_view source;
  FileExtraction* out;

  Descend enter(TSNode node);
};

// The first argument of a command (its argument list's first argument); null when absent.
TSNode first_argument(const CmakeGrammar& g, TSNode command) {
  return first_child_of_kind(g, first_child_of_kind(g, command, CmakeKind::ArgumentList), CmakeKind::Argument);
}

// A function or macro definition, named by its heading command's first argument as written
// (quotes kept). The signature is the heading alone: the definition's own text holds the
// whole body up to endfunction(), which is no signature.
void cmake_record_definition(CmakeVisitor& v, TSNode def, CmakeKind heading_kind) {
  const TSNode heading = first_child_of_kind(v.g, def, heading_kind);
  const TSNode argument = first_argument(v.g, heading);
  if (ts_node_is_null(argument)) return;
  const std::string_view name = node_text(argument, v.source);
  if (name.empty()) return;
  ExtractedCallable c = callable_spanning(def, std::string(name), std::string(name));
  c.signature = signature_text(node_text(heading, v.source));
  v.out->callables.push_back(std::move(c));
}

void cmake_record_command(CmakeVisitor& v, TSNode command) {
  const TSNode identifier = first_child_of_kind(v.g, command, CmakeKind::Identifier);
  if (ts_node_is_null(identifier)) return;
  const std::string_view name = node_text(identifier, v.source);
  if (name.empty()) return;
  std::string lowered = ascii_lower_copy(name);
  for (const std::string_view import_command : kImportCommands) {
    if (lowered != import_command) continue;
    const TSNode argument = first_argument(v.g, command);
    const std::string_view target =
        ts_node_is_null(argument) ? std::string_view{} : strip_quote_runs(node_text(argument, v.source));
    if (!target.empty()) {
      v.out->imports.push_back(import_at(command, std::move(lowered), std::string(target)));
      return;
    }
    break;  // nothing to load: an ordinary call site
  }
  v.out->calls.push_back(call_site_at(command, std::string(name)));
}

// Records the node's own facts; the walk then visits its children, so commands inside
// definitions and control blocks are found after their definition's callable.
void cmake_visit(CmakeVisitor& v, TSNode node) {
  switch (v.g.kind(node)) {
    case CmakeKind::FunctionDef: cmake_record_definition(v, node, CmakeKind::FunctionCommand); break;
    case CmakeKind::MacroDef: cmake_record_definition(v, node, CmakeKind::MacroCommand); break;
    case CmakeKind::NormalCommand: cmake_record_command(v, node); break;
    default: break;
  }
}

Descend CmakeVisitor::enter(TSNode node) {
  cmake_visit(*this, node);
  return Descend::Children;
}

}  // namespace

std::vector<std::string> cmake_grammar_gaps(const TSLanguage* language) {
  return CmakeGrammar(language, kCmakeKinds, {}).gaps();
}

FileExtraction cmake_extract(const ExtractContext&, FileId file, std::string_view path, const TSTree* tree,
                             std::string_view source) {
  return extract_by_walk("cmake", file, path, tree, [&](FileExtraction& out) {
    return CmakeVisitor{cmake_grammar().checked(), source, &out};
  });
}

}  // namespace qov
