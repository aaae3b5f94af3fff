// The Haskell plugin: its identity in the registry and its extract operation.
#include "lang/plugins.hpp"

extern "C" const TSLanguage* tree_sitter_haskell(void);

namespace qov {
namespace {

constexpr std::string_view kExtensions[] = {".hs", ".lhs"};
constexpr std::string_view kShebangs[] = {"runhaskell", "runghc"};

// Haskell facts come from the Haskell visitor; until it exists a Haskell file yields a
// record with its identity and no facts.
FileExtraction haskell_extract(const ExtractContext& /*ctx*/, FileId file, std::string_view path,
                               const TSTree* /*tree*/, std::string_view /*source*/) {
  return new_file_extraction(std::string(path), "haskell", file);
}

class HaskellPlugin final : public LanguagePlugin {
 public:
  std::string_view debug_name() const override { return "HaskellPlugin"; }
  std::string_view id() const override { return "haskell"; }
  std::span<const std::string_view> extensions() const override { return kExtensions; }
  std::span<const std::string_view> shebangs() const override { return kShebangs; }
  const TSLanguage* language() const override { return tree_sitter_haskell(); }
  FileExtraction extract(const ExtractContext& ctx, FileId file, std::string_view path, const TSTree* tree,
                         std::string_view source) const override {
    return haskell_extract(ctx, file, path, tree, source);
  }
};

}  // namespace

const LanguagePlugin& haskell_plugin() {
  static const HaskellPlugin plugin;
  return plugin;
}

}  // namespace qov
