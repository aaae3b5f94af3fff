// The C++ plugin's extract operation and grammar table: one walk (cpp_visit.cpp) records the
// callables, call sites, includes and type facts; dead-code runs add the unreachable spans.
#include "core/error.hpp"
#include "lang/plugins/cpp_visitor.hpp"
#include "lang/plugins/extractors.hpp"
#include "lang/plugins/unreachable.hpp"
#include "lang/plugins/walk_extract.hpp"

// Connects the C++ grammar to the visitor that does the extraction. Two tables map grammar node
// and field names to enumerators, a shared lookup is built from them, and cpp_extract hands that
// lookup to a visitor which fills the result during the walk. A second pass over the same tree
// adds unreachable spans when the context asks for them. The gap report reads the same tables, so
// a row added here counts for both extraction and report.
extern "C" const TSLanguage* tree_sitter_cpp(void);

namespace qov {
namespace {

// Row order must follow the declaration of CppKind, so a new kind needs its enumerator and its row
// at the same position. The strings are the grammar's own spellings, and a few, such as "->*" and
// "&", are the text of operator tokens.
constexpr GrammarName<CppKind> kCppKinds[] = {
    {CppKind::NamespaceDefinition, "namespace_definition"},
    {CppKind::ClassSpecifier, "class_specifier"},
    {CppKind::StructSpecifier, "struct_specifier"},
    {CppKind::FunctionDefinition, "function_definition"},
    {CppKind::Declaration, "declaration"},
    {CppKind::FieldDeclaration, "field_declaration"},
    {CppKind::PreprocFunctionDef, "preproc_function_def"},
    {CppKind::PreprocInclude, "preproc_include"},
    {CppKind::CallExpression, "call_expression"},
    {CppKind::NewExpression, "new_expression"},
    {CppKind::PointerExpression, "pointer_expression"},
    {CppKind::TypeDefinition, "type_definition"},
    {CppKind::AliasDeclaration, "alias_declaration"},
    {CppKind::PreprocDef, "preproc_def"},
    {CppKind::FunctionDeclarator, "function_declarator"},
    {CppKind::PointerDeclarator, "pointer_declarator"},
    {CppKind::ReferenceDeclarator, "reference_declarator"},
    {CppKind::AttributedDeclarator, "attributed_declarator"},
    {CppKind::ParenthesizedDeclarator, "parenthesized_declarator"},
    {CppKind::InitDeclarator, "init_declarator"},
    {CppKind::ArrayDeclarator, "array_declarator"},
    {CppKind::Identifier, "identifier"},
    {CppKind::FieldIdentifier, "field_identifier"},
    {CppKind::OperatorName, "operator_name"},
    {CppKind::OperatorCast, "operator_cast"},
    {CppKind::DestructorName, "destructor_name"},
    {CppKind::QualifiedIdentifier, "qualified_identifier"},
    {CppKind::TypeIdentifier, "type_identifier"},
    {CppKind::FieldExpression, "field_expression"},
    {CppKind::ParenthesizedExpression, "parenthesized_expression"},
    {CppKind::SubscriptExpression, "subscript_expression"},
    {CppKind::ArgumentList, "argument_list"},
    {CppKind::DefaultMethodClause, "default_method_clause"},
    {CppKind::DeleteMethodClause, "delete_method_clause"},
    {CppKind::PureVirtualClause, "pure_virtual_clause"},
    {CppKind::Virtual, "virtual"},
    {CppKind::ArrowStar, "->*"},
    {CppKind::DotStar, ".*"},
    {CppKind::Ampersand, "&"},
    {CppKind::TemplateFunction, "template_function"},
    {CppKind::CompoundLiteralExpression, "compound_literal_expression"},
    {CppKind::FriendDeclaration, "friend_declaration"},
    {CppKind::CompoundStatement, "compound_statement"},
    {CppKind::LambdaExpression, "lambda_expression"},
    {CppKind::ParameterDeclaration, "parameter_declaration"},
    {CppKind::OptionalParameterDeclaration, "optional_parameter_declaration"},
    {CppKind::VariadicParameterDeclaration, "variadic_parameter_declaration"},
    {CppKind::NumberLiteral, "number_literal"},
    {CppKind::StringLiteral, "string_literal"},
    {CppKind::RawStringLiteral, "raw_string_literal"},
    {CppKind::ConcatenatedString, "concatenated_string"},
    {CppKind::CharLiteral, "char_literal"},
    {CppKind::True, "true"},
    {CppKind::False, "false"},
    {CppKind::Null, "null"},
    {CppKind::This, "this"},
    {CppKind::CastExpression, "cast_expression"},
    {CppKind::UnaryExpression, "unary_expression"},
    {CppKind::BinaryExpression, "binary_expression"},
    {CppKind::SizeofExpression, "sizeof_expression"},
    {CppKind::Comment, "comment"},
    {CppKind::InitializerList, "initializer_list"},
    {CppKind::ConditionalExpression, "conditional_expression"},
};
// Starts at 1 because value 0 has no row in the table. A row out of order fails the build here
// instead of giving nodes the wrong kind at run time.
static_assert(names_in_order<CppKind>(kCppKinds, 1));

// These are the fields the visitor code can ask for through the grammar's field lookup. The
// argument typing code fetches "consequence" and "alternative" by string, so they have no rows.
constexpr GrammarName<CppField> kCppFields[] = {
    {CppField::Name, "name"},         {CppField::Declarator, "declarator"}, {CppField::Body, "body"},
    {CppField::Type, "type"},         {CppField::Function, "function"},     {CppField::Argument, "argument"},
    {CppField::Field, "field"},       {CppField::Scope, "scope"},           {CppField::Operator, "operator"},
    {CppField::Value, "value"},       {CppField::Path, "path"},         {CppField::Parameters, "parameters"},
    {CppField::Arguments, "arguments"}, {CppField::Left, "left"},       {CppField::Right, "right"},
};
// Fields are numbered from 0, with no value set aside, so Name comes first.
static_assert(names_in_order<CppField>(kCppFields, 0));

}  // namespace

// The table is created on first use and lives until the program ends, so visitors may hold a
// reference to it. Concurrent first calls are serialised by the language's rule for local statics.
const CppGrammar& cpp_grammar() {
  static const CppGrammar grammar(tree_sitter_cpp(), kCppKinds, kCppFields);
  return grammar;
}

// Works on a temporary table for the given language, so the shared table is neither needed nor
// changed.
std::vector<std::string> cpp_grammar_gaps(const TSLanguage* language) {
  return CppGrammar(language, kCppKinds, kCppFields).gaps();
}

FileExtraction cpp_extract(const ExtractContext& ctx, FileId file, std::string_view path, const TSTree* tree,
                           std::string_view source) {
  FileExtraction out = extract_by_walk("cpp", file, path, tree, [&](FileExtraction& fx) {
    // The visitor writes straight into the record passed to the lambda and borrows the context and
    // source, which must stay alive for the whole walk.
    return CppVisitor(cpp_grammar().checked(), ctx, source, fx);
  });
  // Runs after the walk because it assigns the whole list on the finished result. It needs a tree
  // to search, so a null one skips it, and without the dead_code flag the extra pass costs
  // nothing.
  if (tree != nullptr && ctx.dead_code) out.unreachable = unreachable_after_jump(tree, kCFamilyUnreachableConfig);
  return out;
}

}  // namespace qov
