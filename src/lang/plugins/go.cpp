// The Go plugin: its identity in the registry and its extract operation.
#include "lang/plugins.hpp"

extern "C" const TSLanguage* tree_sitter_go(void);

namespace qov {
namespace {

constexpr std::string_view kExtensions[] = {".go"};

// Go facts come from the Go visitor; until it exists a Go file yields a
// record with its identity and no facts.
FileExtraction go_extract(const ExtractContext& /*ctx*/, FileId file, std::string_view path,
                          const TSTree* /*tree*/, std::string_view /*source*/) {
  return new_file_extraction(std::string(path), "go", file);
}

class GoPlugin final : public LanguagePlugin {
 public:
  std::string_view debug_name() const override { return "GoPlugin"; }
  std::string_view id() const override { return "go"; }
  std::span<const std::string_view> extensions() const override { return kExtensions; }
  PluginCapabilities capabilities() const override {
    return {.has_visibility = true,
            .records_module_paths = true,
            .records_value_references = true,
            .runs_unreachable_pass = true};
  }
  const TSLanguage* language() const override { return tree_sitter_go(); }
  FileExtraction extract(const ExtractContext& ctx, FileId file, std::string_view path, const TSTree* tree,
                         std::string_view source) const override {
    return go_extract(ctx, file, path, tree, source);
  }
};

}  // namespace

const LanguagePlugin& go_plugin() {
  static const GoPlugin plugin;
  return plugin;
}

}  // namespace qov
