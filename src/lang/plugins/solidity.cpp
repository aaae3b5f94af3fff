// The Solidity plugin: its identity in the registry and its extract operation.
#include "lang/plugins.hpp"

extern "C" const TSLanguage* tree_sitter_solidity(void);

namespace qov {
namespace {

constexpr std::string_view kExtensions[] = {".sol"};

// Solidity facts come from the Solidity visitor; until it exists a Solidity file yields a
// record with its identity and no facts.
FileExtraction solidity_extract(const ExtractContext& /*ctx*/, FileId file, std::string_view path,
                                const TSTree* /*tree*/, std::string_view /*source*/) {
  return new_file_extraction(std::string(path), "solidity", file);
}

class SolidityPlugin final : public LanguagePlugin {
 public:
  std::string_view debug_name() const override { return "SolidityPlugin"; }
  std::string_view id() const override { return "solidity"; }
  std::span<const std::string_view> extensions() const override { return kExtensions; }
  PluginCapabilities capabilities() const override {
    return {.has_visibility = true};
  }
  const TSLanguage* language() const override { return tree_sitter_solidity(); }
  FileExtraction extract(const ExtractContext& ctx, FileId file, std::string_view path, const TSTree* tree,
                         std::string_view source) const override {
    return solidity_extract(ctx, file, path, tree, source);
  }
};

}  // namespace

const LanguagePlugin& solidity_plugin() {
  static const SolidityPlugin plugin;
  return plugin;
}

}  // namespace qov
