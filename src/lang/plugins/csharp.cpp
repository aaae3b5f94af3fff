// The C# plugin: one walk over the tree records methods, local functions, constructors,
// destructors ("~T") and accessors (named get, set or init), qualified with "." by the
// enclosing namespaces and types; invocations with their registrar captures; using
// directives (plain and static, with aliases); local type bindings. Type declarations are
// scopes and give their callables their base types; a callable's visibility comes from its
// modifier keywords, private when it has none. No file-level pass runs, in any run.
#include <string>
#include <vector>

#include "core/error.hpp"
#include "core/unicode.hpp"
#include "lang/grammar_table.hpp"
#include "lang/plugins/attrs.hpp"
#include "lang/plugins/declaration.hpp"
#include "lang/plugins/extractors.hpp"
#include "lang/plugins/node_text.hpp"
#include "lang/plugins/registrar.hpp"
#include "lang/plugins/span_facts.hpp"
#include "lang/plugins/walk_extract.hpp"
#include "lang/tree_walk.hpp"

extern "C" const TSLanguage* tree_sitter_c_sharp(void);

namespace qov {
namespace {

enum class CsKind : std::uint8_t {
  Other,
  UsingDirective,
  NamespaceDeclaration,
  FileScopedNamespaceDeclaration,
  ClassDeclaration,
  StructDeclaration,
  RecordDeclaration,
  InterfaceDeclaration,
  MethodDeclaration,
  LocalFunctionStatement,
  ConstructorDeclaration,
  DestructorDeclaration,
  AccessorDeclaration,
  InvocationExpression,
  LocalDeclarationStatement,
  Identifier,
  GenericName,
  MemberAccessExpression,
  QualifiedName,
  ImplicitType,
  VariableDeclaration,
  VariableDeclarator,
  ObjectCreationExpression,
  ConditionalAccessExpression,
  MemberBindingExpression,
  Get,
  Set,
  Init,
};

enum class CsField : std::uint8_t { Name, Function, Expression, Type, Condition };

using CSharpGrammar = GrammarTable<CsKind, CsField>;

constexpr GrammarName<CsKind> kCsKinds[] = {
    {CsKind::UsingDirective, "using_directive"},
    {CsKind::NamespaceDeclaration, "namespace_declaration"},
    {CsKind::FileScopedNamespaceDeclaration, "file_scoped_namespace_declaration"},
    {CsKind::ClassDeclaration, "class_declaration"},
    {CsKind::StructDeclaration, "struct_declaration"},
    {CsKind::RecordDeclaration, "record_declaration"},
    {CsKind::InterfaceDeclaration, "interface_declaration"},
    {CsKind::MethodDeclaration, "method_declaration"},
    {CsKind::LocalFunctionStatement, "local_function_statement"},
    {CsKind::ConstructorDeclaration, "constructor_declaration"},
    {CsKind::DestructorDeclaration, "destructor_declaration"},
    {CsKind::AccessorDeclaration, "accessor_declaration"},
    {CsKind::InvocationExpression, "invocation_expression"},
    {CsKind::LocalDeclarationStatement, "local_declaration_statement"},
    {CsKind::Identifier, "identifier"},
    {CsKind::GenericName, "generic_name"},
    {CsKind::MemberAccessExpression, "member_access_expression"},
    {CsKind::QualifiedName, "qualified_name"},
    {CsKind::ImplicitType, "implicit_type"},
    {CsKind::VariableDeclaration, "variable_declaration"},
    {CsKind::VariableDeclarator, "variable_declarator"},
    {CsKind::ObjectCreationExpression, "object_creation_expression"},
    {CsKind::ConditionalAccessExpression, "conditional_access_expression"},
    {CsKind::MemberBindingExpression, "member_binding_expression"},
    {CsKind::Get, "get"},
    {CsKind::Set, "set"},
    {CsKind::Init, "init"},
};
static_assert(names_in_order<CsKind>(kCsKinds, 1));

constexpr GrammarName<CsField> kCsFields[] = {
    {CsField::Name, "name"}, {CsField::Function, "function"}, {CsField::Expression, "expression"}, {CsField::Type, "type"},
    {CsField::Condition, "condition"}};
static_assert(names_in_order<CsField>(kCsFields, 0));

const CSharpGrammar& csharp_grammar() {
  static const CSharpGrammar grammar(tree_sitter_c_sharp(), kCsKinds, kCsFields);
  return grammar;
}

// `text` without every leading occurrence of `word`, trimmed after each.
std::string_view drop_leading(std::string_view text, std::string_view word) {
  while (text.starts_with(word)) text = trim_white_space(text.substr(word.size()));
  return text;
}

// One open scope: a namespace (a name only) or a type declaration (its base types, and its
// name unless it has none). A file-scoped namespace is opened by no node and stays open to
// the end of the file.
struct CSharpScope {
  std::string name;
  bool is_type = false;
  bool file_scoped = false;
  std::vector<std::string> bases;
};

struct CSharpVisitor {
  const CSharpGrammar& g;
  const ExtractContext& context;
  std::string_view source;
  FileExtraction& out;
  ScopeStack<CSharpScope> scopes;

  Descend enter(TSNode node);
  void leave(TSNode node);

  // A node's text; empty for an absent node and for bytes that are not valid UTF-8.
  std::string_view text(TSNode node) const { return node_text_or_empty(node, source); }

  void push_callable(TSNode decl, std::string_view name, ExtractedCallableKind kind);
  void push_named_callable(TSNode decl, ExtractedCallableKind kind) {
    const std::string_view name = text(g.field(decl, CsField::Name));
    if (!name.empty()) push_callable(decl, name, kind);
  }
  void visit_using(TSNode node);
  void visit_invocation(TSNode node);
  void visit_creation(TSNode node);
  void visit_local(TSNode node);
};

void CSharpVisitor::push_callable(TSNode decl, std::string_view name, ExtractedCallableKind kind) {
  std::vector<std::string_view> names;
  for (std::size_t i = 0; i < scopes.size(); ++i) {
    if (!scopes.at(i).name.empty()) names.push_back(scopes.at(i).name);
  }
  ExtractedCallable c = declaration_callable(decl, source, std::string(name),
                                             dotted_qualified_name(std::span<const std::string_view>(names), name));
  // Private unless a modifier keyword says otherwise; attribute lists are no modifiers.
  c.vis = visibility_from_keywords(modifier_keywords(decl, source), Visibility::Private);
  if (const CSharpScope* owner = scopes.innermost_where([](const CSharpScope& s) { return s.is_type; })) {
    c.implemented_traits = owner->bases;
  }
  c.kind = kind;
  out.callables.push_back(std::move(c));
}

void CSharpVisitor::visit_using(TSNode node) {
  std::string_view text = trim_white_space(this->text(node));
  if (text.empty()) return;  // unreadable: no import rather than one without a target
  // `global using X;` imports X into every file of the project: for this file it is the
  // same import as `using X;`.
  if (text.starts_with("global") && text.size() > 6 && trim_start_white_space(text.substr(6)).size() < text.size() - 6) {
    text = trim_start_white_space(text.substr(6));
  }
  const bool is_static = text.starts_with("using static ");
  std::string_view rest = drop_leading(trim_white_space(drop_leading(text, "using")), "static");
  while (!rest.empty() && rest.back() == ';') rest.remove_suffix(1);
  rest = trim_white_space(rest);
  ImportFact fact;
  fact.kind = is_static ? "using-static" : "using";
  if (const std::size_t eq = rest.find('='); eq != std::string_view::npos) {
    fact.alias = trim_white_space(rest.substr(0, eq));
    fact.target = trim_white_space(rest.substr(eq + 1));
  } else {
    fact.target = rest;
  }
  fact.line = node_start_line(node);
  fact.byte = ts_node_start_byte(node);
  out.imports.push_back(std::move(fact));
}

void CSharpVisitor::visit_invocation(TSNode node) {
  const TSNode function = g.field(node, CsField::Function);
  std::string_view callee;
  std::string_view receiver;
  switch (g.kind(function)) {
    case CsKind::Identifier: callee = text(function); break;
    case CsKind::GenericName: callee = text(first_child_of_kind(g, function, CsKind::Identifier)); break;
    case CsKind::MemberAccessExpression: {
      const TSNode expression = g.field(function, CsField::Expression);
      const TSNode name = g.field(function, CsField::Name);
      if (ts_node_is_null(expression) || ts_node_is_null(name)) return;
      callee = text(name);
      receiver = text(expression);
      break;
    }
    case CsKind::ConditionalAccessExpression: {
      // `a?.M()`: the member bound to the tested object; `a?[0]()` and longer chains give none.
      const TSNode condition = g.field(function, CsField::Condition);
      const TSNode binding = first_child_of_kind(g, function, CsKind::MemberBindingExpression);
      if (ts_node_is_null(condition) || ts_node_is_null(binding)) return;
      callee = text(g.field(binding, CsField::Name));
      receiver = text(condition);
      break;
    }
    default: return;  // a delegate in parentheses, an indexed callee
  }
  if (callee.empty()) return;
  CallSite site = call_site_at(node, std::string(callee), std::string(receiver));
  const std::string full = site.receiver.empty() ? site.callee : site.receiver + "." + site.callee;
  out.calls.push_back(std::move(site));
  for (CallSite& captured : capture_registrar_call(context, node, source, full)) out.calls.push_back(std::move(captured));
}

// `new T(...)`: a call of T's constructor, which bears the type's name, on the type itself
// (`new A.B.T()` on A.B.T); generic arguments are dropped. `new()` names no type and gives none.
void CSharpVisitor::visit_creation(TSNode node) {
  const TSNode type = g.field(node, CsField::Type);
  std::string_view name;
  std::string_view owner;
  switch (g.kind(type)) {
    case CsKind::Identifier: name = owner = text(type); break;
    case CsKind::GenericName: name = owner = text(first_child_of_kind(g, type, CsKind::Identifier)); break;
    case CsKind::QualifiedName: {
      TSNode last = g.field(type, CsField::Name);
      if (g.is(last, CsKind::GenericName)) last = first_child_of_kind(g, last, CsKind::Identifier);
      name = text(last);
      owner = text(type);
      // Up to the type's own name: `A.B.T<int>` is on A.B.T.
      if (!name.empty() && !owner.empty()) owner = owner.substr(0, ts_node_end_byte(last) - ts_node_start_byte(type));
      break;
    }
    default: return;  // a predefined type, an array, a tuple
  }
  if (name.empty() || owner.empty()) return;
  out.calls.push_back(call_site_at(node, std::string(name), std::string(owner)));
}

void CSharpVisitor::visit_local(TSNode node) {
  const TSNode decl = first_child_of_kind(g, node, CsKind::VariableDeclaration);
  if (ts_node_is_null(decl)) return;
  TSNode type_node{};
  for_each_child(decl, [&](TSNode child) {
    switch (g.kind(child)) {
      case CsKind::Identifier:
      case CsKind::QualifiedName:
      case CsKind::GenericName:
      case CsKind::ImplicitType: type_node = child; return true;
      default: return false;
    }
  });
  if (ts_node_is_null(type_node)) return;
  const TSNode declarator = first_child_of_kind(g, decl, CsKind::VariableDeclarator);
  if (ts_node_is_null(declarator)) return;
  const std::string_view variable = text(first_child_of_kind(g, declarator, CsKind::Identifier));
  if (variable.empty()) return;
  std::string_view type = text(type_node);
  if (g.is(type_node, CsKind::ImplicitType)) {
    // `var x = new T(...)`: the created type; any other initializer names none.
    const TSNode creation = first_child_of_kind(g, declarator, CsKind::ObjectCreationExpression);
    if (ts_node_is_null(creation)) return;
    type = text(g.field(creation, CsField::Type));
  }
  if (!starts_with_uppercase(type)) return;
  out.type_bindings.push_back({std::string(variable), std::string(type), ts_node_start_byte(node)});
}

Descend CSharpVisitor::enter(TSNode node) {
  switch (g.kind(node)) {
    case CsKind::UsingDirective: visit_using(node); return Descend::Skip;
    case CsKind::NamespaceDeclaration: {
      const std::string_view name = text(g.field(node, CsField::Name));
      if (!name.empty()) scopes.open(node, CSharpScope{std::string(name), false, false, {}});
      break;
    }
    case CsKind::FileScopedNamespaceDeclaration: {
      // `namespace A.B;` holds only its name: the declarations after it, its siblings in the
      // tree, are members of A.B, so the scope stays open to the end of the file.
      // Only at the top of the file: one met inside a (broken) block qualifies nothing, so
      // that every frame still closes with the node that opened it.
      const std::string_view name = text(g.field(node, CsField::Name));
      if (!name.empty() && (scopes.empty() || scopes.innermost().file_scoped)) {
        if (!scopes.empty()) scopes.close();  // a second one replaces the first
        scopes.open_unbound(CSharpScope{std::string(name), false, true, {}});
      }
      break;
    }
    case CsKind::ClassDeclaration:
    case CsKind::StructDeclaration:
    case CsKind::RecordDeclaration:
    case CsKind::InterfaceDeclaration:
      scopes.open(node, CSharpScope{std::string(text(g.field(node, CsField::Name))), true, false, base_type_list(node, source)});
      break;
    case CsKind::MethodDeclaration:
    case CsKind::LocalFunctionStatement: push_named_callable(node, ExtractedCallableKind::InherentMethod); break;
    case CsKind::ConstructorDeclaration: push_named_callable(node, ExtractedCallableKind::Constructor); break;
    case CsKind::DestructorDeclaration:
      if (!ts_node_is_null(g.field(node, CsField::Name))) {
        push_callable(node, "~" + std::string(text(g.field(node, CsField::Name))), ExtractedCallableKind::Destructor);
      }
      break;
    case CsKind::AccessorDeclaration: {
      std::string_view name = "accessor";
      for_each_child(node, [&](TSNode child) {
        const CsKind kind = g.kind(child);
        if (kind != CsKind::Get && kind != CsKind::Set && kind != CsKind::Init) return false;
        name = ts_node_type(child);
        return true;
      });
      push_callable(node, name, ExtractedCallableKind::Property);
      break;
    }
    case CsKind::InvocationExpression: visit_invocation(node); break;
    case CsKind::ObjectCreationExpression: visit_creation(node); break;
    case CsKind::LocalDeclarationStatement: visit_local(node); break;
    default: break;
  }
  return Descend::Children;
}

void CSharpVisitor::leave(TSNode node) {
  if (scopes.opened_by(node)) scopes.close();
}

}  // namespace

std::vector<std::string> csharp_grammar_gaps(const TSLanguage* language) {
  return CSharpGrammar(language, kCsKinds, kCsFields).gaps();
}

FileExtraction csharp_extract(const ExtractContext& ctx, FileId file, std::string_view path, const TSTree* tree,
                              std::string_view source) {
  return extract_by_walk("csharp", file, path, tree, [&](FileExtraction& out) {
    return CSharpVisitor{csharp_grammar().checked(), ctx, source, out, {}};
  });
}

}  // namespace qov
