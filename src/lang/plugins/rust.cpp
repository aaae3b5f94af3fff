// The Rust plugin's extract operation: the crate name from the nearest Cargo.toml and the
// file's module path below it seed the scope chain; the walk (rust_visit.cpp,
// rust_facts.cpp) fills the record; then the field types of each method's owner become
// "self." bindings, `pub use` imports become re-exports and, in dead-code runs, the
// unreachable-code pass runs. Also the grammar table.
#include <filesystem>

#include "core/error.hpp"
#include "core/file_read.hpp"
#include "core/neighbour_probes.hpp"
#include "core/paths.hpp"
#include "core/unicode.hpp"
#include "lang/plugins/extractors.hpp"
#include "lang/plugins/node_text.hpp"
#include "lang/plugins/rust_visitor.hpp"
#include "lang/plugins/unreachable.hpp"

extern "C" const TSLanguage* tree_sitter_rust(void);

namespace qov {
namespace {

constexpr GrammarName<RsKind> kRsKinds[] = {
    {RsKind::ModItem, "mod_item"},
    {RsKind::ImplItem, "impl_item"},
    {RsKind::TraitItem, "trait_item"},
    {RsKind::FunctionItem, "function_item"},
    {RsKind::FunctionSignatureItem, "function_signature_item"},
    {RsKind::LetDeclaration, "let_declaration"},
    {RsKind::ClosureExpression, "closure_expression"},
    {RsKind::AsyncBlock, "async_block"},
    {RsKind::MacroDefinition, "macro_definition"},
    {RsKind::StructItem, "struct_item"},
    {RsKind::CallExpression, "call_expression"},
    {RsKind::MacroInvocation, "macro_invocation"},
    {RsKind::UseDeclaration, "use_declaration"},
    {RsKind::VisibilityModifier, "visibility_modifier"},
    {RsKind::FunctionModifiers, "function_modifiers"},
    {RsKind::Async, "async"},
    {RsKind::AttributeItem, "attribute_item"},
    {RsKind::InnerAttributeItem, "inner_attribute_item"},
    {RsKind::LineComment, "line_comment"},
    {RsKind::BlockComment, "block_comment"},
    {RsKind::Arguments, "arguments"},
    {RsKind::Identifier, "identifier"},
    {RsKind::ScopedIdentifier, "scoped_identifier"},
    {RsKind::FieldExpression, "field_expression"},
    {RsKind::ReferenceExpression, "reference_expression"},
    {RsKind::TryExpression, "try_expression"},
    {RsKind::AwaitExpression, "await_expression"},
    {RsKind::TokenTree, "token_tree"},
    {RsKind::FieldDeclarationList, "field_declaration_list"},
    {RsKind::FieldDeclaration, "field_declaration"},
    {RsKind::SelfKeyword, "self"},
    {RsKind::Crate, "crate"},
    {RsKind::Super, "super"},
    {RsKind::Dot, "."},
    {RsKind::DoubleColon, "::"},
    {RsKind::ForExpression, "for_expression"},
    {RsKind::LetCondition, "let_condition"},
};
static_assert(names_in_order<RsKind>(kRsKinds, 1));

constexpr GrammarName<RsField> kRsFields[] = {
    {RsField::Name, "name"},         {RsField::Type, "type"},         {RsField::Trait, "trait"},
    {RsField::Pattern, "pattern"},   {RsField::Value, "value"},       {RsField::Function, "function"},
    {RsField::Arguments, "arguments"}, {RsField::Field, "field"},     {RsField::Body, "body"},
};
static_assert(names_in_order<RsField>(kRsFields, 0));

namespace fs = std::filesystem;

struct CrateRoot {
  std::string name = "crate";
  std::vector<std::string> modules;
};

struct Manifest {
  std::optional<std::string> name;
  std::vector<std::string> lib_root;
};

// The package name of the manifest at `path` (none when it cannot be read as UTF-8 text or
// names no package) and the library root it names, if any.
Manifest read_manifest(const std::string& path) {
  std::string text;
  if (read_whole_file(path, kMaxUserFileBytes, text) || !is_valid_utf8(text)) return {};
  return {cargo_package_name(text), cargo_lib_root(text)};
}

// The path's components after those of `dir`; none when `dir` is not a prefix of it.
// Components that are not valid UTF-8 are left out.
std::optional<std::vector<std::string>> components_below(std::string_view dir, std::string_view file) {
  const std::vector<PathComponent> prefix = path_components(dir);
  const std::vector<PathComponent> parts = path_components(file);
  if (prefix.size() > parts.size()) return std::nullopt;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (prefix[i].kind != parts[i].kind || prefix[i].text != parts[i].text) return std::nullopt;
  }
  std::vector<std::string> out;
  for (std::size_t i = prefix.size(); i < parts.size(); ++i) {
    if (is_valid_utf8(parts[i].text)) out.emplace_back(parts[i].text);
  }
  return out;
}

// The crate of a file: the nearest directory above it with an entry "Cargo.toml" decides
// (whatever that entry is); its [package] name, '-' as '_', names the crate, and the file's
// place below that directory (or below the directory of the library root its [lib] section
// names) its modules. Without a usable name: "crate" and no modules.
CrateRoot find_crate(std::string_view path, NeighbourProbes* probes) {
  CrateRoot root;
  const fs::path file{std::string(path)};
  fs::path dir = file.parent_path();
  for (;;) {
    const fs::path manifest = dir / "Cargo.toml";
    if (probe_exists(probes, manifest.string())) {
      Manifest read = read_manifest(manifest.string());
      std::optional<std::string>& name = read.name;
      if (!name) return root;
      for (char& ch : *name) {
        if (ch == '-') ch = '_';
      }
      root.name = std::move(*name);
      if (const auto below = components_below(dir.string(), path)) root.modules = rust_module_path(*below, read.lib_root);
      return root;
    }
    if (dir.empty()) return root;
    fs::path parent = dir.parent_path();
    if (parent == dir) return root;
    dir = std::move(parent);
  }
}

// The owner type of a method's qualified name: the second-to-last piece between top-level
// "::" (a "<T as Tr>" piece gives T; generic arguments are dropped).
std::optional<std::string_view> method_owner(std::string_view qualified) {
  std::vector<std::string_view> pieces;
  int depth = 0;
  std::size_t start = 0;
  for (std::size_t i = 0; i < qualified.size(); ++i) {
    const char ch = qualified[i];
    if (ch == '<') ++depth;
    if (ch == '>') --depth;
    if (depth == 0 && ch == ':' && i + 1 < qualified.size() && qualified[i + 1] == ':') {
      pieces.push_back(qualified.substr(start, i - start));
      start = i + 2;
      ++i;
    }
  }
  pieces.push_back(qualified.substr(start));
  if (pieces.size() < 2) return std::nullopt;
  std::string_view owner = pieces[pieces.size() - 2];
  if (owner.starts_with('<')) {
    owner.remove_prefix(1);
    owner = owner.substr(0, owner.find(" as "));
    while (owner.ends_with('>')) owner.remove_suffix(1);
  }
  // Generic arguments go in both forms, so `<S<'a> as Tr>` finds the fields of S as `S<'a>` does.
  return owner.substr(0, owner.find('<'));
}

// "self.<field>" bindings of every inherent or trait-impl method whose owner is a struct of
// this file, at the method's start byte.
void bind_self_fields(FileExtraction& out, const RustStructFields& fields) {
  if (fields.empty()) return;
  std::vector<TypeBinding> bindings;
  for (const ExtractedCallable& c : out.callables) {
    if (c.kind != ExtractedCallableKind::InherentMethod && c.kind != ExtractedCallableKind::TraitMethod) continue;
    const std::optional<std::string_view> owner = method_owner(c.qualified_name);
    if (!owner) continue;
    const auto it = fields.find(std::string(*owner));
    if (it == fields.end()) continue;
    for (const auto& [field, type] : it->second) bindings.push_back({"self." + field, type, c.start_byte});
  }
  out.type_bindings.insert(out.type_bindings.end(), bindings.begin(), bindings.end());
}

}  // namespace

std::string_view RustVisitContext::text(TSNode node) const {
  return node_text_or_empty(node, source);
}

const RustGrammar& rust_grammar() {
  static const RustGrammar grammar(tree_sitter_rust(), kRsKinds, kRsFields);
  return grammar;
}

std::vector<std::string> rust_grammar_gaps(const TSLanguage* language) {
  return RustGrammar(language, kRsKinds, kRsFields).gaps();
}

FileExtraction rust_extract(const ExtractContext& ctx, FileId file, std::string_view path, const TSTree* tree,
                            std::string_view source) {
  FileExtraction out = new_file_extraction(std::string(path), "rust", file);
  if (tree == nullptr) return out;  // the registry's contract: no tree, no facts
  const TSNode root = ts_tree_root_node(tree);
  if (ts_node_is_null(root)) invariant_failed("rust_extract: parse tree without a root node");
  CrateRoot crate = find_crate(path, ctx.probes);
  // The cross-file pass learns the file's crate from this first import.
  out.imports.push_back({"crate-root", crate.name, "", 1, 0});
  RustVisitContext v(rust_grammar().checked(), source, out);
  v.open_unbound({RustScopeKind::Crate, std::move(crate.name), {}});
  for (std::string& module : crate.modules) v.open_unbound({RustScopeKind::Module, std::move(module), {}});
  rust_visit(v, root);
  bind_self_fields(out, v.struct_fields);
  // The structs' declared field types, for field chains read in any file (`self.a.b`, `x.a`).
  for (const auto& [name, fields] : v.struct_fields) {
    for (const auto& [field, type] : fields) out.field_types.push_back({name, field, type});
  }
  if (ctx.dead_code) out.unreachable = unreachable_after_jump(tree, kRustUnreachableConfig);
  std::size_t next = 0;
  while (std::optional<Reexport> r = next_pub_use_reexport(out.imports, next)) out.reexports.push_back(std::move(*r));
  return out;
}

}  // namespace qov
