// The Rust plugin: its identity in the registry and its extract operation.
#include "lang/plugins.hpp"

extern "C" const TSLanguage* tree_sitter_rust(void);

namespace qov {
namespace {

constexpr std::string_view kExtensions[] = {".rs"};

// Rust facts come from the Rust visitor; until it exists a Rust file yields a
// record with its identity and no facts.
FileExtraction rust_extract(const ExtractContext& /*ctx*/, FileId file, std::string_view path,
                            const TSTree* /*tree*/, std::string_view /*source*/) {
  return new_file_extraction(std::string(path), "rust", file);
}

class RustPlugin final : public LanguagePlugin {
 public:
  std::string_view debug_name() const override { return "RustPlugin"; }
  std::string_view id() const override { return "rust"; }
  std::span<const std::string_view> extensions() const override { return kExtensions; }
  PluginCapabilities capabilities() const override {
    return {.has_visibility = true,
            .captures_attributes = true,
            .records_reexports = true,
            .records_module_paths = true,
            .records_value_references = true,
            .runs_unreachable_pass = true,
            .records_base_types = true};
  }
  const TSLanguage* language() const override { return tree_sitter_rust(); }
  FileExtraction extract(const ExtractContext& ctx, FileId file, std::string_view path, const TSTree* tree,
                         std::string_view source) const override {
    return rust_extract(ctx, file, path, tree, source);
  }
};

}  // namespace

const LanguagePlugin& rust_plugin() {
  static const RustPlugin plugin;
  return plugin;
}

}  // namespace qov
