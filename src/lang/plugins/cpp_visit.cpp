// The C++ tree walk: namespace and class scopes with their base lists, callables for
// definitions, prototypes (at namespace scope and in class bodies) and function-like macros,
// with their "virtual" and CUDA tags; includes; and the hand-off to the call and type facts.
#include <algorithm>
#include <optional>
#include <string>
#include <utility>

#include "core/unicode.hpp"
#include "lang/plugins/attrs.hpp"
#include "lang/plugins/c_family.hpp"
#include "lang/plugins/char_classes.hpp"
#include "lang/plugins/cpp_visitor.hpp"
#include "lang/plugins/node_text.hpp"
#include "lang/plugins/signature.hpp"

namespace qov {
namespace {

std::string joined_scope(const std::vector<std::string>& scope) {
  std::string out;
  for (const std::string& s : scope) {
    if (!out.empty()) out += "::";
    out += s;
  }
  return out;
}

// The qualified name of a declarator text inside the current scope: a qualified text that
// already spells the scope out stays as written.
std::string qualified_in_scope(const CppVisitor& v, const std::string& text) {
  if (v.scope.empty()) return text;
  const std::string s = joined_scope(v.scope);
  if (text.find("::") != std::string::npos && (text == s || (text.starts_with(s) && text.compare(s.size(), 2, "::") == 0))) {
    return text;
  }
  return s + "::" + text;
}

void record_callable(CppVisitor& v, TSNode node, const DeclaratorName& name, std::uint8_t is_definition) {
  if (name.name.empty()) return;
  ExtractedCallable c = c_family_callable(node, v.source, name.name, qualified_in_scope(v, name.text), is_definition,
                                          name.kind);
  const std::string_view whole = v.text(node);
  append_head_tags(c, node, v.source);
  if (has_child_of_kind(v.g, node, CppKind::Virtual) || has_child_of_kind(v.g, node, CppKind::PureVirtualClause) ||
      trim_start_white_space(whole).starts_with("virtual ")) {
    c.attributes.emplace_back("virtual");
  }
  if (!v.base_stack.empty()) c.implemented_traits = v.base_stack.back();
  v.out->callables.push_back(std::move(c));
}

// GoogleTest's TEST_F(Fixture, Name) { ... } is the body of a class derived from Fixture:
// the fixture's members are what its bare calls name. The callable is named as a member of
// the fixture (Fixture::TEST_F), so that resolution reads the fixture as its own class.
std::optional<std::string> test_fixture(const CppVisitor& v, TSNode f, std::string_view name) {
  if (name != "TEST_F" && name != "TEST_P" && name != "TYPED_TEST" && name != "TYPED_TEST_P") return std::nullopt;
  const TSNode params = ts_node_child_by_field_name(f, "parameters", 10);
  if (ts_node_is_null(params) || ts_node_named_child_count(params) != 2) return std::nullopt;
  const std::string_view fixture = trim_white_space(v.text(ts_node_named_child(params, 0)));
  if (fixture.empty() || !std::all_of(fixture.begin(), fixture.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
      })) {
    return std::nullopt;
  }
  return std::string(fixture);
}

void visit_definition(CppVisitor& v, TSNode node) {
  const TSNode f = find_function_declarator(v.g, v.g.field(node, CppField::Declarator));
  if (ts_node_is_null(f)) return;
  const std::uint8_t is_definition = !ts_node_is_null(v.g.field(node, CppField::Body)) ||
                                     has_child_of_kind(v.g, node, CppKind::DefaultMethodClause) ||
                                     has_child_of_kind(v.g, node, CppKind::DeleteMethodClause);
  DeclaratorName name = cpp_declarator_name(v, f);
  if (const auto fixture = test_fixture(v, f, name.name); fixture && name.text == name.name) {
    name.text = *fixture + "::" + name.name;
    name.kind = ExtractedCallableKind::InherentMethod;
  }
  record_callable(v, node, name, is_definition);
}

void visit_prototype(CppVisitor& v, TSNode node) {
  TSNode f{};
  for_each_child(node, [&](TSNode child) {
    f = find_function_declarator(v.g, child);
    return !ts_node_is_null(f);
  });
  if (ts_node_is_null(f)) return;
  // A declaration that opens a body before its function declarator (struct S { } f();)
  // declares a type, not a prototype.
  const std::string_view before =
      v.source.substr(ts_node_start_byte(node), ts_node_start_byte(f) - ts_node_start_byte(node));
  if (before.find('{') != std::string_view::npos) return;
  record_callable(v, node, cpp_declarator_name(v, f), 0);
}

// `class API_ Widget { ... };` with an export macro between the keyword and the name reads
// to the parser as a function Widget returning `class API_`, whose body is the class body.
// Such a node opens the class scope of Widget (its bases, if any, are not read), so the
// members declared in it are Widget's.
bool open_macro_marked_class(CppVisitor& v, TSNode node) {
  const TSNode type = v.g.field(node, CppField::Type);
  if (!v.g.is(type, CppKind::ClassSpecifier) && !v.g.is(type, CppKind::StructSpecifier)) return false;
  if (!ts_node_is_null(v.g.field(type, CppField::Body))) return false;
  const TSNode declarator = v.g.field(node, CppField::Declarator);
  if (!v.g.is(declarator, CppKind::Identifier) || ts_node_is_null(v.g.field(node, CppField::Body))) return false;
  const std::string_view name = v.text(declarator);
  if (name.empty()) return false;
  v.scope.emplace_back(name);
  v.classes.emplace_back(name);
  v.base_stack.emplace_back();
  v.opened.push_back({node.id, true, true});
  return true;
}

void visit_macro(CppVisitor& v, TSNode node) {
  const std::string_view name = v.text(v.g.field(node, CppField::Name));
  if (name.empty()) return;
  const std::string qualified = v.scope.empty() ? std::string(name) : joined_scope(v.scope) + "::" + std::string(name);
  ExtractedCallable c = c_family_callable(node, v.source, std::string(name), qualified, 0,
                                          ExtractedCallableKind::FreeFunction);
  c.attributes = {"macro"};
  end_before_final_line_break(c, v.source);
  v.out->callables.push_back(std::move(c));
}

}  // namespace

std::string_view CppVisitor::text(TSNode node) const {
  return node_text_or_empty(node, source);
}

Descend CppVisitor::enter(TSNode node) {
  switch (g.kind(node)) {
    case CppKind::NamespaceDefinition: {
      std::string_view name = text(g.field(node, CppField::Name));
      scope.emplace_back(name.empty() ? std::string_view("(anonymous)") : name);
      opened.push_back({node.id, true, false});
      break;
    }
    case CppKind::ClassSpecifier:
    case CppKind::StructSpecifier: {
      const std::string_view name = text(g.field(node, CppField::Name));
      if (!name.empty()) {
        scope.emplace_back(name);
        classes.emplace_back(name);
      }
      base_stack.push_back(base_type_list(node, source));
      opened.push_back({node.id, !name.empty(), true});
      break;
    }
    case CppKind::FunctionDefinition:
      if (open_macro_marked_class(*this, node)) break;
      visit_definition(*this, node);
      cpp_open_locals(*this, node, find_function_declarator(g, g.field(node, CppField::Declarator)));
      break;
    case CppKind::LambdaExpression: cpp_open_locals(*this, node, g.field(node, CppField::Declarator)); break;
    case CppKind::CompoundLiteralExpression: cpp_visit_compound_literal(*this, node); break;
    case CppKind::Declaration:
      cpp_visit_type_bindings(*this, node);
      cpp_declare_locals(*this, node);
      cpp_visit_constructed_variables(*this, node);
      // `friend void swap(A&, A&);` names a function declared elsewhere, and `Slice s(data);`
      // in a body is a variable with its constructor's arguments: no callable of their own.
      if (!g.is(ts_node_parent(node), CppKind::FriendDeclaration) && !g.is(ts_node_parent(node), CppKind::CompoundStatement)) {
        visit_prototype(*this, node);
      }
      break;
    case CppKind::FieldDeclaration:
      cpp_visit_field_types(*this, node);
      visit_prototype(*this, node);
      break;
    case CppKind::PreprocFunctionDef: visit_macro(*this, node); return Descend::Skip;
    case CppKind::PreprocInclude: push_c_include(*out, node, g.field(node, CppField::Path), source); return Descend::Skip;
    case CppKind::CallExpression: cpp_visit_call(*this, node); break;
    case CppKind::NewExpression: cpp_visit_new(*this, node); break;
    case CppKind::PointerExpression: cpp_visit_pointer_expression(*this, node); break;
    case CppKind::TypeDefinition:
    case CppKind::AliasDeclaration: cpp_visit_type_alias(*this, node); break;
    case CppKind::PreprocDef: cpp_visit_macro_alias(*this, node); return Descend::Skip;
    default: break;
  }
  return Descend::Children;
}

void CppVisitor::leave(TSNode node) {
  if (locals.size() > 1 && locals.back().node == node.id) locals.pop_back();
  if (opened.empty() || opened.back().node != node.id) return;
  const Opened o = opened.back();
  opened.pop_back();
  if (o.scope) {
    scope.pop_back();
    if (g.kind(node) != CppKind::NamespaceDefinition) classes.pop_back();
  }
  if (o.base) base_stack.pop_back();
}

}  // namespace qov
