// The F# plugin: its identity in the registry and its extract operation.
#include "lang/plugins.hpp"

extern "C" const TSLanguage* tree_sitter_fsharp(void);

namespace qov {
namespace {

constexpr std::string_view kExtensions[] = {".fs", ".fsi", ".fsx"};

// F# facts come from the F# visitor; until it exists a F# file yields a
// record with its identity and no facts.
FileExtraction fsharp_extract(const ExtractContext& /*ctx*/, FileId file, std::string_view path,
                              const TSTree* /*tree*/, std::string_view /*source*/) {
  return new_file_extraction(std::string(path), "fsharp", file);
}

class FsharpPlugin final : public LanguagePlugin {
 public:
  std::string_view debug_name() const override { return "FsharpPlugin"; }
  std::string_view id() const override { return "fsharp"; }
  std::span<const std::string_view> extensions() const override { return kExtensions; }
  const TSLanguage* language() const override { return tree_sitter_fsharp(); }
  FileExtraction extract(const ExtractContext& ctx, FileId file, std::string_view path, const TSTree* tree,
                         std::string_view source) const override {
    return fsharp_extract(ctx, file, path, tree, source);
  }
};

}  // namespace

const LanguagePlugin& fsharp_plugin() {
  static const FsharpPlugin plugin;
  return plugin;
}

}  // namespace qov
