// The Go plugin's extract operation, which names the file's package, records it as the
// first import fact, walks the tree (go_visit.cpp) and runs the dead-code passes; its test
// roles and its grammar table.
#include <array>
#include <iterator>

#include "core/byte_scan.hpp"
#include "core/error.hpp"
#include "core/paths.hpp"
#include "core/unicode.hpp"
#include "lang/plugins/dynuse.hpp"
#include "lang/plugins/extractors.hpp"
#include "lang/plugins/go_visitor.hpp"
#include "lang/plugins/node_text.hpp"
#include "lang/plugins/unreachable.hpp"

// Turns one parsed Go file into a list of facts. The package name is settled first, from the
// package clause or else from the path, because both the first import fact and the visitor take
// it. The visitor then fills the same result during the tree walk, and the dead-code results are
// added last, some of them gathered by the visitor on its way. The name rules for test roles and
// visibility need no tree: they judge a bare identifier. One grammar table, built on first use,
// serves every extraction.
extern "C" const TSLanguage* tree_sitter_go(void);

namespace qov {
namespace {

// Ties each node kind the Go code tests for to its spelling in the grammar. Rows must follow the
// order of the enumerators, so a new kind goes at the same position in both places.
constexpr GrammarName<GoKind> kGoKinds[] = {
    {GoKind::PackageClause, "package_clause"},
    {GoKind::PackageIdentifier, "package_identifier"},
    {GoKind::FunctionDeclaration, "function_declaration"},
    {GoKind::MethodDeclaration, "method_declaration"},
    {GoKind::ParameterDeclaration, "parameter_declaration"},
    {GoKind::TypeIdentifier, "type_identifier"},
    {GoKind::PointerType, "pointer_type"},
    {GoKind::TypeDeclaration, "type_declaration"},
    {GoKind::TypeSpec, "type_spec"},
    {GoKind::InterfaceType, "interface_type"},
    {GoKind::MethodElem, "method_elem"},  // the linked grammar has no older "method_spec"
    {GoKind::ImportDeclaration, "import_declaration"},
    {GoKind::ImportSpec, "import_spec"},
    {GoKind::ImportSpecList, "import_spec_list"},
    {GoKind::VarDeclaration, "var_declaration"},
    {GoKind::VarSpec, "var_spec"},
    {GoKind::ShortVarDeclaration, "short_var_declaration"},
    {GoKind::ExpressionList, "expression_list"},
    {GoKind::FuncLiteral, "func_literal"},
    {GoKind::CallExpression, "call_expression"},
    {GoKind::Identifier, "identifier"},
    {GoKind::SelectorExpression, "selector_expression"},
    {GoKind::SourceFile, "source_file"},
    {GoKind::BinaryExpression, "binary_expression"},
    {GoKind::UnaryExpression, "unary_expression"},
    {GoKind::IndexExpression, "index_expression"},
    {GoKind::SliceExpression, "slice_expression"},
    {GoKind::ParenthesizedExpression, "parenthesized_expression"},
    {GoKind::CompositeLiteral, "composite_literal"},
    {GoKind::LiteralValue, "literal_value"},
    {GoKind::LiteralElement, "literal_element"},
    {GoKind::KeyedElement, "keyed_element"},
    {GoKind::ArgumentList, "argument_list"},
    {GoKind::InterpretedStringLiteral, "interpreted_string_literal"},
    {GoKind::QualifiedType, "qualified_type"},
    {GoKind::SliceType, "slice_type"},
    {GoKind::ArrayType, "array_type"},
    {GoKind::MapType, "map_type"},
    {GoKind::StructType, "struct_type"},
    {GoKind::FieldDeclarationList, "field_declaration_list"},
    {GoKind::FieldDeclaration, "field_declaration"},
    {GoKind::ParameterList, "parameter_list"},
    {GoKind::ConstDeclaration, "const_declaration"},
    {GoKind::ConstSpec, "const_spec"},
    {GoKind::ExpressionStatement, "expression_statement"},
    {GoKind::AssignmentStatement, "assignment_statement"},
    {GoKind::ReturnStatement, "return_statement"},
    {GoKind::IncStatement, "inc_statement"},
    {GoKind::RangeClause, "range_clause"},
    {GoKind::GenericType, "generic_type"},
    {GoKind::TypeInstantiationExpression, "type_instantiation_expression"},
    {GoKind::TypeConversionExpression, "type_conversion_expression"},
    {GoKind::RawStringLiteral, "raw_string_literal"},
    {GoKind::TypeAssertionExpression, "type_assertion_expression"},
    {GoKind::TypeSwitchStatement, "type_switch_statement"},
    {GoKind::TypeCase, "type_case"},
    {GoKind::DefaultCase, "default_case"},
    {GoKind::VarSpecList, "var_spec_list"},
    {GoKind::TypeElem, "type_elem"},
    {GoKind::Block, "block"},
    {GoKind::IfStatement, "if_statement"},
    {GoKind::ForStatement, "for_statement"},
    {GoKind::ExpressionSwitchStatement, "expression_switch_statement"},
    {GoKind::SelectStatement, "select_statement"},
    {GoKind::ExpressionCase, "expression_case"},
    {GoKind::CommunicationCase, "communication_case"},
    {GoKind::VariadicParameterDeclaration, "variadic_parameter_declaration"},
};
// Counting starts at 1, so value 0 has no row here; a row out of order stops the build instead of
// mislabelling nodes at run time.
static_assert(names_in_order<GoKind>(kGoKinds, 1));

constexpr GrammarName<GoField> kGoFields[] = {
    {GoField::Name, "name"},   {GoField::Receiver, "receiver"}, {GoField::Type, "type"},
    {GoField::Path, "path"},   {GoField::Left, "left"},         {GoField::Right, "right"},
    {GoField::Function, "function"}, {GoField::Field, "field"}, {GoField::Operand, "operand"},
    {GoField::Index, "index"},       {GoField::Value, "value"}, {GoField::Package, "package"},
    {GoField::Arguments, "arguments"}, {GoField::Alias, "alias"}, {GoField::Parameters, "parameters"},
};
// Fields are counted from 0, unlike the kinds, since the first field already has a name in the
// grammar.
static_assert(names_in_order<GoField>(kGoFields, 0));

// The stem of a path's last component: the part before its last dot, the whole name when
// it has no dot or its only dot is its first character; none when the path has no last
// name ("", "/", "a/..").
std::optional<std::string_view> file_stem(std::string_view path) {
  // The result is a view into path, so it lives only as long as the caller's text.
  const std::optional<std::string_view> name = path_file_name(path);
  if (!name) return std::nullopt;
  const std::size_t dot = name->rfind('.');
  // With "a/zz.pb.go" the last dot is at 5 in "zz.pb.go", which gives "zz.pb"; ".go" has its dot
  // at 0 and comes back whole rather than as an empty stem.
  if (dot == std::string_view::npos || dot == 0) return name;
  return name->substr(0, dot);
}

constexpr std::array<std::string_view, 4> kTestPrefixes = {"Test", "Benchmark", "Fuzz", "Example"};

}  // namespace

// The table is built at the first call and shared by later ones; C++ makes that first
// initialization happen once even when threads race for it.
const GoGrammar& go_grammar() {
  static const GoGrammar grammar(tree_sitter_go(), kGoKinds, kGoFields);
  return grammar;
}

// Builds a separate table from the language passed in, so a grammar can be examined without
// touching the shared table.
std::vector<std::string> go_grammar_gaps(const TSLanguage* language) {
  return GoGrammar(language, kGoKinds, kGoFields).gaps();
}

// Tries three sources in turn: the first package identifier found in a clause directly under the
// root, the file's stem, then "main". A file "pkg/util.go" without a usable clause is thus named
// "util".
std::string go_package_name(const GoGrammar& g, TSNode root, std::string_view source, std::string_view path) {
  std::optional<std::string> found;
  for_each_child(root, [&](TSNode child) {
    if (!g.is(child, GoKind::PackageClause)) return false;
    for_each_child(child, [&](TSNode part) {
      if (g.is(part, GoKind::PackageIdentifier)) found = node_text_owned(part, source);
      // Returning true ends the child loop, so the first identifier wins and later clauses are not
      // read.
      return found.has_value();
    });
    return found.has_value();  // a clause without an identifier: look on
  });
  if (found) return *found;
  // A path may hold arbitrary bytes, so a stem that is not valid UTF-8 is passed over in favour of
  // the fixed name.
  if (const std::optional<std::string_view> stem = file_stem(path); stem && is_valid_utf8(*stem)) {
    return std::string(*stem);
  }
  return "main";
}

// Judges by name alone; a caller that cares about the file or the parameters has to check them
// itself.
std::optional<TestRole> go_test_role(std::string_view name) {
  // Must come before the loop: "TestMain" is "Test" followed by an uppercase letter and would
  // otherwise count as a case.
  if (name == "TestMain") return TestRole::Fixture;
  for (const std::string_view prefix : kTestPrefixes) {
    // At least one character must follow the prefix, and it must be uppercase: "TestParse" is a
    // case, while "Test" and "Testify" are not.
    if (name.size() > prefix.size() && name.starts_with(prefix) &&
        starts_with_uppercase(name.substr(prefix.size()))) {
      return TestRole::Case;
    }
  }
  return std::nullopt;
}

// Go exports an identifier by its first letter, so "Parse" is public and "parse" internal.
Visibility go_visibility(std::string_view name) {
  return starts_with_uppercase(name) ? Visibility::Public : Visibility::Internal;
}

FileExtraction go_extract(const ExtractContext& ctx, FileId file, std::string_view path, const TSTree* tree,
                          std::string_view source) {
  FileExtraction out = new_file_extraction(std::string(path), "go", file);
  if (tree == nullptr) return out;  // the registry's contract: no tree, no facts
  const TSNode root = ts_tree_root_node(tree);
  if (ts_node_is_null(root)) invariant_failed("go_extract: parse tree without a root node");
  const GoGrammar& g = go_grammar().checked();
  // Kept as an own string because it is used twice: copied into the import fact, then moved into
  // the visitor, after which it must not be read here.
  std::string package = go_package_name(g, root, source, path);
  // The package names the file before anything it imports.
  out.imports.push_back({"package-root", package, "", 1, 0});
  // Room for a call at every "(" (declarations and text hold some too): the list is not
  // moved as it grows, and the file stage gives back what it did not take.
  out.calls.reserve(count_byte(source, '('));
  GoVisitor v(g, ctx, std::move(package), source, out);
  walk_tree(root, v);
  // When dead code is not asked for, both result lists are left alone and the uses the visitor
  // gathered from templates are dropped with it.
  if (ctx.dead_code) {
    out.unreachable = unreachable_after_jump(tree, kGoUnreachableConfig);
    out.dynamic_uses = find_dynamic_uses(tree, source, "go");
    // Has to follow the assignment to dynamic_uses, which would overwrite anything appended
    // earlier, and the walk, which fills template_uses.
    std::move(v.template_uses.begin(), v.template_uses.end(), std::back_inserter(out.dynamic_uses));
  }
  return out;
}

}  // namespace qov
