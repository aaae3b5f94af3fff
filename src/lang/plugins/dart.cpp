// The Dart plugin: functions, local functions, methods and free-standing signatures become
// callables qualified with "::" by their enclosing classes; calls on plain names and member
// accesses become call sites; import and export directives become imports with their URI
// and prefix. Mixins, extensions and enums open no scope; no visibility, attributes or base
// types are recorded.
//
// The linked grammar spells a few things its own way, read here as their equivalents: a
// class is "class_definition"; a call is "method_invocation" (field function), a member
// access "unconditional_assignable_selector" or, for `a?.b`, "conditional_assignable_selector";
// a method's signature wraps a "function_signature" that holds the name; a local function
// holds a "lambda_expression" whose signature sits in its field parameters.
#include <string>
#include <vector>

#include "core/error.hpp"
#include "core/unicode.hpp"
#include "lang/grammar_table.hpp"
#include "lang/plugins/extractors.hpp"
#include "lang/plugins/node_text.hpp"
#include "lang/plugins/signature.hpp"
#include "lang/plugins/span_facts.hpp"
#include "lang/plugins/walk_extract.hpp"
#include "lang/tree_walk.hpp"

extern "C" const TSLanguage* tree_sitter_dart(void);

namespace qov {
namespace {

enum class DtKind : std::uint8_t {
  Other,
  MethodInvocation,
  ClassDefinition,
  FunctionDeclaration,
  LocalFunctionDeclaration,
  MethodDeclaration,
  FunctionSignature,
  MethodSignature,
  ImportOrExport,
  Identifier,
  UnconditionalSelector,
  ConditionalSelector,
  This,
  Super,
  LambdaExpression,
  Uri,
  As,
};

enum class DtField : std::uint8_t { Name, Signature, Function, Parameters };

using DartGrammar = GrammarTable<DtKind, DtField>;

constexpr GrammarName<DtKind> kDtKinds[] = {
    {DtKind::MethodInvocation, "method_invocation"},
    {DtKind::ClassDefinition, "class_definition"},
    {DtKind::FunctionDeclaration, "function_declaration"},
    {DtKind::LocalFunctionDeclaration, "local_function_declaration"},
    {DtKind::MethodDeclaration, "method_declaration"},
    {DtKind::FunctionSignature, "function_signature"},
    {DtKind::MethodSignature, "method_signature"},
    {DtKind::ImportOrExport, "import_or_export"},
    {DtKind::Identifier, "identifier"},
    {DtKind::UnconditionalSelector, "unconditional_assignable_selector"},
    {DtKind::ConditionalSelector, "conditional_assignable_selector"},
    {DtKind::This, "this"},
    {DtKind::Super, "super"},
    {DtKind::LambdaExpression, "lambda_expression"},
    {DtKind::Uri, "uri"},
    {DtKind::As, "as"},
};
static_assert(names_in_order<DtKind>(kDtKinds, 1));

constexpr GrammarName<DtField> kDtFields[] = {
    {DtField::Name, "name"},
    {DtField::Signature, "signature"},
    {DtField::Function, "function"},
    {DtField::Parameters, "parameters"},
};
static_assert(names_in_order<DtField>(kDtFields, 0));

const DartGrammar& dart_grammar() {
  static const DartGrammar grammar(tree_sitter_dart(), kDtKinds, kDtFields);
  return grammar;
}

// `text` without white space at its ends, then without quote characters at its ends.
std::string_view unquoted_uri(std::string_view text) {
  const auto quote = [](char ch) { return ch == '"' || ch == '\'' || ch == '`'; };
  text = trim_white_space(text);
  while (!text.empty() && quote(text.front())) text.remove_prefix(1);
  while (!text.empty() && quote(text.back())) text.remove_suffix(1);
  return text;
}

struct DartVisitor {
  const DartGrammar& g;
  std::string_view source;
  FileExtraction& out;
  ScopeStack<std::string> scope;

  std::string_view text(TSNode node) const { return node_text_or_empty(node, source); }

  // The child in a field; a null node for a null node, so that lookups chain.
  TSNode field(TSNode node, DtField f) const { return ts_node_is_null(node) ? TSNode{} : g.field(node, f); }

  TSNode first_child_of(TSNode node, DtKind kind) const { return first_child_of_kind(g, node, kind); }

  void push_callable(std::string_view name, TSNode span, ExtractedCallableKind kind) {
    std::vector<std::string_view> names;
    for (std::size_t i = 0; i < scope.size(); ++i) names.push_back(scope.at(i));
    ExtractedCallable c;
    c.name = std::string(name);
    c.qualified_name = colon_qualified_name(names, name);
    c.signature = signature_text(node_text(span, source));
    set_node_span(c, span);
    c.kind = kind;
    out.callables.push_back(std::move(c));
  }

  void visit_class(TSNode node) {
    const std::string_view name = text(g.field(node, DtField::Name));
    if (!name.empty()) scope.open(node, std::string(name));
  }

  void visit_function(TSNode node) {
    TSNode name = g.field(node, DtField::Name);
    if (ts_node_is_null(name)) name = field(field(node, DtField::Signature), DtField::Name);
    if (ts_node_is_null(name)) {
      // A local function: its signature is the parameters of the lambda it holds.
      name = field(field(first_child_of(node, DtKind::LambdaExpression), DtField::Parameters), DtField::Name);
    }
    const std::string_view text_of_name = text(name);
    if (!text_of_name.empty()) push_callable(text_of_name, node, ExtractedCallableKind::FreeFunction);
  }

  void visit_method(TSNode node) {
    const TSNode signature = g.field(node, DtField::Signature);
    if (ts_node_is_null(signature)) return;
    TSNode name = first_child_of(signature, DtKind::Identifier);
    // The name of a plain method sits in the function signature the method signature wraps;
    // getters, setters, operators and constructors keep theirs in other signature kinds and
    // yield no callable.
    if (ts_node_is_null(name)) name = field(first_child_of(signature, DtKind::FunctionSignature), DtField::Name);
    if (ts_node_is_null(name)) return;
    const std::string owned = node_text_owned(name, source);
    if (!owned.empty()) push_callable(owned, node, ExtractedCallableKind::InherentMethod);
  }

  // A signature that stands alone (at the top level of a file, say). One inside a
  // declaration is that declaration's, and so is the function signature that a method
  // signature or a local function's lambda wraps.
  void visit_signature(TSNode node) {
    const TSNode parent = ts_node_parent(node);
    if (!ts_node_is_null(parent)) {
      const std::string_view kind = ts_node_type(parent);
      if (kind.size() >= 11 && kind.ends_with("declaration")) return;
      if (g.is(parent, DtKind::MethodSignature) || g.is(parent, DtKind::LambdaExpression)) return;
    }
    TSNode name = g.field(node, DtField::Name);
    if (ts_node_is_null(name)) name = first_child_of(node, DtKind::Identifier);
    const std::string_view name_text = text(name);
    if (name_text.empty()) return;
    push_callable(name_text, node,
                  g.is(node, DtKind::MethodSignature) ? ExtractedCallableKind::InherentMethod
                                                      : ExtractedCallableKind::FreeFunction);
  }

  void visit_call(TSNode node) {
    const TSNode head = g.field(node, DtField::Function);
    if (ts_node_is_null(head)) return;
    std::string_view callee;
    std::string_view receiver;
    switch (g.kind(head)) {
      case DtKind::Identifier: callee = text(head); break;
      case DtKind::UnconditionalSelector:
      case DtKind::ConditionalSelector: {
        TSNode property{};
        TSNode object{};
        for_each_child(head, [&](TSNode child) {
          if (g.is(child, DtKind::Identifier)) property = child;
          if (ts_node_is_null(object) && (g.is(child, DtKind::This) || g.is(child, DtKind::Super) ||
                                          g.is(child, DtKind::MethodInvocation))) {
            object = child;
          }
          return false;
        });
        if (ts_node_is_null(property)) return;
        if (ts_node_is_null(object)) object = ts_node_child(head, 0);
        callee = text(property);
        receiver = text(object);
        if (receiver == callee) receiver = {};
        break;
      }
      default: return;
    }
    if (callee.empty()) return;
    out.calls.push_back(call_site_at(node, std::string(callee), std::string(receiver)));
  }

  void visit_import(TSNode node) {
    // The target: the first URI met by a last-child-first search (in a conditional import,
    // the last one written).
    std::string target;
    std::vector<TSNode> stack{node};
    while (!stack.empty() && target.empty()) {
      const TSNode top = stack.back();
      stack.pop_back();
      const std::string_view kind = ts_node_type(top);
      if (kind.size() >= 15 && kind.starts_with("template_chars_")) {
        target = std::string(text(top));
        if (target.empty()) return;  // text that is not valid UTF-8 abandons the import
        break;
      }
      if (g.is(top, DtKind::Uri)) {
        const std::string_view bytes = node_bytes(top, source);
        const std::string_view raw = text(top);
        if (raw.empty() && !bytes.empty()) return;
        target = std::string(unquoted_uri(raw));
        if (!target.empty()) break;
      }
      for (TSNode child : children_of(top)) stack.push_back(child);
    }
    if (target.empty()) return;
    // The alias: the identifier right after an "as" keyword, searched the same way.
    std::string_view alias;
    stack.assign(1, node);
    bool found = false;
    while (!stack.empty() && !found) {
      const TSNode top = stack.back();
      stack.pop_back();
      bool after_as = false;
      for_each_child(top, [&](TSNode child) {
        if (g.is(child, DtKind::As)) {
          after_as = true;
        } else if (after_as && g.is(child, DtKind::Identifier)) {
          alias = text(child);
          found = true;
        } else {
          stack.push_back(child);
        }
        return found;
      });
    }
    out.imports.push_back({"import", std::move(target), std::string(alias), ts_node_start_point(node).row + 1,
                           ts_node_start_byte(node)});
  }

  Descend enter(TSNode node) {
    switch (g.kind(node)) {
      case DtKind::MethodInvocation: visit_call(node); break;
      case DtKind::ClassDefinition: visit_class(node); break;
      case DtKind::FunctionDeclaration:
      case DtKind::LocalFunctionDeclaration: visit_function(node); break;
      case DtKind::MethodDeclaration: visit_method(node); break;
      case DtKind::FunctionSignature:
      case DtKind::MethodSignature: visit_signature(node); break;
      case DtKind::ImportOrExport: visit_import(node); break;
      default: break;
    }
    return Descend::Children;
  }

  void leave(TSNode node) {
    if (scope.opened_by(node)) scope.close();
  }
};

}  // namespace

std::vector<std::string> dart_grammar_gaps(const TSLanguage* language) {
  return DartGrammar(language, kDtKinds, kDtFields).gaps();
}

FileExtraction dart_extract(const ExtractContext&, FileId file, std::string_view path, const TSTree* tree,
                            std::string_view source) {
  return extract_by_walk("dart", file, path, tree, [&](FileExtraction& out) {
    return DartVisitor{dart_grammar().checked(), source, out, {}};
  });
}

}  // namespace qov
