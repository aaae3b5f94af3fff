// The C# plugin: its identity in the registry and its extract operation.
#include "lang/plugins.hpp"

extern "C" const TSLanguage* tree_sitter_c_sharp(void);

namespace qov {
namespace {

constexpr std::string_view kExtensions[] = {".cs", ".csx"};

// C# facts come from the C# visitor; until it exists a C# file yields a
// record with its identity and no facts.
FileExtraction csharp_extract(const ExtractContext& /*ctx*/, FileId file, std::string_view path,
                              const TSTree* /*tree*/, std::string_view /*source*/) {
  return new_file_extraction(std::string(path), "csharp", file);
}

class CSharpPlugin final : public LanguagePlugin {
 public:
  std::string_view debug_name() const override { return "CSharpPlugin"; }
  std::string_view id() const override { return "csharp"; }
  std::span<const std::string_view> extensions() const override { return kExtensions; }
  PluginCapabilities capabilities() const override {
    return {.has_visibility = true,
            .captures_attributes = true,
            .records_value_references = true,
            .records_base_types = true};
  }
  const TSLanguage* language() const override { return tree_sitter_c_sharp(); }
  FileExtraction extract(const ExtractContext& ctx, FileId file, std::string_view path, const TSTree* tree,
                         std::string_view source) const override {
    return csharp_extract(ctx, file, path, tree, source);
  }
};

}  // namespace

const LanguagePlugin& csharp_plugin() {
  static const CSharpPlugin plugin;
  return plugin;
}

}  // namespace qov
