// The Groovy plugin (scripts and Gradle build files included): method declarations and
// script functions become callables qualified with "." by the package and the enclosing
// classes, interfaces and enums, with their annotations and the base types of the innermost
// enclosing type; method invocations become call sites with their receiver as written;
// imports become imports, static ones as "from-import". No visibility is recorded.
#include <string>
#include <vector>

#include "core/error.hpp"
#include "core/unicode.hpp"
#include "lang/grammar_table.hpp"
#include "lang/plugins/attrs.hpp"
#include "lang/plugins/extractors.hpp"
#include "lang/plugins/node_text.hpp"
#include "lang/plugins/signature.hpp"
#include "lang/plugins/span_facts.hpp"
#include "lang/plugins/walk_extract.hpp"
#include "lang/tree_walk.hpp"

extern "C" const TSLanguage* tree_sitter_groovy(void);

namespace qov {
namespace {

enum class GyKind : std::uint8_t {
  Other,
  ClassDeclaration,
  InterfaceDeclaration,
  EnumDeclaration,
  MethodDeclaration,
  FunctionDefinition,
  MethodInvocation,
  ImportDeclaration,
  PackageDeclaration,
  ScopedIdentifier,
  Identifier,
  Modifiers,
};

enum class GyField : std::uint8_t { Name, Object };

using GroovyGrammar = GrammarTable<GyKind, GyField>;

constexpr GrammarName<GyKind> kGyKinds[] = {
    {GyKind::ClassDeclaration, "class_declaration"},
    {GyKind::InterfaceDeclaration, "interface_declaration"},
    {GyKind::EnumDeclaration, "enum_declaration"},
    {GyKind::MethodDeclaration, "method_declaration"},
    {GyKind::FunctionDefinition, "function_definition"},
    {GyKind::MethodInvocation, "method_invocation"},
    {GyKind::ImportDeclaration, "import_declaration"},
    {GyKind::PackageDeclaration, "package_declaration"},
    {GyKind::ScopedIdentifier, "scoped_identifier"},
    {GyKind::Identifier, "identifier"},
    {GyKind::Modifiers, "modifiers"},
};
static_assert(names_in_order<GyKind>(kGyKinds, 1));

constexpr GrammarName<GyField> kGyFields[] = {{GyField::Name, "name"}, {GyField::Object, "object"}};
static_assert(names_in_order<GyField>(kGyFields, 0));

const GroovyGrammar& groovy_grammar() {
  static const GroovyGrammar grammar(tree_sitter_groovy(), kGyKinds, kGyFields);
  return grammar;
}

// The package (opened without a node, never closed) or one enclosing type. A type without a
// name adds nothing to qualified names; only types carry base types.
struct GroovyScope {
  std::string name;
  bool named = true;
  bool is_type = false;
  std::vector<std::string> bases;
};

struct GroovyVisitor {
  const GroovyGrammar& g;
  std::string_view source;
  FileExtraction& out;
  ScopeStack<GroovyScope> scopes;
  OpenNodes open_nodes;  // for the attributes written before a definition

  std::string_view text(TSNode node) const { return node_text_or_empty(node, source); }

  TSNode first_child_of(TSNode node, GyKind a, GyKind b) const {
    return first_child_where(node, [&](TSNode child) { return g.is(child, a) || g.is(child, b); });
  }

  void push_callable(TSNode decl, std::string_view name, ExtractedCallableKind kind) {
    std::vector<std::string_view> names;
    for (std::size_t i = 0; i < scopes.size(); ++i) {
      if (scopes.at(i).named) names.push_back(scopes.at(i).name);
    }
    ExtractedCallable c;
    c.name = std::string(name);
    c.qualified_name = dotted_qualified_name(names, name);
    c.signature = signature_text(node_text(decl, source));
    c.attributes = collect_attributes(decl, source, open_nodes);
    if (const GroovyScope* owner = scopes.innermost_where([](const GroovyScope& s) { return s.is_type; })) {
      c.implemented_traits = owner->bases;
    }
    set_node_span(c, decl);
    c.kind = kind;
    out.callables.push_back(std::move(c));
  }

  void visit_type(TSNode node) {
    const std::string_view name = text(g.field(node, GyField::Name));
    scopes.open(node, GroovyScope{std::string(name), !name.empty(), true, base_type_list(node, source)});
  }

  void visit_package(TSNode node) {
    TSNode name = g.field(node, GyField::Name);
    if (ts_node_is_null(name)) name = first_child_of(node, GyKind::ScopedIdentifier, GyKind::Identifier);
    if (ts_node_is_null(name)) return;
    std::string package;
    for (const char ch : text(name)) {
      if (ch != ';') package += ch;
    }
    // Kept even when empty: the package qualifies everything after it, to the end of the file.
    scopes.open_unbound(GroovyScope{std::string(trim_white_space(package)), true, false, {}});
  }

  void visit_method(TSNode node) {
    const std::string_view name = text(g.field(node, GyField::Name));
    if (name.empty()) return;
    ExtractedCallableKind kind = ExtractedCallableKind::InherentMethod;
    for_each_child(node, [&](TSNode child) {
      if (!g.is(child, GyKind::Modifiers) || text(child).find("static") == std::string_view::npos) return false;
      kind = ExtractedCallableKind::StaticMethod;
      return true;
    });
    push_callable(node, name, kind);
  }

  void visit_function(TSNode node) {
    const std::string_view name = text(g.field(node, GyField::Name));
    if (!name.empty()) push_callable(node, name, ExtractedCallableKind::FreeFunction);
  }

  void visit_invocation(TSNode node) {
    const std::string_view callee = text(g.field(node, GyField::Name));
    if (callee.empty()) return;
    out.calls.push_back(call_site_at(node, std::string(callee), std::string(text(g.field(node, GyField::Object)))));
  }

  void visit_import(TSNode node) {
    const std::string_view target = text(first_child_of(node, GyKind::ScopedIdentifier, GyKind::Identifier));
    if (target.empty()) return;
    const std::size_t dot = target.rfind('.');
    const std::string_view alias = dot == std::string_view::npos ? target : target.substr(dot + 1);
    const bool is_static = node_text(node, source).find("static ") != std::string_view::npos;
    out.imports.push_back({is_static ? "from-import" : "import", std::string(target), std::string(alias),
                           ts_node_start_point(node).row + 1, ts_node_start_byte(node)});
  }

  Descend enter(TSNode node) {
    open_nodes.enter(node);
    switch (g.kind(node)) {
      case GyKind::ClassDeclaration:
      case GyKind::InterfaceDeclaration:
      case GyKind::EnumDeclaration: visit_type(node); break;
      case GyKind::MethodDeclaration: visit_method(node); break;
      case GyKind::FunctionDefinition: visit_function(node); break;
      case GyKind::MethodInvocation: visit_invocation(node); break;
      case GyKind::ImportDeclaration: visit_import(node); return Descend::Skip;
      case GyKind::PackageDeclaration: visit_package(node); return Descend::Skip;
      default: break;
    }
    return Descend::Children;
  }

  void leave(TSNode node) {
    open_nodes.leave();
    if (!g.is(node, GyKind::ClassDeclaration) && !g.is(node, GyKind::InterfaceDeclaration) &&
        !g.is(node, GyKind::EnumDeclaration)) {
      return;
    }
    // A package declaration met inside a broken type body sits above the type's frame; it
    // goes with it, so that the frames stay balanced.
    while (!scopes.empty()) {
      const bool own = scopes.opened_by(node);
      scopes.close();
      if (own) break;
    }
  }
};

}  // namespace

std::vector<std::string> groovy_grammar_gaps(const TSLanguage* language) {
  return GroovyGrammar(language, kGyKinds, kGyFields).gaps();
}

FileExtraction groovy_extract(const ExtractContext&, FileId file, std::string_view path, const TSTree* tree,
                              std::string_view source) {
  return extract_by_walk("groovy", file, path, tree, [&](FileExtraction& out) {
    return GroovyVisitor{groovy_grammar().checked(), source, out, {}, {}};
  });
}

}  // namespace qov
