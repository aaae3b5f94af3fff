// The PowerShell plugin: one walk records functions (qualified by the enclosing class, if
// any), class methods (constructors and static methods told apart), a call site for every
// command and every member method invocation, and imports for the three forms that load
// code: `using module|namespace|assembly X` (a command named "using" in this grammar),
// Import-Module, and dot-sourcing (`. ./lib.ps1`). There is no list of built-in commands:
// a cmdlet is a call site like any other command.
#include <string>

#include "core/error.hpp"
#include "core/unicode.hpp"
#include "lang/grammar_table.hpp"
#include "lang/plugins/extractors.hpp"
#include "lang/plugins/node_text.hpp"
#include "lang/plugins/script_facts.hpp"
#include "lang/plugins/span_facts.hpp"
#include "lang/plugins/walk_extract.hpp"
#include "lang/tree_walk.hpp"

// Turns a PowerShell syntax tree into a record of callables, calls and imports. The walk calls
// enter on the way down and leave on the way up, and enter hands each node of interest to a
// handler that appends to one shared FileExtraction. The stack of open classes is the only state
// carried between nodes: a class goes on before its members are visited and comes off when the
// walk leaves it, so names and callable kinds depend on that pairing. Node text is read out of the
// source passed in with the tree.
extern "C" const TSLanguage* tree_sitter_powershell(void);

namespace qov {
namespace {

// Enumerators follow the order of kPsKinds, and Other has no row there. A new kind needs an entry
// at the same place in both lists, or the static_assert under the table stops the build.
enum class PsKind : std::uint8_t {
  Other,
  Command,
  CommandName,
  CommandNameExpr,
  CommandElements,
  GenericToken,
  CommandInvokationOperator,
  ClassStatement,
  SimpleName,
  FunctionStatement,
  FunctionName,
  InvokationExpression,
  MemberName,
  Variable,
  TypeLiteral,
  TypeSpec,
  ClassMethodDefinition,
  ClassAttribute,
};
// No field names are used for this grammar, so the visitor finds parts of a node by the kind of
// its children.
enum class PsField : std::uint8_t {};
using PsGrammar = GrammarTable<PsKind, PsField>;

constexpr GrammarName<PsKind> kPsKinds[] = {
    {PsKind::Command, "command"},
    {PsKind::CommandName, "command_name"},
    {PsKind::CommandNameExpr, "command_name_expr"},
    {PsKind::CommandElements, "command_elements"},
    {PsKind::GenericToken, "generic_token"},
    {PsKind::CommandInvokationOperator, "command_invokation_operator"},
    {PsKind::ClassStatement, "class_statement"},
    {PsKind::SimpleName, "simple_name"},
    {PsKind::FunctionStatement, "function_statement"},
    {PsKind::FunctionName, "function_name"},
    {PsKind::InvokationExpression, "invokation_expression"},
    {PsKind::MemberName, "member_name"},
    {PsKind::Variable, "variable"},
    {PsKind::TypeLiteral, "type_literal"},
    {PsKind::TypeSpec, "type_spec"},
    {PsKind::ClassMethodDefinition, "class_method_definition"},
    {PsKind::ClassAttribute, "class_attribute"},
};
static_assert(names_in_order<PsKind>(kPsKinds, 1));

// The table is built on the first call and shared by later ones. C++ guarantees that a local
// static is initialized once even when threads race to it.
const PsGrammar& powershell_grammar() {
  static const PsGrammar grammar(tree_sitter_powershell(), kPsKinds, {});
  return grammar;
}

// PowerShell ignores case in command names, so `IMPORT-MODULE` must match "import-module". Only A
// to Z are folded; other bytes have to be equal as they stand.
bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

struct PowerShellVisitor {
  const PsGrammar& g;
  std::string_view source;
  FileExtraction* out;
  ScopeStack<std::string> classes;  // the enclosing named classes, outermost first

  std::string_view text(TSNode node) const { return node_text_or_empty(node, source); }

  // The first direct child of that kind, not a deeper descendant. Without a match the zeroed node
  // comes back, which ts_node_is_null reports as null.
  TSNode child(TSNode node, PsKind kind) const {
    TSNode found{};
    for_each_child(node, [&](TSNode c) {
      if (!g.is(c, kind)) return false;
      found = c;
      return true;
    });
    return found;
  }

  std::vector<std::string> scope() const {
    std::vector<std::string> names;
    for (std::size_t i = 0; i < classes.size(); ++i) names.push_back(classes.at(i));
    return names;
  }

  // The qualified name is built from the classes open at this moment, so this has to run while the
  // walk is still inside them.
  void record(TSNode node, std::string_view name, ExtractedCallableKind kind) {
    out->callables.push_back(script_callable(node, source, name, dotted_qualified_name(scope(), name), kind));
  }

  Descend enter(TSNode node) {
    switch (g.kind(node)) {
      case PsKind::Command: visit_command(node); break;
      case PsKind::ClassStatement: {
        const std::string_view name = text(child(node, PsKind::SimpleName));
        // A class without a readable name is not pushed, so its methods are recorded under the
        // next class out, if there is one.
        if (!name.empty()) classes.open(node, std::string(name));
        break;
      }
      case PsKind::FunctionStatement: {
        const std::string_view name = text(child(node, PsKind::FunctionName));
        if (!name.empty()) {
          // Only classes open a scope: a function nested in another function stays a free function
          // and does not take the outer name.
          record(node, name, classes.empty() ? ExtractedCallableKind::FreeFunction : ExtractedCallableKind::InherentMethod);
        }
        break;
      }
      case PsKind::InvokationExpression: visit_invocation(node); break;
      case PsKind::ClassMethodDefinition: visit_method(node); break;
      default: break;
    }
    // Children are walked even below a node already recorded, so `Import-Module (Join-Path ...)`
    // can give an import and also a call to the inner command.
    return Descend::Children;
  }

  void leave(TSNode node) {
    // This runs for every node, so the test keeps a node that opened no class from popping the
    // enclosing one.
    if (classes.opened_by(node)) classes.close();
  }

  void visit_command(TSNode node) {
    TSNode name_node = child(node, PsKind::CommandName);
    // A command run through an operator, such as `& name`, holds its name one level deeper. A
    // computed name, as in `& $tool`, has no command name there and leaves no record.
    if (ts_node_is_null(name_node)) name_node = child(child(node, PsKind::CommandNameExpr), PsKind::CommandName);
    if (ts_node_is_null(name_node)) return;
    const std::string_view name = trim_white_space(text(name_node));
    if (name.empty()) return;
    if (equals_ignoring_ascii_case(name, "using")) {
      visit_using(node);
      return;
    }
    if (equals_ignoring_ascii_case(name, "import-module")) {
      const std::string target = import_module_target(child(node, PsKind::CommandElements));
      // With no target found, nothing is recorded, and the command does not fall back to being a
      // call.
      if (!target.empty()) out->imports.push_back(script_import(node, "import-module", target, ""));
      return;
    }
    const TSNode op = child(node, PsKind::CommandInvokationOperator);
    // The operator decides the case: `. ./lib.ps1` is an import of "./lib.ps1", while `&
    // ./lib.ps1` goes on to be a call.
    if (!ts_node_is_null(op) && trim_white_space(text(op)) == ".") {
      out->imports.push_back(script_import(node, "dot-source", name, ""));
      return;
    }
    out->calls.push_back(script_call(node, name, ""));
  }

  // `using module Foo`: the first two words give the kind and the target.
  void visit_using(TSNode node) {
    std::vector<std::string_view> words;
    for_each_child(child(node, PsKind::CommandElements), [&](TSNode c) {
      // Other child kinds are skipped without counting, and the scan stops at the second word.
      if (g.is(c, PsKind::GenericToken)) words.push_back(trim_white_space(text(c)));
      return words.size() == 2;
    });
    if (words.size() < 2) return;
    // The kind is lowercased but the target keeps its case: `using Module Foo` gives
    // "using-module" and "Foo".
    out->imports.push_back(script_import(node, "using-" + ascii_lower_copy(words[0]), words[1], ""));
  }

  // The module an Import-Module loads: a quoted `-ChildPath` value anywhere in its
  // arguments (`(Join-Path $PSScriptRoot -ChildPath 'lib/x.psm1')`), else its first bare word.
  std::string import_module_target(TSNode elements) const {
    if (ts_node_is_null(elements)) return {};
    const std::string_view all = text(elements);
    if (const std::size_t at = all.find("-ChildPath"); at != std::string_view::npos) {
      // 10 is the length of "-ChildPath". For `-ChildPath 'lib/x.psm1')` the rest starts at the
      // quote, the closing quote is found at index 11, and the 10 characters between them are the
      // target. An unquoted, unclosed or blank value falls through to the word scan.
      const std::string_view rest = trim_start_white_space(all.substr(at + 10));
      if (!rest.empty() && (rest.front() == '"' || rest.front() == '\'')) {
        const std::size_t close = rest.find(rest.front(), 1);
        if (close != std::string_view::npos) {
          const std::string_view quoted = trim_white_space(rest.substr(1, close - 1));
          if (!quoted.empty()) return std::string(quoted);
        }
      }
    }
    std::string target;
    for_each_child(elements, [&](TSNode c) {
      if (!g.is(c, PsKind::CommandName) && !g.is(c, PsKind::GenericToken)) return false;
      target = std::string(strip_quote_runs(strip_quote_runs(trim_white_space(text(c)), '"'), '\''));
      // A word that is empty once its quotes are stripped does not end the scan; the next one is
      // tried.
      return !target.empty();
    });
    return target;
  }

  void visit_invocation(TSNode node) {
    const TSNode member = child(node, PsKind::MemberName);
    if (ts_node_is_null(member)) return;
    const TSNode simple = child(member, PsKind::SimpleName);
    // The simple name is preferred; a member written another way is recorded by its whole text.
    const std::string_view method = text(ts_node_is_null(simple) ? member : simple);
    if (method.empty()) return;
    std::string_view receiver;
    // Looks only at what stands before the member name. `$log.Write('x')` gives receiver "log" and
    // `[Math]::Max(1, 2)` gives "Math". Any other expression, such as a parenthesized one, leaves
    // the receiver empty, and the call is still recorded.
    for_each_child(node, [&](TSNode c) {
      switch (g.kind(c)) {
        case PsKind::MemberName: return true;
        case PsKind::Variable:
          receiver = text(c);
          while (!receiver.empty() && receiver.front() == '$') receiver.remove_prefix(1);
          return true;
        case PsKind::TypeLiteral: {
          const TSNode spec = child(c, PsKind::TypeSpec);
          if (!ts_node_is_null(spec)) {
            receiver = text(spec);
          } else {
            receiver = text(c);
            while (!receiver.empty() && (receiver.front() == '[' || receiver.front() == ']')) receiver.remove_prefix(1);
            while (!receiver.empty() && (receiver.back() == '[' || receiver.back() == ']')) receiver.remove_suffix(1);
          }
          return true;
        }
        default: return false;
      }
    });
    out->calls.push_back(script_call(node, method, receiver));
  }

  void visit_method(TSNode node) {
    TSNode name{};
    bool is_static = false;
    for_each_child(node, [&](TSNode c) {
      if (ts_node_is_null(name) && g.is(c, PsKind::SimpleName)) name = c;
      if (g.is(c, PsKind::ClassAttribute) && text(c).find("static") != std::string_view::npos) is_static = true;
      // The scan never stops early, because the name and the static attribute are separate
      // children and both are needed. The first simple name wins.
      return false;
    });
    const std::string_view method = text(name);
    if (method.empty()) return;
    ExtractedCallableKind kind = ExtractedCallableKind::InherentMethod;
    // The constructor test comes before the static one, so a static method named after its class
    // counts as a constructor. The empty check must come first, since innermost needs an open
    // class.
    if (!classes.empty() && method == classes.innermost()) {
      kind = ExtractedCallableKind::Constructor;
    } else if (is_static) {
      kind = ExtractedCallableKind::StaticMethod;
    }
    record(node, method, kind);
  }
};

}  // namespace

// Builds a separate table from the language passed in and leaves the shared one untouched.
std::vector<std::string> powershell_grammar_gaps(const TSLanguage* language) {
  return PsGrammar(language, kPsKinds, {}).gaps();
}

FileExtraction powershell_extract(const ExtractContext&, FileId file, std::string_view path, const TSTree* tree,
                                  std::string_view source) {
  // Each file gets a new visitor with an empty class stack, so no scope carries over from one file
  // to the next.
  return extract_by_walk("powershell", file, path, tree, [&](FileExtraction& out) {
    return PowerShellVisitor{powershell_grammar().checked(), source, &out, {}};
  });
}

}  // namespace qov
