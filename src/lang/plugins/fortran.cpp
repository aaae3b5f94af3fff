// The Fortran plugin: main programs, functions and subroutines become callables, qualified
// by the module whose module statement came last (the name stays in force after the
// module's end, until the next one); function references and subroutine calls become call
// sites; use statements become imports. Names are kept as written. No file-level pass runs,
// in any run.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"
#include "lang/grammar_table.hpp"
#include "lang/plugins/extractors.hpp"
#include "lang/plugins/node_text.hpp"
#include "lang/plugins/signature.hpp"
#include "lang/plugins/span_facts.hpp"
#include "lang/plugins/walk_extract.hpp"
#include "lang/tree_walk.hpp"

extern "C" const TSLanguage* tree_sitter_fortran(void);

namespace qov {
namespace {

enum class FtnKind : std::uint8_t {
  Other,
  Program,
  Function,
  Subroutine,
  ProgramStatement,
  FunctionStatement,
  SubroutineStatement,
  Name,
  ModuleStatement,
  ModuleName,
  UseStatement,
  CallExpression,
  SubroutineCall,
  Identifier,
};

// Read by child kind: the heading statements, calls and use statements are found that way.
enum class FtnField : std::uint8_t {};

using FortranGrammar = GrammarTable<FtnKind, FtnField>;

constexpr GrammarName<FtnKind> kFtnKinds[] = {
    {FtnKind::Program, "program"},
    {FtnKind::Function, "function"},
    {FtnKind::Subroutine, "subroutine"},
    {FtnKind::ProgramStatement, "program_statement"},
    {FtnKind::FunctionStatement, "function_statement"},
    {FtnKind::SubroutineStatement, "subroutine_statement"},
    {FtnKind::Name, "name"},
    {FtnKind::ModuleStatement, "module_statement"},
    {FtnKind::ModuleName, "module_name"},
    {FtnKind::UseStatement, "use_statement"},
    {FtnKind::CallExpression, "call_expression"},
    {FtnKind::SubroutineCall, "subroutine_call"},
    {FtnKind::Identifier, "identifier"},
};
static_assert(names_in_order<FtnKind>(kFtnKinds, 1));

constexpr std::span<const GrammarName<FtnField>> kFtnFields{};

const FortranGrammar& fortran_grammar() {
  static const FortranGrammar grammar(tree_sitter_fortran(), kFtnKinds, kFtnFields);
  return grammar;
}

struct FortranVisitor {
  const FortranGrammar& g;
  std::string_view source;
  FileExtraction& out;
  std::string module;  // the name of the last module statement met; never cleared

  Descend enter(TSNode node);

  std::string_view text(TSNode node) const { return node_text_or_empty(node, source); }
  TSNode first_child_of(TSNode node, FtnKind kind) const {
    return first_child_where(node, [&](TSNode child) { return g.is(child, kind); });
  }

  void visit_unit(TSNode node, FtnKind heading);
  void visit_use(TSNode node);
  void visit_call(TSNode node);
};

void FortranVisitor::visit_unit(TSNode node, FtnKind heading) {
  // The keyword tokens share the units' kind names; they have no heading and record nothing.
  const std::string_view name = text(first_child_of(first_child_of(node, heading), FtnKind::Name));
  if (name.empty()) return;
  ExtractedCallable c;
  c.name = std::string(name);
  c.qualified_name = module.empty() ? c.name : module + "::" + c.name;
  c.signature = signature_text(text(node));
  set_node_span(c, node);
  out.callables.push_back(std::move(c));
}

void FortranVisitor::visit_use(TSNode node) {
  const TSNode target = first_child_where(
      node, [&](TSNode child) { return g.is(child, FtnKind::Name) || g.is(child, FtnKind::ModuleName); });
  const std::string_view name = text(target);
  if (name.empty()) return;
  out.imports.push_back(import_at(node, "use", std::string(name)));
}

void FortranVisitor::visit_call(TSNode node) {
  const std::string_view callee = text(first_child_of(node, FtnKind::Identifier));
  if (callee.empty()) return;
  out.calls.push_back(call_site_at(node, std::string(callee)));
}

Descend FortranVisitor::enter(TSNode node) {
  switch (g.kind(node)) {
    case FtnKind::Program: visit_unit(node, FtnKind::ProgramStatement); break;
    case FtnKind::Function: visit_unit(node, FtnKind::FunctionStatement); break;
    case FtnKind::Subroutine: visit_unit(node, FtnKind::SubroutineStatement); break;
    case FtnKind::ModuleStatement: {
      const TSNode name = first_child_of(node, FtnKind::Name);
      if (!ts_node_is_null(name)) module = std::string(text(name));
      break;
    }
    case FtnKind::UseStatement: visit_use(node); break;
    case FtnKind::CallExpression:
    case FtnKind::SubroutineCall: visit_call(node); break;
    default: break;
  }
  return Descend::Children;
}

}  // namespace

namespace {

bool fixed_form_comment_mark(char c) {
  return c == 'c' || c == 'C' || c == '*' || c == 'd' || c == 'D' || c == '!';
}

}  // namespace

// Fixed-form source (".f", ".for") read by the free-form grammar: a line with `c`, `C`, `*`,
// `d`, `D` or `!` in column 1 is a comment, so that mark becomes `!`. A continuation line
// (blanks in columns 1 to 5, a mark other than blank or `0` in column 6) continues the code
// line before it: that line's break moves one byte on, behind a `&` where the break was, and
// the mark becomes the continuation's own `&`. Lines and bytes of every token stay; only the
// columns of a continuation line move one to the left. A continuation after a comment line or
// after a line holding a `!` is left as it is.
std::optional<std::string> fortran_text_to_parse(std::string_view source, std::string_view path) {
  const std::string lowered = ascii_lower_copy(path);
  if (!lowered.ends_with(".f") && !lowered.ends_with(".for")) return std::nullopt;
  std::string out(source);
  bool previous_is_code = false;
  std::size_t previous_start = 0;
  for (std::size_t start = 0; start < source.size();) {
    std::size_t end = source.find('\n', start);
    if (end == std::string_view::npos) end = source.size();
    const std::string_view line = source.substr(start, end - start);
    bool code = !line.empty() && !fixed_form_comment_mark(line[0]);
    if (!code && !line.empty()) out[start] = '!';
    const bool continuation = code && line.size() >= 6 && line.substr(0, 5) == "     " && line[5] != ' ' &&
                              line[5] != '0' && line[5] != '\t';
    if (continuation && previous_is_code && start > 0 &&
        source.substr(previous_start, start - 1 - previous_start).find('!') == std::string_view::npos) {
      out[start - 1] = '&';
      out[start] = '\n';
      out[start + 5] = '&';
    }
    if (line.find_first_not_of(" \t\r") == std::string_view::npos) code = false;
    previous_is_code = code;
    previous_start = start;
    start = end + 1;
  }
  return out;
}

std::vector<std::string> fortran_grammar_gaps(const TSLanguage* language) {
  return FortranGrammar(language, kFtnKinds, kFtnFields).gaps();
}

FileExtraction fortran_extract(const ExtractContext&, FileId file, std::string_view path, const TSTree* tree,
                               std::string_view source) {
  return extract_by_walk("fortran", file, path, tree, [&](FileExtraction& out) {
    return FortranVisitor{fortran_grammar().checked(), source, out, {}};
  });
}

}  // namespace qov
