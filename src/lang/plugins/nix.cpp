// The Nix plugin: its identity in the registry and its extract operation.
#include "lang/plugins.hpp"

extern "C" const TSLanguage* tree_sitter_nix(void);

namespace qov {
namespace {

constexpr std::string_view kExtensions[] = {".nix"};

// Nix facts come from the Nix visitor; until it exists a Nix file yields a
// record with its identity and no facts.
FileExtraction nix_extract(const ExtractContext& /*ctx*/, FileId file, std::string_view path,
                           const TSTree* /*tree*/, std::string_view /*source*/) {
  return new_file_extraction(std::string(path), "nix", file);
}

class NixPlugin final : public LanguagePlugin {
 public:
  std::string_view debug_name() const override { return "NixPlugin"; }
  std::string_view id() const override { return "nix"; }
  std::span<const std::string_view> extensions() const override { return kExtensions; }
  const TSLanguage* language() const override { return tree_sitter_nix(); }
  FileExtraction extract(const ExtractContext& ctx, FileId file, std::string_view path, const TSTree* tree,
                         std::string_view source) const override {
    return nix_extract(ctx, file, path, tree, source);
  }
};

}  // namespace

const LanguagePlugin& nix_plugin() {
  static const NixPlugin plugin;
  return plugin;
}

}  // namespace qov
