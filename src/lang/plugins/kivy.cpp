// The Kivy plugin: its identity in the registry and its extract operation.
#include "lang/plugins.hpp"

extern "C" const TSLanguage* tree_sitter_kivy(void);

namespace qov {
namespace {

constexpr std::string_view kExtensions[] = {".kv"};

// Kivy facts come from the Kivy visitor; until it exists a Kivy file yields a
// record with its identity and no facts.
FileExtraction kivy_extract(const ExtractContext& /*ctx*/, FileId file, std::string_view path,
                            const TSTree* /*tree*/, std::string_view /*source*/) {
  return new_file_extraction(std::string(path), "kivy", file);
}

class KivyPlugin final : public LanguagePlugin {
 public:
  std::string_view debug_name() const override { return "KivyPlugin"; }
  std::string_view id() const override { return "kivy"; }
  std::span<const std::string_view> extensions() const override { return kExtensions; }
  std::optional<std::size_t> max_line_len() const override { return 32768; }
  const TSLanguage* language() const override { return tree_sitter_kivy(); }
  FileExtraction extract(const ExtractContext& ctx, FileId file, std::string_view path, const TSTree* tree,
                         std::string_view source) const override {
    return kivy_extract(ctx, file, path, tree, source);
  }
};

}  // namespace

const LanguagePlugin& kivy_plugin() {
  static const KivyPlugin plugin;
  return plugin;
}

}  // namespace qov
