// The Smithy plugin: its identity in the registry and its extract operation.
#include "lang/plugins.hpp"

extern "C" const TSLanguage* tree_sitter_smithy(void);

namespace qov {
namespace {

constexpr std::string_view kExtensions[] = {".smithy"};

// Smithy facts come from the Smithy visitor; until it exists a Smithy file yields a
// record with its identity and no facts.
FileExtraction smithy_extract(const ExtractContext& /*ctx*/, FileId file, std::string_view path,
                              const TSTree* /*tree*/, std::string_view /*source*/) {
  return new_file_extraction(std::string(path), "smithy", file);
}

class SmithyPlugin final : public LanguagePlugin {
 public:
  std::string_view debug_name() const override { return "SmithyPlugin"; }
  std::string_view id() const override { return "smithy"; }
  std::span<const std::string_view> extensions() const override { return kExtensions; }
  const TSLanguage* language() const override { return tree_sitter_smithy(); }
  FileExtraction extract(const ExtractContext& ctx, FileId file, std::string_view path, const TSTree* tree,
                         std::string_view source) const override {
    return smithy_extract(ctx, file, path, tree, source);
  }
};

}  // namespace

const LanguagePlugin& smithy_plugin() {
  static const SmithyPlugin plugin;
  return plugin;
}

}  // namespace qov
