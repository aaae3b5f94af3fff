// Names under C++ declarators: the function declarator inside wrappers, the callable's name,
// declarator text and kind, and the variable a declarator declares.
#include <string>

#include "lang/plugins/cpp_visitor.hpp"
#include "lang/plugins/node_text.hpp"

namespace qov {
namespace {

DeclaratorName make_declarator_name(std::string_view name, ExtractedCallableKind kind) {
  return {std::string(name), std::string(name), kind};
}

bool is_wrapper(CppKind k) {
  return k == CppKind::PointerDeclarator || k == CppKind::ReferenceDeclarator || k == CppKind::AttributedDeclarator ||
         k == CppKind::ParenthesizedDeclarator;
}

// The first direct child whose kind passes `pred`; null when none does.
template <class Pred>
TSNode first_child_where(const CppGrammar& g, TSNode node, Pred&& pred) {
  TSNode found{};
  for_each_child(node, [&](TSNode c) {
    if (!pred(g.kind(c))) return false;
    found = c;
    return true;
  });
  return found;
}

// The leaf under the "name" fields of a qualified identifier.
TSNode qualified_leaf(const CppGrammar& g, TSNode q) {
  TSNode leaf = q;
  while (g.is(leaf, CppKind::QualifiedIdentifier)) {
    const TSNode next = g.field(leaf, CppField::Name);
    if (ts_node_is_null(next)) break;
    leaf = next;
  }
  return leaf;
}

// The linked grammar reads a conversion operator (operator bool() const) as one
// "operator_cast" declarator holding its parameter list: its name is the text before that
// list, white space collapsed (operator bool).
std::string conversion_name(const CppGrammar& g, std::string_view source, TSNode cast) {
  const std::string_view whole = node_text(cast, source);
  const TSNode params = g.field(cast, CppField::Declarator);
  if (whole.empty() || ts_node_is_null(params)) return collapse_whitespace(whole);
  return collapse_whitespace(whole.substr(0, ts_node_start_byte(params) - ts_node_start_byte(cast)));
}

}  // namespace

bool has_child_of_kind(const CppGrammar& g, TSNode node, CppKind kind) {
  bool found = false;
  for_each_child(node, [&](TSNode c) { return found = g.is(c, kind); });
  return found;
}

// The runtime's field lookup answers the first child of a field; these scan by position so
// that every child of the field is seen.
static std::vector<TSNode> children_in_field(TSNode node, std::string_view field) {
  std::vector<TSNode> out;
  const std::uint32_t count = ts_node_child_count(node);
  for (std::uint32_t i = 0; i < count; ++i) {
    const char* name = ts_node_field_name_for_child(node, i);
    if (name != nullptr && field == name) out.push_back(ts_node_child(node, i));
  }
  return out;
}

TSNode name_field_child(const CppGrammar&, TSNode node) {
  const std::vector<TSNode> all = children_in_field(node, "name");
  return all.empty() ? TSNode{} : all.back();
}

std::vector<TSNode> declarator_field_children(const CppGrammar&, TSNode node) {
  return children_in_field(node, "declarator");
}

TSNode find_function_declarator(const CppGrammar& g, TSNode node) {
  while (!ts_node_is_null(node)) {
    const CppKind k = g.kind(node);
    if (k == CppKind::FunctionDeclarator || k == CppKind::OperatorCast) return node;
    // Widget::operator bool() const: the conversion is the qualified name's leaf.
    if (k == CppKind::QualifiedIdentifier) {
      return g.is(qualified_leaf(g, node), CppKind::OperatorCast) ? node : TSNode{};
    }
    if (!is_wrapper(k)) return TSNode{};
    const TSNode inner = g.field(node, CppField::Declarator);
    node = !ts_node_is_null(inner)
               ? inner
               : first_child_where(g, node, [](CppKind c) { return c == CppKind::FunctionDeclarator || is_wrapper(c); });
  }
  return TSNode{};
}

// Whether one of the node's direct children is a token the parser made up to recover.
static bool has_missing_child(TSNode node) {
  const std::uint32_t count = ts_node_child_count(node);
  for (std::uint32_t i = 0; i < count; ++i) {
    if (ts_node_is_missing(ts_node_child(node, i))) return true;
  }
  return false;
}

// A word before the return type (an export macro: `API_ std::string Append(...)`) makes the
// parser read the macro as the type and the return type and the name as one qualified name,
// joined by a "::" it makes up. The name is what follows the last such made-up separator.
static TSNode past_made_up_scope(const CppGrammar& g, TSNode d) {
  TSNode name = d;
  for (TSNode at = d; g.is(at, CppKind::QualifiedIdentifier); at = g.field(at, CppField::Name)) {
    if (has_missing_child(at)) name = g.field(at, CppField::Name);
  }
  return ts_node_is_null(name) ? d : name;
}

DeclaratorName cpp_declarator_name(const CppVisitor& v, TSNode f) {
  const CppGrammar& g = v.g;
  if (g.is(f, CppKind::OperatorCast)) {
    return make_declarator_name(conversion_name(g, v.source, f), ExtractedCallableKind::InherentMethod);
  }
  if (g.is(f, CppKind::QualifiedIdentifier)) return qualified_declarator_name(g, v.source, f);
  if (!g.is(f, CppKind::FunctionDeclarator)) return {};
  TSNode d = g.field(f, CppField::Declarator);
  if (g.is(d, CppKind::QualifiedIdentifier)) d = past_made_up_scope(g, d);
  switch (g.kind(d)) {
    case CppKind::Identifier: {
      const std::string_view name = v.text(d);
      ExtractedCallableKind kind = ExtractedCallableKind::InherentMethod;
      // A function of a namespace is no member of anything.
      if (v.scope.empty() || !v.in_class()) {
        kind = ExtractedCallableKind::FreeFunction;
      } else if (name == v.scope.back()) {
        kind = ExtractedCallableKind::Constructor;
      }
      return make_declarator_name(name, kind);
    }
    case CppKind::FieldIdentifier:
    case CppKind::OperatorName:
    case CppKind::OperatorCast: return make_declarator_name(v.text(d), ExtractedCallableKind::InherentMethod);
    case CppKind::DestructorName: {
      std::string_view rest = v.text(d);
      if (rest.empty()) return {};
      while (!rest.empty() && rest.front() == '~') rest.remove_prefix(1);
      return make_declarator_name("~" + std::string(rest), ExtractedCallableKind::Destructor);
    }
    case CppKind::QualifiedIdentifier: return qualified_declarator_name(g, v.source, d);
    default: return {};
  }
}

DeclaratorName qualified_declarator_name(const CppGrammar& g, std::string_view source, TSNode q) {
  auto text = [&](TSNode n) { return ts_node_is_null(n) ? std::string_view{} : node_text(n, source); };
  const TSNode leaf = qualified_leaf(g, q);
  const bool destructor_leaf = g.is(leaf, CppKind::DestructorName);
  const bool conversion = g.is(leaf, CppKind::OperatorCast);
  std::string name = conversion ? conversion_name(g, source, leaf) : std::string(text(leaf));
  if (destructor_leaf && !name.starts_with('~') && !name.empty()) name = "~" + name;
  if (name.empty()) return {};
  ExtractedCallableKind kind = ExtractedCallableKind::InherentMethod;
  if (destructor_leaf || name.starts_with('~')) {
    kind = ExtractedCallableKind::Destructor;
  } else {
    TSNode last = q;
    while (true) {
      const TSNode next = g.field(last, CppField::Name);
      if (!g.is(next, CppKind::QualifiedIdentifier)) break;
      last = next;
    }
    if (g.is(last, CppKind::QualifiedIdentifier) && !ts_node_is_null(g.field(last, CppField::Name))) {
      std::string_view scope = text(g.field(last, CppField::Scope));
      if (const std::size_t cut = scope.rfind("::"); cut != std::string_view::npos) scope = scope.substr(cut + 2);
      if (!scope.empty() && scope == name) kind = ExtractedCallableKind::Constructor;
    }
  }
  std::string written(text(q));
  if (conversion && !written.empty()) {
    written = std::string(text(q).substr(0, ts_node_start_byte(leaf) - ts_node_start_byte(q))) + name;
  }
  return {std::move(name), std::move(written), kind};
}

std::optional<std::string> declarator_variable_name(const CppGrammar& g, TSNode node, std::string_view source) {
  while (!ts_node_is_null(node)) {
    switch (g.kind(node)) {
      case CppKind::Identifier:
      case CppKind::FieldIdentifier: {
        const std::string name = nix_node_text_trimmed(node, source);
        if (name.empty()) return std::nullopt;
        return name;
      }
      case CppKind::InitDeclarator:
      case CppKind::PointerDeclarator:
      case CppKind::ReferenceDeclarator:
      case CppKind::ArrayDeclarator:
      case CppKind::AttributedDeclarator:
      case CppKind::ParenthesizedDeclarator: {
        const TSNode inner = g.field(node, CppField::Declarator);
        if (!ts_node_is_null(inner)) {
          node = inner;
          break;
        }
        node = first_child_where(g, node, [](CppKind c) {
          switch (c) {
            case CppKind::Identifier:
            case CppKind::FieldIdentifier:
            case CppKind::InitDeclarator:
            case CppKind::ArrayDeclarator:
            case CppKind::PointerDeclarator:
            case CppKind::FunctionDeclarator:
            case CppKind::ReferenceDeclarator:
            case CppKind::QualifiedIdentifier:
            case CppKind::AttributedDeclarator:
            case CppKind::ParenthesizedDeclarator: return true;
            default: return false;
          }
        });
        break;
      }
      default: return std::nullopt;
    }
  }
  return std::nullopt;
}

}  // namespace qov
