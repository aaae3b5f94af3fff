// The Swift plugin: its identity in the registry and its extract operation.
#include "lang/plugins.hpp"

extern "C" const TSLanguage* tree_sitter_swift(void);

namespace qov {
namespace {

constexpr std::string_view kExtensions[] = {".swift"};

// Swift facts come from the Swift visitor; until it exists a Swift file yields a
// record with its identity and no facts.
FileExtraction swift_extract(const ExtractContext& /*ctx*/, FileId file, std::string_view path,
                             const TSTree* /*tree*/, std::string_view /*source*/) {
  return new_file_extraction(std::string(path), "swift", file);
}

class SwiftPlugin final : public LanguagePlugin {
 public:
  std::string_view debug_name() const override { return "SwiftPlugin"; }
  std::string_view id() const override { return "swift"; }
  std::span<const std::string_view> extensions() const override { return kExtensions; }
  const TSLanguage* language() const override { return tree_sitter_swift(); }
  FileExtraction extract(const ExtractContext& ctx, FileId file, std::string_view path, const TSTree* tree,
                         std::string_view source) const override {
    return swift_extract(ctx, file, path, tree, source);
  }
};

}  // namespace

const LanguagePlugin& swift_plugin() {
  static const SwiftPlugin plugin;
  return plugin;
}

}  // namespace qov
