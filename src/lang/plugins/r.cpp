// The R plugin: a function is a function expression assigned to a plain name, so one walk
// records every such assignment (`<-`, `=`, `<<-`) as a callable named by the name, a call
// site for every call that is not one of a few base built-ins (split into receiver and name
// at the last "$", else at the last "::"), and an import for every library, require and
// source call. Names are never qualified: R functions carry no namespace in the source.
#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "core/error.hpp"
#include "lang/grammar_table.hpp"
#include "lang/plugins/extractors.hpp"
#include "lang/plugins/node_text.hpp"
#include "lang/plugins/script_facts.hpp"
#include "lang/plugins/span_facts.hpp"
#include "lang/plugins/walk_extract.hpp"
#include "lang/tree_walk.hpp"

extern "C" const TSLanguage* tree_sitter_r(void);

namespace qov {
namespace {

enum class RKind : std::uint8_t { Other, BinaryOperator, FunctionDefinition, Identifier, Call, Argument };
enum class RField : std::uint8_t { Lhs, Rhs, Function, Arguments, Value, Parameters };
using RGrammar = GrammarTable<RKind, RField>;

constexpr GrammarName<RKind> kRKinds[] = {
    {RKind::BinaryOperator, "binary_operator"},
    {RKind::FunctionDefinition, "function_definition"},
    {RKind::Identifier, "identifier"},
    {RKind::Call, "call"},
    {RKind::Argument, "argument"},
};
static_assert(names_in_order<RKind>(kRKinds, 1));

constexpr GrammarName<RField> kRFields[] = {
    {RField::Lhs, "lhs"},           {RField::Rhs, "rhs"},     {RField::Function, "function"},
    {RField::Arguments, "arguments"}, {RField::Value, "value"},   {RField::Parameters, "parameters"},
};
static_assert(names_in_order<RField>(kRFields, 0));

const RGrammar& r_grammar() {
  static const RGrammar grammar(tree_sitter_r(), kRKinds, kRFields);
  return grammar;
}

// Base functions whose calls would only ever stay unresolved (case-sensitive: `Print` is
// someone's function).
constexpr std::array<std::string_view, 26> kRBuiltins = {
    "c",      "if",     "cat",     "for",     "list",   "nrow",   "ncol",    "stop",    "next",
    "print",  "paste",  "names",   "class",   "is.na",  "while",  "break",   "paste0",  "matrix",
    "vector", "length", "return",  "repeat",  "is.null", "warning", "message", "data.frame"};

struct RVisitor {
  const RGrammar& g;
  std::string_view source;
  FileExtraction* out;

  std::string_view text(TSNode node) const { return node_text_or_empty(node, source); }

  Descend enter(TSNode node) {
    switch (g.kind(node)) {
      case RKind::BinaryOperator: visit_assignment(node); break;
      case RKind::Call: visit_call(node); break;
      default: break;
    }
    return Descend::Children;
  }

  // `name <- function(...)`: the whole assignment is the callable.
  void visit_assignment(TSNode node) {
    TSNode lhs = g.field(node, RField::Lhs);
    if (ts_node_is_null(lhs) && ts_node_child_count(node) > 0) lhs = ts_node_child(node, 0);
    TSNode rhs = g.field(node, RField::Rhs);
    if (ts_node_is_null(rhs) && ts_node_child_count(node) > 2) rhs = ts_node_child(node, 2);
    if (ts_node_is_null(lhs) || ts_node_is_null(rhs)) return;
    if (!g.is(rhs, RKind::FunctionDefinition) || !g.is(lhs, RKind::Identifier)) return;
    const std::string_view name = text(lhs);
    if (!name.empty()) {
      // The signature ends with the parameters: read whole, the "<" of "<-" would keep the
      // body's brace from ending it.
      out->callables.push_back(script_callable(node, source, name, std::string(name),
                                               ExtractedCallableKind::FreeFunction,
                                               g.field(rhs, RField::Parameters)));
    }
  }

  void visit_call(TSNode node) {
    const std::string_view callee = text(g.field(node, RField::Function));
    if (callee.empty()) return;
    if (callee == "library" || callee == "require" || callee == "source") {
      visit_import(node, callee == "source" ? "source" : "import");
      return;
    }
    if (std::ranges::find(kRBuiltins, callee) != kRBuiltins.end()) return;
    std::string_view receiver;
    std::string_view name = callee;
    if (const std::size_t dollar = callee.rfind('$'); dollar != std::string_view::npos) {
      receiver = callee.substr(0, dollar);
      name = callee.substr(dollar + 1);
    } else if (const std::size_t colons = callee.rfind("::"); colons != std::string_view::npos) {
      receiver = callee.substr(0, colons);
      name = callee.substr(colons + 2);
    }
    out->calls.push_back(script_call(node, name, receiver));
  }

  // The first argument's value, named or not, unquoted; never a call site.
  void visit_import(TSNode node, std::string_view kind) {
    TSNode argument{};
    for_each_child(g.field(node, RField::Arguments), [&](TSNode child) {
      if (!g.is(child, RKind::Argument)) return false;
      argument = child;
      return true;
    });
    if (ts_node_is_null(argument)) return;
    const std::string_view target =
        strip_quote_runs(strip_quote_runs(text(g.field(argument, RField::Value)), '"'), '\'');
    if (!target.empty()) out->imports.push_back(script_import(node, kind, target, ""));
  }
};

}  // namespace

// An R Markdown file (".Rmd") is prose with R in fenced chunks (a line "```{r ...}" opens
// one, a line "```" closes it): everything outside the chunks, and the fences, are blanked, so
// that the parser reads the chunks' R at their own lines and bytes.
std::optional<std::string> r_text_to_parse(std::string_view source, std::string_view path) {
  if (!ascii_lower_copy(path).ends_with(".rmd")) return std::nullopt;
  std::string out(source);
  bool chunk = false;
  for (std::size_t start = 0; start < source.size();) {
    std::size_t end = source.find('\n', start);
    if (end == std::string_view::npos) end = source.size();
    std::string_view line = source.substr(start, end - start);
    const std::size_t indent = line.find_first_not_of(" \t");
    line = indent == std::string_view::npos ? std::string_view() : line.substr(indent);
    const bool fence = line.starts_with("```");
    const bool opens = fence && !chunk && line.substr(3).find_first_not_of(" \t") != std::string_view::npos &&
                       line.substr(line.find_first_not_of(" \t", 3)).starts_with("{r");
    if (!chunk || fence) blank_keeping_line_breaks(out, start, end);
    if (opens) chunk = true;
    else if (fence && chunk) chunk = false;
    start = end + 1;
  }
  return out;
}

std::vector<std::string> r_grammar_gaps(const TSLanguage* language) {
  return RGrammar(language, kRKinds, kRFields).gaps();
}

FileExtraction r_extract(const ExtractContext&, FileId file, std::string_view path, const TSTree* tree,
                         std::string_view source) {
  return extract_by_walk("r", file, path, tree, [&](FileExtraction& out) {
    return RVisitor{r_grammar().checked(), source, &out};
  });
}

}  // namespace qov
