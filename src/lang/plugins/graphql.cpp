// The GraphQL plugin's extract operation: interface-descriptor facts. Object, interface,
// input, union, enum and scalar type definitions are callables named by their type name;
// every named type inside such a definition (field and argument types, implemented
// interfaces, union members) is a call site of that type, the five built-in scalars
// excepted. Fields are no callables, and operations, fragments, extensions and directive
// definitions record nothing.
//
// A type's qualified name is its bare name, so the descriptor linker, which needs a
// qualifier to find an owner, links none of them: a schema joins the graph through the
// type references between its own types.
#include <array>
#include <string>
#include <string_view>

#include "core/error.hpp"
#include "core/unicode.hpp"
#include "lang/grammar_table.hpp"
#include "lang/plugins/extractors.hpp"
#include "lang/plugins/node_text.hpp"
#include "lang/plugins/span_facts.hpp"
#include "lang/plugins/walk_extract.hpp"
#include "lang/tree_walk.hpp"

extern "C" const TSLanguage* tree_sitter_graphql(void);

namespace qov {
namespace {

enum class GraphqlKind : std::uint8_t {
  Other,
  ObjectTypeDefinition,
  InterfaceTypeDefinition,
  InputObjectTypeDefinition,
  UnionTypeDefinition,
  EnumTypeDefinition,
  ScalarTypeDefinition,
  Name,
  NamedType,
};

enum class GraphqlField : std::uint8_t {};

constexpr GrammarName<GraphqlKind> kGraphqlKinds[] = {
    {GraphqlKind::ObjectTypeDefinition, "object_type_definition"},
    {GraphqlKind::InterfaceTypeDefinition, "interface_type_definition"},
    {GraphqlKind::InputObjectTypeDefinition, "input_object_type_definition"},
    {GraphqlKind::UnionTypeDefinition, "union_type_definition"},
    {GraphqlKind::EnumTypeDefinition, "enum_type_definition"},
    {GraphqlKind::ScalarTypeDefinition, "scalar_type_definition"},
    {GraphqlKind::Name, "name"},
    {GraphqlKind::NamedType, "named_type"},
};
static_assert(names_in_order<GraphqlKind>(kGraphqlKinds, 1));

// The signature label of each recorded definition kind, in the kind enum's order.
constexpr std::array<std::string_view, 6> kDefinitionLabels = {"type", "interface", "input",
                                                               "union", "enum",      "scalar"};

constexpr std::string_view kBuiltinScalars[] = {"ID", "Int", "Float", "String", "Boolean"};

using GraphqlGrammar = GrammarTable<GraphqlKind, GraphqlField>;

const GraphqlGrammar& graphql_grammar() {
  static const GraphqlGrammar grammar(tree_sitter_graphql(), kGraphqlKinds, {});
  return grammar;
}

struct GraphqlVisitor {
  const GraphqlGrammar& g;
  std::string_view source;
  FileExtraction* out;

  Descend enter(TSNode node);
};

bool is_builtin_scalar(std::string_view name) {
  for (const std::string_view scalar : kBuiltinScalars) {
    if (name == scalar) return true;
  }
  return false;
}

// Every named type in the subtree, at the position of its name; a named type's other
// children are not searched.
void graphql_type_refs(GraphqlVisitor& v, TSNode node) {
  struct Refs {
    GraphqlVisitor& v;
    Descend enter(TSNode n) {
      if (!v.g.is(n, GraphqlKind::NamedType)) return Descend::Children;
      const TSNode name = first_child_of_kind(v.g, n, GraphqlKind::Name);
      if (ts_node_is_null(name)) return Descend::Skip;
      const std::string_view text = trim_white_space(node_text(name, v.source));
      if (!text.empty() && !is_builtin_scalar(text)) v.out->calls.push_back(call_site_at(name, std::string(text)));
      return Descend::Skip;
    }
  };
  walk_tree(node, Refs{v});
}

// A type definition is recorded whole (its callable, then its references); its children are
// not visited again, named or not.
Descend graphql_visit(GraphqlVisitor& v, TSNode node) {
  const GraphqlKind kind = v.g.kind(node);
  if (kind < GraphqlKind::ObjectTypeDefinition || kind > GraphqlKind::ScalarTypeDefinition) {
    return Descend::Children;
  }
  const TSNode name_node = first_child_of_kind(v.g, node, GraphqlKind::Name);
  const std::string_view name =
      ts_node_is_null(name_node) ? std::string_view{} : trim_white_space(node_text(name_node, v.source));
  if (!name.empty()) {
    const std::string_view label =
        kDefinitionLabels[static_cast<std::size_t>(kind) - static_cast<std::size_t>(GraphqlKind::ObjectTypeDefinition)];
    ExtractedCallable c = callable_spanning(node, std::string(name), std::string(name));
    c.signature = std::string(label) + " " + std::string(name);
    v.out->callables.push_back(std::move(c));
    graphql_type_refs(v, node);
  }
  return Descend::Skip;
}

Descend GraphqlVisitor::enter(TSNode node) { return graphql_visit(*this, node); }

}  // namespace

std::vector<std::string> graphql_grammar_gaps(const TSLanguage* language) {
  return GraphqlGrammar(language, kGraphqlKinds, {}).gaps();
}

FileExtraction graphql_extract(const ExtractContext&, FileId file, std::string_view path, const TSTree* tree,
                               std::string_view source) {
  return extract_by_walk("graphql", file, path, tree, [&](FileExtraction& out) {
    return GraphqlVisitor{graphql_grammar().checked(), source, &out};
  });
}

}  // namespace qov
