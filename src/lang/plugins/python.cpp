// The Python plugin's extract operation, which names the module, walks the tree
// (python_visit.cpp, python_types.cpp) and runs the file-level passes: the local-class
// filter, the dead-code passes and the "__all__" export scan; and its grammar table.
#include <algorithm>
#include <array>
#include <filesystem>
#include <system_error>

#include "core/byte_scan.hpp"
#include "core/error.hpp"
#include "core/unicode.hpp"
#include "core/neighbour_probes.hpp"
#include "lang/plugins/dynuse.hpp"
#include "lang/plugins/extractors.hpp"
#include "lang/plugins/node_text.hpp"
#include "lang/plugins/python_visitor.hpp"
#include "lang/plugins/unreachable.hpp"

extern "C" const TSLanguage* tree_sitter_python(void);

namespace qov {
namespace {

constexpr GrammarName<PyKind> kPyKinds[] = {
    {PyKind::Call, "call"},
    {PyKind::FunctionDefinition, "function_definition"},
    {PyKind::ClassDefinition, "class_definition"},
    {PyKind::DecoratedDefinition, "decorated_definition"},
    {PyKind::Decorator, "decorator"},
    {PyKind::ExpressionStatement, "expression_statement"},
    {PyKind::Assignment, "assignment"},
    {PyKind::AugmentedAssignment, "augmented_assignment"},
    {PyKind::ImportStatement, "import_statement"},
    {PyKind::ImportFromStatement, "import_from_statement"},
    {PyKind::Identifier, "identifier"},
    {PyKind::Attribute, "attribute"},
    {PyKind::KeywordArgument, "keyword_argument"},
    {PyKind::Lambda, "lambda"},
    {PyKind::Async, "async"},
    {PyKind::List, "list"},
    {PyKind::Tuple, "tuple"},
    {PyKind::Set, "set"},
    {PyKind::Dictionary, "dictionary"},
    {PyKind::BooleanOperator, "boolean_operator"},
    {PyKind::ConditionalExpression, "conditional_expression"},
    {PyKind::ParenthesizedExpression, "parenthesized_expression"},
    {PyKind::String, "string"},
    {PyKind::Module, "module"},
    {PyKind::Block, "block"},
    {PyKind::IfStatement, "if_statement"},
    {PyKind::ElifClause, "elif_clause"},
    {PyKind::ElseClause, "else_clause"},
    {PyKind::ForStatement, "for_statement"},
    {PyKind::WhileStatement, "while_statement"},
    {PyKind::TryStatement, "try_statement"},
    {PyKind::ExceptClause, "except_clause"},
    {PyKind::FinallyClause, "finally_clause"},
    {PyKind::WithStatement, "with_statement"},
    {PyKind::MatchStatement, "match_statement"},
    {PyKind::CaseClause, "case_clause"},
    {PyKind::ArgumentList, "argument_list"},
    {PyKind::GeneratorExpression, "generator_expression"},
    {PyKind::Equals, "="},
    {PyKind::Colon, ":"},
    {PyKind::ReturnStatement, "return_statement"},
    {PyKind::ExpressionList, "expression_list"},
    {PyKind::Subscript, "subscript"},
    {PyKind::Type, "type"},
    {PyKind::Parameters, "parameters"},
    {PyKind::LambdaParameters, "lambda_parameters"},
    {PyKind::DefaultParameter, "default_parameter"},
    {PyKind::TypedDefaultParameter, "typed_default_parameter"},
    {PyKind::TypedParameter, "typed_parameter"},
    {PyKind::ListSplatPattern, "list_splat_pattern"},
    {PyKind::DictionarySplatPattern, "dictionary_splat_pattern"},
    {PyKind::PatternList, "pattern_list"},
    {PyKind::TuplePattern, "tuple_pattern"},
    {PyKind::ListPattern, "list_pattern"},
    {PyKind::AsPattern, "as_pattern"},
    {PyKind::AsPatternTarget, "as_pattern_target"},
    {PyKind::ForInClause, "for_in_clause"},
    {PyKind::NamedExpression, "named_expression"},
    {PyKind::GlobalStatement, "global_statement"},
    {PyKind::NonlocalStatement, "nonlocal_statement"},
    {PyKind::WithClause, "with_clause"},
    {PyKind::WithItem, "with_item"},
    {PyKind::CasePattern, "case_pattern"},
    {PyKind::ConcatenatedString, "concatenated_string"},
};
static_assert(names_in_order<PyKind>(kPyKinds, 1));

constexpr GrammarName<PyField> kPyFields[] = {
    {PyField::Name, "name"},           {PyField::Body, "body"},         {PyField::Left, "left"},
    {PyField::Right, "right"},         {PyField::Type, "type"},         {PyField::Function, "function"},
    {PyField::Attribute, "attribute"}, {PyField::Object, "object"},     {PyField::Arguments, "arguments"},
    {PyField::Parameters, "parameters"}, {PyField::Alias, "alias"},     {PyField::Value, "value"},
    {PyField::Definition, "definition"},
};
static_assert(names_in_order<PyField>(kPyFields, 0));

// A path component as text, none when it is not valid UTF-8.
std::optional<std::string> utf8_name(const std::filesystem::path& p) {
  std::string s = p.string();
  if (!is_valid_utf8(s)) return std::nullopt;
  return s;
}

// Whether `path` is plain: not empty, without an empty part (no "//", no "/" at its end; a
// "/" at its start stands for the root) and without a "." or ".." part. The path object's
// reading of such a path is its text between the "/"s, which `plain_module_path` takes
// without building paths.
bool plain_path(std::string_view path) {
  if (path.empty() || path.back() == '/') return false;
  for (std::size_t start = path.front() == '/' ? 1 : 0; start <= path.size();) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view part = path.substr(start, end - start);
    if (part.empty() || part == "." || part == "..") return false;
    start = end + 1;
  }
  return true;
}

// The directory part of a plain path or of one of its directories: the text before the
// last "/", the root for a "/" at the start, empty without a "/".
std::string_view plain_parent(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return {};
  return slash == 0 ? path.substr(0, 1) : path.substr(0, slash);
}

// `python_module_path` of a plain path, read as the path object reads it: the stem is the
// file name up to its last "." unless that "." opens the name (or there is none).
std::string plain_module_path(std::string_view path, NeighbourProbes* probes) {
  const std::string_view file = path.substr(path.rfind('/') + 1);
  std::string_view stem = file;
  if (const std::size_t dot = file.rfind('.'); dot != std::string_view::npos && dot != 0) stem = file.substr(0, dot);
  std::vector<std::string_view> parts{is_valid_utf8(stem) ? stem : std::string_view("module")};
  std::string probe;
  const auto holds_init = [&](std::string_view dir) {
    probe.assign(dir);
    if (dir != "/") probe += '/';
    probe += "__init__.py";
    return probe_exists(probes, probe);
  };
  for (std::string_view dir = plain_parent(path); !dir.empty();) {
    // A directory without "__init__.py" inside a package is a namespace package of it.
    if (!holds_init(dir) && (dir == "/" || plain_parent(dir).empty() || !holds_init(plain_parent(dir)))) break;
    if (dir == "/") break;  // the root names no directory
    const std::string_view name = dir.substr(dir.rfind('/') + 1);
    if (!is_valid_utf8(name)) break;
    parts.push_back(name);
    dir = plain_parent(dir);
  }
  std::string out;
  for (auto it = parts.rbegin(); it != parts.rend(); ++it) {
    if (it != parts.rbegin()) out += '.';
    out += *it;
  }
  return out;
}

// The visitor's working lists, kept empty between files.
struct WalkLists {
  std::vector<PythonVisitor::OpenNode> open_nodes;
  std::vector<PythonVisitor::RefOwner> owners;
  std::vector<PythonVisitor::PendingRef> pending_refs;
  std::vector<TSNode> arguments;
  std::vector<PythonVisitor::Binder> binders;
  std::vector<PythonVisitor::BoundName> bound;
  std::vector<std::uint32_t> undecided_refs;
  std::vector<std::pair<std::uint32_t, std::string_view>> function_names;
  std::vector<std::pair<std::string_view, std::uint32_t>> binding_scopes;

  void lend(PythonVisitor& v) { swap_with(v); }
  void take_back(PythonVisitor& v) {
    swap_with(v);
    open_nodes.clear();
    owners.clear();
    pending_refs.clear();
    arguments.clear();
    binders.clear();
    bound.clear();
    undecided_refs.clear();
    function_names.clear();
    binding_scopes.clear();
  }

 private:
  void swap_with(PythonVisitor& v) {
    open_nodes.swap(v.open_nodes);
    owners.swap(v.owners);
    pending_refs.swap(v.pending_refs);
    arguments.swap(v.arguments);
    binders.swap(v.binders);
    bound.swap(v.bound);
    undecided_refs.swap(v.undecided_refs);
    function_names.swap(v.function_names);
    binding_scopes.swap(v.binding_scopes);
  }
};

}  // namespace

std::string python_module_path(std::string_view path, NeighbourProbes* probes) {
  if (plain_path(path)) return plain_module_path(path, probes);
  namespace fs = std::filesystem;
  const fs::path file{std::string(path)};
  std::vector<std::string> parts;
  std::optional<std::string> stem;
  if (file.has_filename()) stem = utf8_name(file.stem());
  parts.push_back(stem ? *stem : "module");
  fs::path dir = file.parent_path();
  while (!dir.empty()) {
    if (!probe_exists(probes, (dir / "__init__.py").string()) &&
        (dir.parent_path() == dir || dir.parent_path().empty() ||
         !probe_exists(probes, (dir.parent_path() / "__init__.py").string()))) {
      break;
    }
    // "." and ".." name no directory of their own (a walk started at "." yields "./m.py").
    if (!dir.has_filename() || dir.filename() == "." || dir.filename() == "..") break;
    const std::optional<std::string> name = utf8_name(dir.filename());
    if (!name) break;
    parts.push_back(*name);
    const fs::path parent = dir.parent_path();
    if (parent == dir) break;
    dir = parent;
  }
  std::string out;
  for (auto it = parts.rbegin(); it != parts.rend(); ++it) {
    if (it != parts.rbegin()) out += '.';
    out += *it;
  }
  return out;
}

void python_collect_all_names(PythonVisitor& v, TSNode node) {
  // An assignment whose bytes do not hold "__all__" cannot name it on its left: most are
  // turned away here, by a forward scan of the source, without looking up a side.
  if (!v.holds_all(node)) return;
  const TSNode left = v.g.field(node, PyField::Left);
  if (ts_node_is_null(left)) return;
  // Text without "__all__" in it cannot read "__all__" once trimmed and mended: the rest
  // of the assignments are turned away here without a copy.
  if (node_bytes(left, v.source).find("__all__") == std::string_view::npos) return;
  const TSNode right = v.g.field(node, PyField::Right);
  if (ts_node_is_null(right) || trim_white_space(node_text_lossy(left, v.source)) != "__all__") return;
  for_each_child(right, [&](TSNode item) {
    if (!v.g.is(item, PyKind::String) && !v.g.is(item, PyKind::ConcatenatedString)) return false;
    const std::string text = node_text_lossy(item, v.source);
    std::string_view name = trim_white_space(text);
    while (!name.empty() && (name.front() == '"' || name.front() == '\'')) name.remove_prefix(1);
    while (!name.empty() && (name.back() == '"' || name.back() == '\'')) name.remove_suffix(1);
    if (!name.empty()) v.all_names.push_back({std::string(name), "__all__", ""});
    return false;
  });
}

std::vector<Reexport> python_all_exports(std::vector<Reexport> names) {
  std::stable_sort(names.begin(), names.end(), [](const Reexport& a, const Reexport& b) { return a.name < b.name; });
  names.erase(std::unique(names.begin(), names.end(), [](const Reexport& a, const Reexport& b) { return a.name == b.name; }),
              names.end());
  return names;
}

const PythonGrammar& python_grammar() {
  static const PythonGrammar grammar(tree_sitter_python(), kPyKinds, kPyFields);
  return grammar;
}

std::vector<std::string> python_grammar_gaps(const TSLanguage* language) {
  return PythonGrammar(language, kPyKinds, kPyFields).gaps();
}

FileExtraction python_extract(const ExtractContext& ctx, FileId file, std::string_view path, const TSTree* tree,
                              std::string_view source) {
  FileExtraction out = new_file_extraction(std::string(path), "python", file);
  if (tree == nullptr) return out;  // the registry's contract: no tree, no facts
  const TSNode root = ts_tree_root_node(tree);
  if (ts_node_is_null(root)) invariant_failed("python_extract: parse tree without a root node");
  PythonVisitor v(python_grammar().checked(), ctx, source, out);
  // The walk's working lists keep their room from file to file on this thread: each is
  // empty whenever it is handed over, and a list lost to an exception is only room lost.
  thread_local WalkLists lists;
  lists.lend(v);
  // Every call site opens a "(" of its own: room for them all at once, not grown record by
  // record (the records move again when the value references join them).
  out.calls.reserve(count_byte(source, '('));
  v.module_path = python_module_path(path, ctx.probes);
  v.open_scope(TSNode{}, PythonScope::module(), v.module_path);
  walk_tree(root, v);
  v.place_value_references();
  python_filter_local_classes(v);
  python_scope_bindings(v);
  if (ctx.dead_code) {
    out.unreachable = unreachable_after_jump(tree, kPythonUnreachableConfig);
    out.dynamic_uses = find_dynamic_uses(tree, source, "python");
  }
  out.reexports = python_all_exports(std::move(v.all_names));
  lists.take_back(v);
  return out;
}

}  // namespace qov
