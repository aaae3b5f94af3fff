// The JavaScript plugin: its identity in the registry and its extract operation.
#include "lang/plugins.hpp"

extern "C" const TSLanguage* tree_sitter_javascript(void);

namespace qov {
namespace {

constexpr std::string_view kExtensions[] = {".js", ".mjs", ".cjs", ".jsx"};
constexpr std::string_view kShebangs[] = {"node"};

// JavaScript facts come from the JavaScript visitor; until it exists a JavaScript file yields a
// record with its identity and no facts.
FileExtraction javascript_extract(const ExtractContext& /*ctx*/, FileId file, std::string_view path,
                                  const TSTree* /*tree*/, std::string_view /*source*/) {
  return new_file_extraction(std::string(path), "javascript", file);
}

class JavaScriptPlugin final : public LanguagePlugin {
 public:
  std::string_view debug_name() const override { return "JavaScriptPlugin"; }
  std::string_view id() const override { return "javascript"; }
  std::span<const std::string_view> extensions() const override { return kExtensions; }
  std::span<const std::string_view> shebangs() const override { return kShebangs; }
  PluginCapabilities capabilities() const override {
    return {.captures_attributes = true,
            .records_value_references = true,
            .runs_unreachable_pass = true,
            .records_base_types = true};
  }
  const TSLanguage* language() const override { return tree_sitter_javascript(); }
  FileExtraction extract(const ExtractContext& ctx, FileId file, std::string_view path, const TSTree* tree,
                         std::string_view source) const override {
    return javascript_extract(ctx, file, path, tree, source);
  }
};

}  // namespace

const LanguagePlugin& javascript_plugin() {
  static const JavaScriptPlugin plugin;
  return plugin;
}

}  // namespace qov
