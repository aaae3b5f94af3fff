// The Python plugin: its identity in the registry and its extract operation, which names
// the module, walks the tree (python_visit.cpp, python_types.cpp) and runs the file-level
// passes: the local-class filter, the dead-code passes and the "__all__" export scan.
#include <algorithm>
#include <array>
#include <filesystem>
#include <system_error>

#include "core/error.hpp"
#include "core/unicode.hpp"
#include "lang/plugins.hpp"
#include "lang/plugins/dynuse.hpp"
#include "lang/plugins/node_text.hpp"
#include "lang/plugins/python_visitor.hpp"
#include "lang/plugins/unreachable.hpp"

extern "C" const TSLanguage* tree_sitter_python(void);

namespace qov {
namespace {

constexpr std::string_view kExtensions[] = {".py", ".pyi", ".ipynb"};
constexpr std::string_view kShebangs[] = {"python3", "python", "python2"};

FileExtraction python_extract(const ExtractContext& ctx, FileId file, std::string_view path, const TSTree* tree,
                              std::string_view source) {
  FileExtraction out = new_file_extraction(std::string(path), "python", file);
  if (tree == nullptr) return out;  // the registry's contract: no tree, no facts
  const TSNode root = ts_tree_root_node(tree);
  if (ts_node_is_null(root)) invariant_failed("python_extract: parse tree without a root node");
  PythonVisitor v;
  v.scope.push_back(python_module_path(path));
  v.scope_kinds.push_back(0);
  v.context = ctx;
  v.source = source;
  v.out = &out;
  v.tree = tree;
  python_visit(v, root);
  python_filter_local_classes(v);
  if (ctx.dead_code) {
    out.unreachable = unreachable_after_jump(tree, kPythonUnreachableConfig);
    out.dynamic_uses = find_dynamic_uses(tree, source, "python");
  }
  out.reexports = python_all_exports(std::move(v.all_names));
  return out;
}

class PythonPlugin final : public LanguagePlugin {
 public:
  std::string_view debug_name() const override { return "PythonPlugin"; }
  std::string_view id() const override { return "python"; }
  std::span<const std::string_view> extensions() const override { return kExtensions; }
  std::span<const std::string_view> shebangs() const override { return kShebangs; }
  PluginCapabilities capabilities() const override {
    return {.has_visibility = true,
            .captures_attributes = true,
            .records_reexports = true,
            .records_module_paths = true,
            .records_value_references = true,
            .records_type_hints = true,
            .runs_unreachable_pass = true,
            .records_base_types = true};
  }
  const TSLanguage* language() const override { return tree_sitter_python(); }
  FileExtraction extract(const ExtractContext& ctx, FileId file, std::string_view path, const TSTree* tree,
                         std::string_view source) const override {
    return python_extract(ctx, file, path, tree, source);
  }
};

// A path component as text, none when it is not valid UTF-8.
std::optional<std::string> utf8_name(const std::filesystem::path& p) {
  std::string s = p.string();
  if (!is_valid_utf8(s)) return std::nullopt;
  return s;
}

}  // namespace

TSNode python_field(TSNode node, PyField field) {
  static const std::array<TSFieldId, 9> ids = [] {
    constexpr std::string_view kNames[] = {"name",      "body",   "left",     "right", "type",
                                           "function",  "attribute", "object", "arguments"};
    std::array<TSFieldId, 9> out{};
    const TSLanguage* language = tree_sitter_python();
    for (std::size_t i = 0; i < out.size(); ++i) {
      out[i] = ts_language_field_id_for_name(language, kNames[i].data(), static_cast<std::uint32_t>(kNames[i].size()));
      if (out[i] == 0) invariant_failed("the Python grammar lacks a field the plugin reads");
    }
    return out;
  }();
  return ts_node_child_by_field_id(node, ids[static_cast<std::size_t>(field)]);
}

std::string python_module_path(std::string_view path) {
  namespace fs = std::filesystem;
  const fs::path file{std::string(path)};
  std::vector<std::string> parts;
  std::optional<std::string> stem;
  if (file.has_filename()) stem = utf8_name(file.stem());
  parts.push_back(stem ? *stem : "module");
  fs::path dir = file.parent_path();
  while (!dir.empty()) {
    std::error_code ec;
    if (!fs::exists(dir / "__init__.py", ec) || ec) break;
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
  const TSNode left = python_field(node, PyField::Left);
  const TSNode right = python_field(node, PyField::Right);
  if (ts_node_is_null(left) || ts_node_is_null(right) ||
      trim_white_space(node_text_lossy(left, v.source)) != "__all__") {
    return;
  }
  for_each_child(right, [&](TSNode item) {
    if (std::string_view(ts_node_type(item)).find("string") == std::string_view::npos) return false;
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

const LanguagePlugin& python_plugin() {
  static const PythonPlugin plugin;
  return plugin;
}

}  // namespace qov
