// The Zig plugin: its identity in the registry and its extract operation.
#include "lang/plugins.hpp"

extern "C" const TSLanguage* tree_sitter_zig(void);

namespace qov {
namespace {

constexpr std::string_view kExtensions[] = {".zig"};

// Zig facts come from the Zig visitor; until it exists a Zig file yields a
// record with its identity and no facts.
FileExtraction zig_extract(const ExtractContext& /*ctx*/, FileId file, std::string_view path,
                           const TSTree* /*tree*/, std::string_view /*source*/) {
  return new_file_extraction(std::string(path), "zig", file);
}

class ZigPlugin final : public LanguagePlugin {
 public:
  std::string_view debug_name() const override { return "ZigPlugin"; }
  std::string_view id() const override { return "zig"; }
  std::span<const std::string_view> extensions() const override { return kExtensions; }
  const TSLanguage* language() const override { return tree_sitter_zig(); }
  FileExtraction extract(const ExtractContext& ctx, FileId file, std::string_view path, const TSTree* tree,
                         std::string_view source) const override {
    return zig_extract(ctx, file, path, tree, source);
  }
};

}  // namespace

const LanguagePlugin& zig_plugin() {
  static const ZigPlugin plugin;
  return plugin;
}

}  // namespace qov
