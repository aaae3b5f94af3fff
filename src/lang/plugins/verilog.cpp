// The Verilog and SystemVerilog plugin: module declarations, tasks and functions become
// callables qualified by their enclosing modules; every instantiation of a module,
// primitive, interface, program or checker becomes a call site naming the instantiated
// type, and every system task or function call one naming it. Calls of user tasks and
// functions are not recorded (the grammar cannot tell them from other names), nor are
// imports. No file-level pass runs, in any run.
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

extern "C" const TSLanguage* tree_sitter_verilog(void);

namespace qov {
namespace {

enum class VlogKind : std::uint8_t {
  Other,
  ModuleDeclaration,
  ModuleHeader,
  SimpleIdentifier,
  TaskDeclaration,
  FunctionDeclaration,
  TaskIdentifier,
  FunctionIdentifier,
  SystemTfCall,
  SystemTfIdentifier,
  ModuleInstantiation,
  UdpInstantiation,
  InterfaceInstantiation,
  ProgramInstantiation,
  CheckerInstantiation,
};

// The grammar gives these nodes no fields: everything is read by child kind.
enum class VlogField : std::uint8_t {};

using VerilogGrammar = GrammarTable<VlogKind, VlogField>;

constexpr GrammarName<VlogKind> kVlogKinds[] = {
    {VlogKind::ModuleDeclaration, "module_declaration"},
    {VlogKind::ModuleHeader, "module_header"},
    {VlogKind::SimpleIdentifier, "simple_identifier"},
    {VlogKind::TaskDeclaration, "task_declaration"},
    {VlogKind::FunctionDeclaration, "function_declaration"},
    {VlogKind::TaskIdentifier, "task_identifier"},
    {VlogKind::FunctionIdentifier, "function_identifier"},
    {VlogKind::SystemTfCall, "system_tf_call"},
    {VlogKind::SystemTfIdentifier, "system_tf_identifier"},
    {VlogKind::ModuleInstantiation, "module_instantiation"},
    {VlogKind::UdpInstantiation, "udp_instantiation"},
    {VlogKind::InterfaceInstantiation, "interface_instantiation"},
    {VlogKind::ProgramInstantiation, "program_instantiation"},
    {VlogKind::CheckerInstantiation, "checker_instantiation"},
};
static_assert(names_in_order<VlogKind>(kVlogKinds, 1));

constexpr std::span<const GrammarName<VlogField>> kVlogFields{};

const VerilogGrammar& verilog_grammar() {
  static const VerilogGrammar grammar(tree_sitter_verilog(), kVlogKinds, kVlogFields);
  return grammar;
}

struct VerilogVisitor {
  const VerilogGrammar& g;
  std::string_view source;
  FileExtraction& out;
  // The enclosing named module declarations, outermost first.
  ScopeStack<std::string> scope;

  Descend enter(TSNode node);
  void leave(TSNode node) {
    if (scope.opened_by(node)) scope.close();
  }

  // The first simple identifier of the subtree at `node` in pre-order (the node itself
  // included); a null node when there is none.
  TSNode first_simple_identifier(TSNode node) const {
    TSNode found{};
    for_each_descendant(node, [&](TSNode n) {
      if (!g.is(n, VlogKind::SimpleIdentifier)) return false;
      found = n;
      return true;
    });
    return found;
  }

  // The first node of `kind` met by a depth-first search that takes the last child first,
  // so that an end label repeating the name is found before the heading; a null node when
  // the subtree holds none.
  TSNode last_first_search(TSNode root, VlogKind kind) const {
    std::vector<TSNode> stack{root};
    while (!stack.empty()) {
      const TSNode node = stack.back();
      stack.pop_back();
      if (g.is(node, kind)) return node;
      for_each_child(node, [&](TSNode child) {
        stack.push_back(child);
        return false;
      });
    }
    return TSNode{};
  }

  void record(TSNode node, std::string_view name, std::string_view attribute, ExtractedCallableKind kind);
  Descend visit_module(TSNode node);
  void visit_subprogram(TSNode node, bool task);
  void append_call(TSNode node, std::string_view callee);
};

void VerilogVisitor::record(TSNode node, std::string_view name, std::string_view attribute,
                            ExtractedCallableKind kind) {
  std::vector<std::string> names;
  for (std::size_t i = 0; i < scope.size(); ++i) names.push_back(scope.at(i));
  ExtractedCallable c;
  c.name = std::string(name);
  c.qualified_name = dotted_qualified_name(names, name);
  c.signature = signature_text(node_text(node, source));
  c.attributes.push_back(std::string(attribute));
  c.kind = kind;
  set_node_span(c, node);
  out.callables.push_back(std::move(c));
}

Descend VerilogVisitor::visit_module(TSNode node) {
  TSNode header{};
  for_each_child(node, [&](TSNode child) {
    if (!g.is(child, VlogKind::ModuleHeader)) return false;
    header = child;
    return true;
  });
  const TSNode id = ts_node_is_null(header) ? TSNode{} : first_simple_identifier(header);
  const std::string_view name = ts_node_is_null(id) ? std::string_view{} : node_text(id, source);
  if (name.empty()) return Descend::Children;
  // The module is qualified by the modules around it, not by itself.
  record(node, name, "module", ExtractedCallableKind::FreeFunction);
  scope.open(node, std::string(name));
  return Descend::Children;
}

void VerilogVisitor::visit_subprogram(TSNode node, bool task) {
  const TSNode id = last_first_search(node, task ? VlogKind::TaskIdentifier : VlogKind::FunctionIdentifier);
  if (ts_node_is_null(id)) return;
  const TSNode simple = first_simple_identifier(id);
  const std::string_view name = ts_node_is_null(simple) ? std::string_view{} : node_text(simple, source);
  if (name.empty()) return;
  record(node, name, task ? "task" : "function",
         scope.empty() ? ExtractedCallableKind::FreeFunction : ExtractedCallableKind::InherentMethod);
}

void VerilogVisitor::append_call(TSNode node, std::string_view callee) {
  if (callee.empty()) return;
  out.calls.push_back(call_site_at(node, std::string(callee)));
}

Descend VerilogVisitor::enter(TSNode node) {
  switch (g.kind(node)) {
    case VlogKind::ModuleDeclaration: return visit_module(node);
    case VlogKind::TaskDeclaration: visit_subprogram(node, true); break;
    case VlogKind::FunctionDeclaration: visit_subprogram(node, false); break;
    case VlogKind::SystemTfCall: {
      TSNode id{};
      for_each_child(node, [&](TSNode child) {
        if (!g.is(child, VlogKind::SystemTfIdentifier)) return false;
        id = child;
        return true;
      });
      if (!ts_node_is_null(id)) append_call(node, node_text(id, source));
      break;
    }
    case VlogKind::ModuleInstantiation:
    case VlogKind::UdpInstantiation:
    case VlogKind::InterfaceInstantiation:
    case VlogKind::ProgramInstantiation:
    case VlogKind::CheckerInstantiation: {
      // The instantiated type's name precedes the instance names.
      const TSNode id = first_simple_identifier(node);
      if (!ts_node_is_null(id)) append_call(node, node_text(id, source));
      break;
    }
    default: break;
  }
  return Descend::Children;
}

}  // namespace

std::vector<std::string> verilog_grammar_gaps(const TSLanguage* language) {
  return VerilogGrammar(language, kVlogKinds, kVlogFields).gaps();
}

FileExtraction verilog_extract(const ExtractContext&, FileId file, std::string_view path, const TSTree* tree,
                               std::string_view source) {
  return extract_by_walk("verilog", file, path, tree, [&](FileExtraction& out) {
    return VerilogVisitor{verilog_grammar().checked(), source, out, {}};
  });
}

}  // namespace qov
