// The PHP plugin: one walk over the tree records functions and methods (methods qualified
// with "::" by their class, trait or interface; namespaces take no part in names), function,
// member and static calls with their registrar captures, and imports: the file's namespace
// ("package"), its use declarations ("use") and the files it includes or requires. PHP
// callables get no visibility. No file-level pass runs, in any run.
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

extern "C" const TSLanguage* tree_sitter_php(void);

namespace qov {
namespace {

enum class PhpKind : std::uint8_t {
  Other,
  ClassDeclaration,
  TraitDeclaration,
  InterfaceDeclaration,
  FunctionDefinition,
  MethodDeclaration,
  FunctionCallExpression,
  MemberCallExpression,
  ScopedCallExpression,
  NullsafeMemberCallExpression,
  ObjectCreationExpression,
  EnumDeclaration,
  Name,
  QualifiedName,
  NamespaceDefinition,
  NamespaceUseDeclaration,
  IncludeExpression,
  IncludeOnceExpression,
  RequireExpression,
  RequireOnceExpression,
  ParenthesizedExpression,
  String,
  EncapsedString,
  AssignmentExpression,
  VariableName,
};

enum class PhpField : std::uint8_t { Name, Function, Object, Scope, Arguments, Left, Right };

using PhpGrammar = GrammarTable<PhpKind, PhpField>;

constexpr GrammarName<PhpKind> kPhpKinds[] = {
    {PhpKind::ClassDeclaration, "class_declaration"},
    {PhpKind::TraitDeclaration, "trait_declaration"},
    {PhpKind::InterfaceDeclaration, "interface_declaration"},
    {PhpKind::FunctionDefinition, "function_definition"},
    {PhpKind::MethodDeclaration, "method_declaration"},
    {PhpKind::FunctionCallExpression, "function_call_expression"},
    {PhpKind::MemberCallExpression, "member_call_expression"},
    {PhpKind::ScopedCallExpression, "scoped_call_expression"},
    {PhpKind::NullsafeMemberCallExpression, "nullsafe_member_call_expression"},
    {PhpKind::ObjectCreationExpression, "object_creation_expression"},
    {PhpKind::EnumDeclaration, "enum_declaration"},
    {PhpKind::Name, "name"},
    {PhpKind::QualifiedName, "qualified_name"},
    {PhpKind::NamespaceDefinition, "namespace_definition"},
    {PhpKind::NamespaceUseDeclaration, "namespace_use_declaration"},
    {PhpKind::IncludeExpression, "include_expression"},
    {PhpKind::IncludeOnceExpression, "include_once_expression"},
    {PhpKind::RequireExpression, "require_expression"},
    {PhpKind::RequireOnceExpression, "require_once_expression"},
    {PhpKind::ParenthesizedExpression, "parenthesized_expression"},
    {PhpKind::String, "string"},
    {PhpKind::EncapsedString, "encapsed_string"},
    {PhpKind::AssignmentExpression, "assignment_expression"},
    {PhpKind::VariableName, "variable_name"},
};
static_assert(names_in_order<PhpKind>(kPhpKinds, 1));

constexpr GrammarName<PhpField> kPhpFields[] = {
    {PhpField::Name, "name"},   {PhpField::Function, "function"},   {PhpField::Object, "object"},
    {PhpField::Scope, "scope"}, {PhpField::Arguments, "arguments"}, {PhpField::Left, "left"},
    {PhpField::Right, "right"},
};
static_assert(names_in_order<PhpField>(kPhpFields, 0));

const PhpGrammar& php_grammar() {
  static const PhpGrammar grammar(tree_sitter_php(), kPhpKinds, kPhpFields);
  return grammar;
}

// Longer namespace texts are taken for a parse gone astray, not a declaration.
constexpr std::size_t kMaxUseTextLen = 400;

// `text` without every leading single quote and every trailing one, then the same for double
// quotes: a quoted file name as written in an include.
std::string_view unquoted(std::string_view text) {
  while (!text.empty() && text.front() == '\'') text.remove_prefix(1);
  while (!text.empty() && text.back() == '\'') text.remove_suffix(1);
  while (!text.empty() && text.front() == '"') text.remove_prefix(1);
  while (!text.empty() && text.back() == '"') text.remove_suffix(1);
  return text;
}

// `text` without a leading keyword: only the whole word, followed by white space or the end
// (`use constraints\X` keeps its name).
std::string_view drop_keyword(std::string_view text, std::string_view keyword) {
  while (text.starts_with(keyword)) {
    const std::string_view rest = text.substr(keyword.size());
    if (!rest.empty() && trim_start_white_space(rest).size() == rest.size()) break;
    text = trim_start_white_space(rest);
  }
  return text;
}

// The names of a use declaration, (target, alias) each: "A\B", "A\B as C", several cut at
// commas, and a group "A\{B, C as D}" whose members each get the prefix.
std::vector<std::pair<std::string, std::string>> use_targets(std::string_view rest) {
  std::string prefix;
  const std::size_t brace = rest.find('{');
  if (brace != std::string_view::npos) {
    prefix = trim_white_space(rest.substr(0, brace));
    rest = rest.substr(brace + 1);
    const std::size_t close = rest.find('}');
    if (close != std::string_view::npos) rest = rest.substr(0, close);
    if (!prefix.empty() && prefix.back() != '\\') prefix += '\\';
  }
  std::vector<std::pair<std::string, std::string>> out;
  for (std::string_view piece : split_collect_char(rest, ',')) {
    piece = trim_white_space(piece);
    // A mixed group names the kind of each member.
    if (!prefix.empty()) piece = drop_keyword(drop_keyword(piece, "function"), "const");
    if (piece.empty()) continue;
    std::string_view target = piece;
    std::string_view alias;
    if (const std::size_t as = piece.find(" as "); as != std::string_view::npos) {
      target = trim_white_space(piece.substr(0, as));
      alias = trim_white_space(piece.substr(as + 4));
      if (target.empty()) continue;
    }
    out.emplace_back(prefix + std::string(target), std::string(alias));
  }
  return out;
}

struct PhpVisitor {
  const PhpGrammar& g;
  const ExtractContext& context;
  std::string_view source;
  FileExtraction& out;
  ScopeStack<std::pair<std::string, std::vector<std::string>>> scopes;  // name, base types

  Descend enter(TSNode node);
  void leave(TSNode node);

  // A node's text; empty for an absent node and for bytes that are not valid UTF-8.
  std::string_view text(TSNode node) const { return node_text_or_empty(node, source); }

  void push_callable(TSNode node, ExtractedCallableKind kind);
  void visit_call(TSNode node);
  void visit_creation(TSNode node);
  std::string_view created_type(TSNode node) const;
  void visit_assignment(TSNode node);
  void visit_include(TSNode node, std::string_view kind);
  void visit_namespace(TSNode node);
  void visit_use(TSNode node);
  void push_import(TSNode node, std::string_view kind, std::string target, std::string alias = {}) {
    out.imports.push_back({std::string(kind), std::move(target), std::move(alias), node_start_line(node), ts_node_start_byte(node)});
  }
};

void PhpVisitor::push_callable(TSNode node, ExtractedCallableKind kind) {
  const std::string_view name = text(g.field(node, PhpField::Name));
  if (name.empty()) return;
  std::string qualified;
  for (std::size_t i = 0; i < scopes.size(); ++i) {
    if (scopes.at(i).first.empty()) continue;
    qualified += scopes.at(i).first;
    qualified += "::";
  }
  qualified += name;
  ExtractedCallable c = declaration_callable(node, source, std::string(name), std::move(qualified));
  if (!scopes.empty()) c.implemented_traits = scopes.innermost().second;
  c.vis = Visibility::Unknown;
  c.kind = kind;
  out.callables.push_back(std::move(c));
}

void PhpVisitor::visit_call(TSNode node) {
  TSNode function = g.field(node, PhpField::Function);
  if (ts_node_is_null(function)) function = g.field(node, PhpField::Name);
  const std::string_view callee = text(function);
  if (callee.empty()) return;
  if (callee == "include" || callee == "require" || callee == "include_once" || callee == "require_once") {
    // A method of that name handed a quoted file (a loader's require) reads as the load.
    TSNode first{};
    for_each_named_child(g.field(node, PhpField::Arguments), [&](TSNode argument) {
      first = argument;
      return true;
    });
    const std::string_view target = ts_node_is_null(first) ? std::string_view{} : unquoted(text(first));
    if (!target.empty()) {
      push_import(node, callee, std::string(target));
      return;
    }
  }
  TSNode receiver_node = g.field(node, PhpField::Object);
  if (ts_node_is_null(receiver_node)) receiver_node = g.field(node, PhpField::Scope);
  CallSite site = call_site_at(node, std::string(callee), std::string(text(receiver_node)));
  const std::string full = site.receiver.empty() ? site.callee : site.receiver + "::" + site.callee;
  out.calls.push_back(std::move(site));
  for (CallSite& captured : capture_registrar_call(context, node, source, full)) out.calls.push_back(std::move(captured));
}

// The class a `new` names as written: `X`, `\A\X`, `self`, `static` or `parent`; empty for a
// computed class or an anonymous one.
std::string_view PhpVisitor::created_type(TSNode node) const {
  std::string_view type;
  for_each_named_child(node, [&](TSNode child) {
    if (g.is(child, PhpKind::Name)) {
      type = text(child);
    } else if (g.is(child, PhpKind::QualifiedName)) {
      // Written with its namespace (`\SplFileInfo`, `MySQL\Comparator`): the resolver reads
      // the name through the file's namespace and use declarations.
      type = text(child);
    } else {
      return false;
    }
    return true;
  });
  return type;
}

// `new X(...)`, `new \A\X(...)`: a call of the class by its name as written, which the
// constructor rule takes to the `__construct` of the class of that full name. `new self` and `new static`
// run the enclosing class's constructor. A computed class or an anonymous one gives no site.
void PhpVisitor::visit_creation(TSNode node) {
  const std::string_view type = created_type(node);
  if (type.empty() || type == "parent") return;
  if (type == "self" || type == "static") {
    out.calls.push_back(call_site_at(node, "__construct", "self"));
  } else {
    out.calls.push_back(call_site_at(node, std::string(type)));
  }
}

// `$x = new X(...)`: the variable holds an X from here on, in its function and the closures
// in it, so that `$x->m()` is X's `m`.
void PhpVisitor::visit_assignment(TSNode node) {
  const TSNode right = g.field(node, PhpField::Right);
  const TSNode left = g.field(node, PhpField::Left);
  if (!g.is(right, PhpKind::ObjectCreationExpression) || !g.is(left, PhpKind::VariableName)) return;
  const std::string_view type = created_type(right);
  if (type.empty() || type == "parent" || type == "self" || type == "static") return;
  out.type_bindings.push_back({std::string(text(left)), std::string(type), ts_node_start_byte(node)});
}

// `include 'x.php'`, `require_once("y.php")`: the file name without its quotes (and without
// one pair of parentheses). A computed path (`__DIR__ . '/x.php'`) is kept as its
// expression text, quotes and all.
void PhpVisitor::visit_include(TSNode node, std::string_view kind) {
  TSNode operand{};
  for_each_named_child(node, [&](TSNode child) {
    operand = child;
    return true;
  });
  if (g.is(operand, PhpKind::ParenthesizedExpression)) {
    TSNode inner{};
    for_each_named_child(operand, [&](TSNode child) {
      inner = child;
      return true;
    });
    operand = inner;
  }
  const bool literal = g.is(operand, PhpKind::String) || g.is(operand, PhpKind::EncapsedString);
  const std::string_view target = literal ? unquoted(text(operand)) : text(operand);
  if (!target.empty()) push_import(node, kind, std::string(target));
}

// The file's namespace: its name, whether the declaration ends at a semicolon or holds a
// braced body; the nameless (global) namespace block names nothing.
void PhpVisitor::visit_namespace(TSNode node) {
  const std::string_view name = trim_white_space(text(g.field(node, PhpField::Name)));
  if (name.empty() || name.size() > kMaxUseTextLen) return;
  push_import(node, "package", std::string(name));
}

void PhpVisitor::visit_use(TSNode node) {
  std::string_view rest = trim_white_space(text(node));
  rest = trim_white_space(drop_keyword(rest, "use"));
  rest = trim_white_space(drop_keyword(drop_keyword(rest, "function"), "const"));
  while (!rest.empty() && (rest.back() == ';' || rest.back() == '{')) rest.remove_suffix(1);
  rest = trim_white_space(rest);
  if (rest.empty() || rest.size() > kMaxUseTextLen) return;
  for (auto& [target, alias] : use_targets(rest)) push_import(node, "use", std::move(target), std::move(alias));
}

Descend PhpVisitor::enter(TSNode node) {
  switch (g.kind(node)) {
    case PhpKind::ClassDeclaration:
    case PhpKind::TraitDeclaration:
    case PhpKind::InterfaceDeclaration:
    case PhpKind::EnumDeclaration:
      scopes.open(node, {std::string(text(g.field(node, PhpField::Name))), base_type_list(node, source)});
      break;
    case PhpKind::FunctionDefinition: push_callable(node, ExtractedCallableKind::FreeFunction); break;
    case PhpKind::MethodDeclaration: push_callable(node, ExtractedCallableKind::InherentMethod); break;
    case PhpKind::FunctionCallExpression:
    case PhpKind::MemberCallExpression:
    case PhpKind::ScopedCallExpression:
    case PhpKind::NullsafeMemberCallExpression: visit_call(node); break;
    case PhpKind::ObjectCreationExpression: visit_creation(node); break;
    case PhpKind::AssignmentExpression: visit_assignment(node); break;
    case PhpKind::NamespaceDefinition: visit_namespace(node); break;
    case PhpKind::NamespaceUseDeclaration: visit_use(node); break;
    case PhpKind::IncludeExpression: visit_include(node, "include"); break;
    case PhpKind::IncludeOnceExpression: visit_include(node, "include_once"); break;
    case PhpKind::RequireExpression: visit_include(node, "require"); break;
    case PhpKind::RequireOnceExpression: visit_include(node, "require_once"); break;
    default: break;
  }
  return Descend::Children;
}

void PhpVisitor::leave(TSNode node) {
  if (scopes.opened_by(node)) scopes.close();
}

}  // namespace

std::vector<std::string> php_grammar_gaps(const TSLanguage* language) {
  return PhpGrammar(language, kPhpKinds, kPhpFields).gaps();
}

FileExtraction php_extract(const ExtractContext& ctx, FileId file, std::string_view path, const TSTree* tree,
                           std::string_view source) {
  return extract_by_walk("php", file, path, tree, [&](FileExtraction& out) {
    return PhpVisitor{php_grammar().checked(), ctx, source, out, {}};
  });
}

}  // namespace qov
