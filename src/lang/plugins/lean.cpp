// The Lean plugin: its identity in the registry and its extract operation.
#include "lang/plugins.hpp"

extern "C" const TSLanguage* tree_sitter_lean(void);

namespace qov {
namespace {

constexpr std::string_view kExtensions[] = {".lean"};

// Lean facts come from the Lean visitor; until it exists a Lean file yields a
// record with its identity and no facts.
FileExtraction lean_extract(const ExtractContext& /*ctx*/, FileId file, std::string_view path,
                            const TSTree* /*tree*/, std::string_view /*source*/) {
  return new_file_extraction(std::string(path), "lean", file);
}

class LeanPlugin final : public LanguagePlugin {
 public:
  std::string_view debug_name() const override { return "LeanPlugin"; }
  std::string_view id() const override { return "lean"; }
  std::span<const std::string_view> extensions() const override { return kExtensions; }
  const TSLanguage* language() const override { return tree_sitter_lean(); }
  FileExtraction extract(const ExtractContext& ctx, FileId file, std::string_view path, const TSTree* tree,
                         std::string_view source) const override {
    return lean_extract(ctx, file, path, tree, source);
  }
};

}  // namespace

const LanguagePlugin& lean_plugin() {
  static const LeanPlugin plugin;
  return plugin;
}

}  // namespace qov
