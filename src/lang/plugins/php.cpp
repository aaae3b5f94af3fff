// The PHP plugin: its identity in the registry and its extract operation.
#include "lang/plugins.hpp"

extern "C" const TSLanguage* tree_sitter_php(void);

namespace qov {
namespace {

constexpr std::string_view kExtensions[] = {".php", ".phtml"};
constexpr std::string_view kShebangs[] = {"php"};

// PHP facts come from the PHP visitor; until it exists a PHP file yields a
// record with its identity and no facts.
FileExtraction php_extract(const ExtractContext& /*ctx*/, FileId file, std::string_view path,
                           const TSTree* /*tree*/, std::string_view /*source*/) {
  return new_file_extraction(std::string(path), "php", file);
}

class PhpPlugin final : public LanguagePlugin {
 public:
  std::string_view debug_name() const override { return "PhpPlugin"; }
  std::string_view id() const override { return "php"; }
  std::span<const std::string_view> extensions() const override { return kExtensions; }
  std::span<const std::string_view> shebangs() const override { return kShebangs; }
  PluginCapabilities capabilities() const override {
    return {.captures_attributes = true, .records_value_references = true, .records_base_types = true};
  }
  const TSLanguage* language() const override { return tree_sitter_php(); }
  FileExtraction extract(const ExtractContext& ctx, FileId file, std::string_view path, const TSTree* tree,
                         std::string_view source) const override {
    return php_extract(ctx, file, path, tree, source);
  }
};

}  // namespace

const LanguagePlugin& php_plugin() {
  static const PhpPlugin plugin;
  return plugin;
}

}  // namespace qov
