// The Kotlin plugin: its identity in the registry and its extract operation.
#include "lang/plugins.hpp"

extern "C" const TSLanguage* tree_sitter_kotlin(void);

namespace qov {
namespace {

constexpr std::string_view kExtensions[] = {".kt", ".kts"};

// Kotlin facts come from the Kotlin visitor; until it exists a Kotlin file yields a
// record with its identity and no facts.
FileExtraction kotlin_extract(const ExtractContext& /*ctx*/, FileId file, std::string_view path,
                              const TSTree* /*tree*/, std::string_view /*source*/) {
  return new_file_extraction(std::string(path), "kotlin", file);
}

class KotlinPlugin final : public LanguagePlugin {
 public:
  std::string_view debug_name() const override { return "KotlinPlugin"; }
  std::string_view id() const override { return "kotlin"; }
  std::span<const std::string_view> extensions() const override { return kExtensions; }
  PluginCapabilities capabilities() const override {
    return {.has_visibility = true, .captures_attributes = true};
  }
  const TSLanguage* language() const override { return tree_sitter_kotlin(); }
  FileExtraction extract(const ExtractContext& ctx, FileId file, std::string_view path, const TSTree* tree,
                         std::string_view source) const override {
    return kotlin_extract(ctx, file, path, tree, source);
  }
};

}  // namespace

const LanguagePlugin& kotlin_plugin() {
  static const KotlinPlugin plugin;
  return plugin;
}

}  // namespace qov
