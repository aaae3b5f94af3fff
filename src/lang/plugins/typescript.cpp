// The TypeScript plugin: its identity in the registry and its extract operation.
#include "lang/plugins.hpp"

extern "C" const TSLanguage* tree_sitter_tsx(void);

namespace qov {
namespace {

constexpr std::string_view kExtensions[] = {".ts", ".tsx", ".mts", ".cts"};
constexpr std::string_view kShebangs[] = {"ts-node", "tsx", "deno", "bun"};

// TypeScript facts come from the TypeScript visitor; until it exists a TypeScript file yields a
// record with its identity and no facts.
FileExtraction typescript_extract(const ExtractContext& /*ctx*/, FileId file, std::string_view path,
                                  const TSTree* /*tree*/, std::string_view /*source*/) {
  return new_file_extraction(std::string(path), "typescript", file);
}

class TypeScriptPlugin final : public LanguagePlugin {
 public:
  std::string_view debug_name() const override { return "TypeScriptPlugin"; }
  std::string_view id() const override { return "typescript"; }
  std::span<const std::string_view> extensions() const override { return kExtensions; }
  std::span<const std::string_view> shebangs() const override { return kShebangs; }
  PluginCapabilities capabilities() const override {
    return {.captures_attributes = true,
            .records_value_references = true,
            .records_type_hints = true,
            .runs_unreachable_pass = true,
            .records_base_types = true};
  }
  const TSLanguage* language() const override { return tree_sitter_tsx(); }
  FileExtraction extract(const ExtractContext& ctx, FileId file, std::string_view path, const TSTree* tree,
                         std::string_view source) const override {
    return typescript_extract(ctx, file, path, tree, source);
  }
};

}  // namespace

const LanguagePlugin& typescript_plugin() {
  static const TypeScriptPlugin plugin;
  return plugin;
}

}  // namespace qov
