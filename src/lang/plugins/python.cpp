// The Python plugin: its identity in the registry and its extract operation.
#include "lang/plugins.hpp"

extern "C" const TSLanguage* tree_sitter_python(void);

namespace qov {
namespace {

constexpr std::string_view kExtensions[] = {".py", ".pyi", ".ipynb"};
constexpr std::string_view kShebangs[] = {"python3", "python", "python2"};

// Python facts come from the Python visitor; until it exists a Python file yields a
// record with its identity and no facts.
FileExtraction python_extract(const ExtractContext& /*ctx*/, FileId file, std::string_view path,
                              const TSTree* /*tree*/, std::string_view /*source*/) {
  return new_file_extraction(std::string(path), "python", file);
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

}  // namespace

const LanguagePlugin& python_plugin() {
  static const PythonPlugin plugin;
  return plugin;
}

}  // namespace qov
