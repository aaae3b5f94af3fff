// The Java plugin: its identity in the registry and its extract operation.
#include "lang/plugins.hpp"

extern "C" const TSLanguage* tree_sitter_java(void);

namespace qov {
namespace {

constexpr std::string_view kExtensions[] = {".java"};

// Java facts come from the Java visitor; until it exists a Java file yields a
// record with its identity and no facts.
FileExtraction java_extract(const ExtractContext& /*ctx*/, FileId file, std::string_view path,
                            const TSTree* /*tree*/, std::string_view /*source*/) {
  return new_file_extraction(std::string(path), "java", file);
}

class JavaPlugin final : public LanguagePlugin {
 public:
  std::string_view debug_name() const override { return "JavaPlugin"; }
  std::string_view id() const override { return "java"; }
  std::span<const std::string_view> extensions() const override { return kExtensions; }
  PluginCapabilities capabilities() const override {
    return {.has_visibility = true,
            .captures_attributes = true,
            .records_value_references = true,
            .runs_unreachable_pass = true,
            .records_base_types = true};
  }
  const TSLanguage* language() const override { return tree_sitter_java(); }
  FileExtraction extract(const ExtractContext& ctx, FileId file, std::string_view path, const TSTree* tree,
                         std::string_view source) const override {
    return java_extract(ctx, file, path, tree, source);
  }
};

}  // namespace

const LanguagePlugin& java_plugin() {
  static const JavaPlugin plugin;
  return plugin;
}

}  // namespace qov
