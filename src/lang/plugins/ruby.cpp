// The Ruby plugin: its identity in the registry and its extract operation.
#include "lang/plugins.hpp"

extern "C" const TSLanguage* tree_sitter_ruby(void);

namespace qov {
namespace {

constexpr std::string_view kExtensions[] = {".rb", ".rake", ".gemspec"};
constexpr std::string_view kShebangs[] = {"ruby", "irb"};

// Ruby facts come from the Ruby visitor; until it exists a Ruby file yields a
// record with its identity and no facts.
FileExtraction ruby_extract(const ExtractContext& /*ctx*/, FileId file, std::string_view path,
                            const TSTree* /*tree*/, std::string_view /*source*/) {
  return new_file_extraction(std::string(path), "ruby", file);
}

class RubyPlugin final : public LanguagePlugin {
 public:
  std::string_view debug_name() const override { return "RubyPlugin"; }
  std::string_view id() const override { return "ruby"; }
  std::span<const std::string_view> extensions() const override { return kExtensions; }
  std::span<const std::string_view> shebangs() const override { return kShebangs; }
  PluginCapabilities capabilities() const override {
    return {.records_value_references = true, .records_base_types = true};
  }
  const TSLanguage* language() const override { return tree_sitter_ruby(); }
  FileExtraction extract(const ExtractContext& ctx, FileId file, std::string_view path, const TSTree* tree,
                         std::string_view source) const override {
    return ruby_extract(ctx, file, path, tree, source);
  }
};

}  // namespace

const LanguagePlugin& ruby_plugin() {
  static const RubyPlugin plugin;
  return plugin;
}

}  // namespace qov
