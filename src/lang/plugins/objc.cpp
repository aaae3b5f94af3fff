// The Objective-C plugin: methods defined in @implementation blocks and declared in
// @interface blocks (qualified by their class), C functions, message sends as call sites,
// and #import / #include lines as imports. Plain C calls, prototypes, properties, protocols
// and blocks are not recorded.
//
// The linked grammar has no selector node: a method's selector is the flat run of its
// identifier and parameter children, and a send's selector the run of its "method" fields.
// Both are named by the whole selector ("insert:atIndex:", "draw"), so that a send and the
// method it names agree.
#include <string>

#include "core/error.hpp"
#include "lang/grammar_table.hpp"
#include "lang/plugins/c_family.hpp"
#include "lang/plugins/extractors.hpp"
#include "lang/plugins/node_text.hpp"
#include "core/unicode.hpp"
#include "lang/plugins/span_facts.hpp"
#include "lang/plugins/walk_extract.hpp"
#include "lang/tree_walk.hpp"

extern "C" const TSLanguage* tree_sitter_objc(void);

namespace qov {
namespace {

enum class ObjcKind : std::uint8_t {
  Other,
  PreprocInclude,
  ClassInterface,
  ClassImplementation,
  MethodDefinition,
  MethodDeclaration,
  FunctionDefinition,
  MessageExpression,
  Identifier,
  MethodParameter,
  FunctionDeclarator,
  PointerDeclarator,
  StringLiteral,
  StringContent,
  SystemLibString,
  Colon,
};

enum class ObjcField : std::uint8_t { Path, Declarator, Method, Receiver };

using ObjcGrammar = GrammarTable<ObjcKind, ObjcField>;

constexpr GrammarName<ObjcKind> kObjcKinds[] = {
    {ObjcKind::PreprocInclude, "preproc_include"},
    {ObjcKind::ClassInterface, "class_interface"},
    {ObjcKind::ClassImplementation, "class_implementation"},
    {ObjcKind::MethodDefinition, "method_definition"},
    {ObjcKind::MethodDeclaration, "method_declaration"},
    {ObjcKind::FunctionDefinition, "function_definition"},
    {ObjcKind::MessageExpression, "message_expression"},
    {ObjcKind::Identifier, "identifier"},
    {ObjcKind::MethodParameter, "method_parameter"},
    {ObjcKind::FunctionDeclarator, "function_declarator"},
    {ObjcKind::PointerDeclarator, "pointer_declarator"},
    {ObjcKind::StringLiteral, "string_literal"},
    {ObjcKind::StringContent, "string_content"},
    {ObjcKind::SystemLibString, "system_lib_string"},
    {ObjcKind::Colon, ":"},
};
static_assert(names_in_order<ObjcKind>(kObjcKinds, 1));

constexpr GrammarName<ObjcField> kObjcFields[] = {
    {ObjcField::Path, "path"},
    {ObjcField::Declarator, "declarator"},
    {ObjcField::Method, "method"},
    {ObjcField::Receiver, "receiver"},
};
static_assert(names_in_order<ObjcField>(kObjcFields, 0));

const ObjcGrammar& objc_grammar() {
  static const ObjcGrammar grammar(tree_sitter_objc(), kObjcKinds, kObjcFields);
  return grammar;
}

struct ObjcVisitor {
  const ObjcGrammar& g;
  std::string_view source;
  FileExtraction* out;
  std::vector<std::string> scope;   // enclosing @interface / @implementation names
  std::vector<const void*> opened;  // the class blocks that pushed a scope entry

  std::string_view text(TSNode node) const { return node_text_or_empty(node, source); }

  void visit_import(TSNode node) {
    const TSNode path = g.field(node, ObjcField::Path);
    if (ts_node_is_null(path)) return;
    std::string_view target = text(path);
    while (!target.empty() && target.front() == '"') target.remove_prefix(1);
    while (!target.empty() && target.back() == '"') target.remove_suffix(1);
    if (target.empty()) return;
    std::string_view kind = "import";
    switch (g.kind(path)) {
      case ObjcKind::SystemLibString: kind = "system-include"; break;
      case ObjcKind::StringLiteral:
      case ObjcKind::StringContent: kind = "include"; break;
      default: break;
    }
    out->imports.push_back(import_at(node, std::string(kind), std::string(target)));
  }

  void enter_class(TSNode node) {
    if (ts_node_child_count(node) < 2) return;
    const TSNode name = ts_node_child(node, 1);
    if (!g.is(name, ObjcKind::Identifier)) return;
    const std::string_view t = text(name);
    if (t.empty()) return;
    scope.emplace_back(t);
    opened.push_back(node.id);
  }

  // The selector of a method: its identifier children, each followed by ':' when a
  // parameter comes after it ("insert:atIndex:"; "draw" without parameters).
  std::string method_selector(TSNode node) const {
    std::string selector;
    bool invalid = false;
    for_each_child(node, [&](TSNode c) {
      switch (g.kind(c)) {
        case ObjcKind::Identifier: {
          const std::string_view part = text(c);
          if (part.empty()) invalid = true;
          selector += part;
          break;
        }
        case ObjcKind::MethodParameter: selector += ':'; break;
        default: break;
      }
      return invalid;
    });
    return invalid ? std::string() : selector;
  }

  void visit_method(TSNode node, std::uint8_t is_definition) {
    std::string name = method_selector(node);
    if (name.empty()) return;
    ExtractedCallableKind kind = trim_start_white_space(text(node)).starts_with("+")
                                     ? ExtractedCallableKind::StaticMethod
                                     : ExtractedCallableKind::InherentMethod;
    if (name == "init") kind = ExtractedCallableKind::Constructor;
    std::string qualified = colon_qualified_name(std::span<const std::string>(scope), name);
    out->callables.push_back(c_family_callable(node, source, std::move(name), std::move(qualified), is_definition, kind));
  }

  void visit_function(TSNode node) {
    TSNode d = g.field(node, ObjcField::Declarator);
    // A function returning a pointer: its function declarator sits under pointer declarators.
    while (g.is(d, ObjcKind::PointerDeclarator)) d = g.field(d, ObjcField::Declarator);
    if (ts_node_is_null(d)) return;
    const std::string_view name = text(g.field(d, ObjcField::Declarator));
    if (name.empty()) return;
    out->callables.push_back(c_family_callable(node, source, std::string(name), std::string(name), 1,
                                               ExtractedCallableKind::FreeFunction));
  }

  // A send's selector: its "method" parts, each followed by ':' when the grammar put one after it.
  void visit_send(TSNode node) {
    std::string callee;
    bool invalid = false;
    const std::uint32_t count = ts_node_child_count(node);
    for (std::uint32_t i = 0; i < count && !invalid; ++i) {
      const char* field = ts_node_field_name_for_child(node, i);
      if (field == nullptr || std::string_view(field) != "method") continue;
      const std::string_view part = text(ts_node_child(node, i));
      if (part.empty()) invalid = true;
      callee += part;
      if (i + 1 < count && g.is(ts_node_child(node, i + 1), ObjcKind::Colon)) callee += ':';
    }
    if (invalid || callee.empty()) return;
    out->calls.push_back(call_site_at(node, std::move(callee), std::string(text(g.field(node, ObjcField::Receiver)))));
  }

  Descend enter(TSNode node) {
    switch (g.kind(node)) {
      case ObjcKind::PreprocInclude: visit_import(node); return Descend::Skip;
      case ObjcKind::ClassInterface:
      case ObjcKind::ClassImplementation: enter_class(node); break;
      case ObjcKind::MethodDefinition: visit_method(node, 1); break;
      case ObjcKind::MethodDeclaration: visit_method(node, 0); break;
      case ObjcKind::FunctionDefinition: visit_function(node); break;
      case ObjcKind::MessageExpression: visit_send(node); break;
      default: break;
    }
    return Descend::Children;
  }

  void leave(TSNode node) {
    if (opened.empty() || opened.back() != node.id) return;
    opened.pop_back();
    scope.pop_back();
  }
};

}  // namespace

std::vector<std::string> objc_grammar_gaps(const TSLanguage* language) {
  return ObjcGrammar(language, kObjcKinds, kObjcFields).gaps();
}

FileExtraction objc_extract(const ExtractContext&, FileId file, std::string_view path, const TSTree* tree,
                            std::string_view source) {
  return extract_by_walk("objc", file, path, tree, [&](FileExtraction& out) {
    return ObjcVisitor{objc_grammar().checked(), source, &out, {}, {}};
  });
}

}  // namespace qov
