// The F# plugin: let-bound functions become callables and members methods, qualified with
// "." by the classes with a primary constructor that enclose them (records, unions, modules
// and namespaces open no scope); applications of a named function become call sites split
// into callee and receiver; `open` declarations become imports.
//
// The linked grammar writes a long dotted head (System.IO.File.ReadAllText) as a
// "dot_expression" of identifier parts; it reads like the long identifier it stands for.
#include <string>
#include <vector>

#include "core/error.hpp"
#include "lang/grammar_table.hpp"
#include "lang/plugins/attrs.hpp"
#include "lang/plugins/extractors.hpp"
#include "lang/plugins/node_text.hpp"
#include "lang/plugins/signature.hpp"
#include "lang/plugins/span_facts.hpp"
#include "lang/plugins/walk_extract.hpp"
#include "lang/tree_walk.hpp"

extern "C" const TSLanguage* tree_sitter_fsharp(void);

namespace qov {
namespace {

enum class FsKind : std::uint8_t {
  Other,
  AnonTypeDefn,
  FunctionOrValueDefn,
  MemberDefn,
  ApplicationExpression,
  ImportDecl,
  TypeName,
  Identifier,
  FunctionDeclarationLeft,
  MethodOrPropDefn,
  PropertyOrIdent,
  LongIdentifierOrOp,
  LongIdentifier,
  DotExpression,
};

enum class FsField : std::uint8_t { Base, Field };

using FsharpGrammar = GrammarTable<FsKind, FsField>;

constexpr GrammarName<FsKind> kFsKinds[] = {
    {FsKind::AnonTypeDefn, "anon_type_defn"},
    {FsKind::FunctionOrValueDefn, "function_or_value_defn"},
    {FsKind::MemberDefn, "member_defn"},
    {FsKind::ApplicationExpression, "application_expression"},
    {FsKind::ImportDecl, "import_decl"},
    {FsKind::TypeName, "type_name"},
    {FsKind::Identifier, "identifier"},
    {FsKind::FunctionDeclarationLeft, "function_declaration_left"},
    {FsKind::MethodOrPropDefn, "method_or_prop_defn"},
    {FsKind::PropertyOrIdent, "property_or_ident"},
    {FsKind::LongIdentifierOrOp, "long_identifier_or_op"},
    {FsKind::LongIdentifier, "long_identifier"},
    {FsKind::DotExpression, "dot_expression"},
};
static_assert(names_in_order<FsKind>(kFsKinds, 1));

constexpr GrammarName<FsField> kFsFields[] = {{FsField::Base, "base"}, {FsField::Field, "field"}};
static_assert(names_in_order<FsField>(kFsFields, 0));

const FsharpGrammar& fsharp_grammar() {
  static const FsharpGrammar grammar(tree_sitter_fsharp(), kFsKinds, kFsFields);
  return grammar;
}

struct FsharpVisitor {
  const FsharpGrammar& g;
  std::string_view source;
  FileExtraction& out;
  ScopeStack<std::string> scope;  // enclosing class types, innermost last
  OpenNodes open_nodes;           // for the attributes written before a definition

  std::string_view text(TSNode node) const { return node_text_or_empty(node, source); }

  TSNode first_child_of(TSNode node, FsKind kind) const { return first_child_of_kind(g, node, kind); }

  void push_callable(TSNode decl, std::string_view name, ExtractedCallableKind kind) {
    push_callable(decl, decl, decl, name, kind);
  }

  // A callable spanning `first` to `last` (children of `decl`, or `decl` itself). The
  // attributes written before the definition belong to the callable that starts it only.
  void push_callable(TSNode decl, TSNode first, TSNode last, std::string_view name, ExtractedCallableKind kind) {
    std::vector<std::string_view> names;
    for (std::size_t i = 0; i < scope.size(); ++i) names.push_back(scope.at(i));
    ExtractedCallable c;
    c.name = std::string(name);
    c.qualified_name = dotted_qualified_name(names, name);
    c.start_byte = ts_node_start_byte(first);
    c.end_byte = ts_node_end_byte(last);
    const std::string_view whole = node_text(decl, source);
    const std::uint32_t offset = ts_node_start_byte(decl);
    c.signature = whole.empty() ? std::string{} : signature_text(whole.substr(c.start_byte - offset, c.end_byte - c.start_byte));
    if (ts_node_eq(first, decl)) c.attributes = collect_attributes(decl, source, open_nodes);
    c.start_line = ts_node_start_point(first).row + 1;
    c.end_line = ts_node_end_point(last).row + 1;
    c.kind = kind;
    out.callables.push_back(std::move(c));
  }

  void visit_type(TSNode node) {
    const std::string_view name = text(first_child_of(first_child_of(node, FsKind::TypeName), FsKind::Identifier));
    if (!name.empty()) scope.open(node, std::string(name));
  }

  // `let rec f x = ... and g y = ...` comes as one definition holding one left side and one
  // body per function: each function is a callable of its own, so that the calls in g's body
  // belong to g. The first spans from the definition's start (its attributes and `let`), a
  // later one from its own left side; each ends with its body.
  void visit_function(TSNode node) {
    const ExtractedCallableKind kind =
        scope.empty() ? ExtractedCallableKind::FreeFunction : ExtractedCallableKind::InherentMethod;
    std::vector<TSNode> lefts;
    for_each_child(node, [&](TSNode child) {
      if (g.is(child, FsKind::FunctionDeclarationLeft)) lefts.push_back(child);
      return false;
    });
    if (lefts.empty()) return;
    if (lefts.size() == 1) {
      const std::string_view name = text(first_child_of(lefts.front(), FsKind::Identifier));
      if (!name.empty()) push_callable(node, name, kind);
      return;
    }
    for (std::size_t i = 0; i < lefts.size(); ++i) {
      // The last child before the next left side that is not the keyword `and`.
      TSNode last = lefts[i];
      for (TSNode at = ts_node_next_sibling(lefts[i]); !ts_node_is_null(at); at = ts_node_next_sibling(at)) {
        if (i + 1 < lefts.size() && ts_node_eq(at, lefts[i + 1])) break;
        if (std::string_view(ts_node_type(at)) != "and") last = at;
      }
      const std::string_view name = text(first_child_of(lefts[i], FsKind::Identifier));
      if (!name.empty()) push_callable(node, i == 0 ? node : lefts[i], last, name, kind);
    }
  }

  void visit_member(TSNode node) {
    const TSNode prop = first_child_of(first_child_of(node, FsKind::MethodOrPropDefn), FsKind::PropertyOrIdent);
    if (ts_node_is_null(prop)) return;
    TSNode last{};
    for_each_child(prop, [&](TSNode child) {
      if (g.is(child, FsKind::Identifier)) last = child;
      return false;
    });
    const std::string_view name = text(last);
    if (!name.empty()) push_callable(node, name, ExtractedCallableKind::InherentMethod);
  }

  // The identifier parts of a dotted head, in order; false when a part is anything else (a
  // method call on an expression, an operator).
  bool dotted_parts(TSNode node, std::vector<TSNode>& parts) const {
    std::vector<TSNode> stack{node};
    while (!stack.empty()) {
      const TSNode at = stack.back();
      stack.pop_back();
      switch (g.kind(at)) {
        case FsKind::Identifier: parts.push_back(at); break;
        case FsKind::LongIdentifier:
        case FsKind::LongIdentifierOrOp: {
          const std::vector<TSNode> kids = named_children_of(at);
          if (kids.empty()) return false;
          for (auto it = kids.rbegin(); it != kids.rend(); ++it) stack.push_back(*it);
          break;
        }
        case FsKind::DotExpression: {
          const TSNode base = g.field(at, FsField::Base);
          const TSNode field = g.field(at, FsField::Field);
          if (ts_node_is_null(base) || ts_node_is_null(field)) return false;
          stack.push_back(field);
          stack.push_back(base);
          break;
        }
        default: return false;
      }
    }
    return true;
  }

  void visit_application(TSNode node) {
    TSNode head = node;
    do {
      if (ts_node_child_count(head) == 0) return;
      head = ts_node_child(head, 0);
    } while (g.is(head, FsKind::ApplicationExpression));
    if (g.is(head, FsKind::LongIdentifierOrOp) && ts_node_child_count(head) > 0) head = ts_node_child(head, 0);
    CallSite site;
    switch (g.kind(head)) {
      case FsKind::Identifier: site.callee = std::string(text(head)); break;
      case FsKind::LongIdentifier: {
        std::vector<std::string_view> ids;
        for_each_child(head, [&](TSNode child) {
          if (g.is(child, FsKind::Identifier)) ids.push_back(text(child));
          return false;
        });
        if (ids.empty()) return;
        site.callee = std::string(ids.back());
        for (std::size_t i = 0; i + 1 < ids.size(); ++i) {
          if (i > 0) site.receiver += '.';
          site.receiver += ids[i];
        }
        break;
      }
      case FsKind::DotExpression: {
        std::vector<TSNode> parts;
        if (!dotted_parts(head, parts) || parts.empty()) return;
        site.callee = std::string(text(parts.back()));
        for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
          if (i > 0) site.receiver += '.';
          site.receiver += text(parts[i]);
        }
        break;
      }
      default: return;
    }
    if (site.callee.empty()) return;
    site.line = ts_node_start_point(node).row + 1;
    site.byte = ts_node_start_byte(node);
    out.calls.push_back(std::move(site));
  }

  void visit_open(TSNode node) {
    const std::string_view target = text(first_child_of(node, FsKind::LongIdentifier));
    if (target.empty()) return;
    out.imports.push_back(import_at(node, "open", std::string(target)));
  }

  Descend enter(TSNode node) {
    open_nodes.enter(node);
    switch (g.kind(node)) {
      case FsKind::AnonTypeDefn: visit_type(node); break;
      case FsKind::FunctionOrValueDefn: visit_function(node); break;
      case FsKind::MemberDefn: visit_member(node); break;
      case FsKind::ApplicationExpression: visit_application(node); break;
      case FsKind::ImportDecl: visit_open(node); return Descend::Skip;
      default: break;
    }
    return Descend::Children;
  }

  void leave(TSNode node) {
    if (scope.opened_by(node)) scope.close();
    open_nodes.leave();
  }
};

}  // namespace

std::vector<std::string> fsharp_grammar_gaps(const TSLanguage* language) {
  return FsharpGrammar(language, kFsKinds, kFsFields).gaps();
}

FileExtraction fsharp_extract(const ExtractContext&, FileId file, std::string_view path, const TSTree* tree,
                              std::string_view source) {
  return extract_by_walk("fsharp", file, path, tree, [&](FileExtraction& out) {
    return FsharpVisitor{fsharp_grammar().checked(), source, out, {}, {}};
  });
}

}  // namespace qov
