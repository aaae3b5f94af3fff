// The Dart plugin: its identity in the registry and its extract operation.
#include "lang/plugins.hpp"

extern "C" const TSLanguage* tree_sitter_dart(void);

namespace qov {
namespace {

constexpr std::string_view kExtensions[] = {".dart"};

// Dart facts come from the Dart visitor; until it exists a Dart file yields a
// record with its identity and no facts.
FileExtraction dart_extract(const ExtractContext& /*ctx*/, FileId file, std::string_view path,
                            const TSTree* /*tree*/, std::string_view /*source*/) {
  return new_file_extraction(std::string(path), "dart", file);
}

class DartPlugin final : public LanguagePlugin {
 public:
  std::string_view debug_name() const override { return "DartPlugin"; }
  std::string_view id() const override { return "dart"; }
  std::span<const std::string_view> extensions() const override { return kExtensions; }
  const TSLanguage* language() const override { return tree_sitter_dart(); }
  FileExtraction extract(const ExtractContext& ctx, FileId file, std::string_view path, const TSTree* tree,
                         std::string_view source) const override {
    return dart_extract(ctx, file, path, tree, source);
  }
};

}  // namespace

const LanguagePlugin& dart_plugin() {
  static const DartPlugin plugin;
  return plugin;
}

}  // namespace qov
