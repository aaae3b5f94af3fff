// The Groovy plugin: its identity in the registry and its extract operation.
#include "lang/plugins.hpp"

extern "C" const TSLanguage* tree_sitter_groovy(void);

namespace qov {
namespace {

constexpr std::string_view kExtensions[] = {".groovy", ".gradle"};

// Groovy facts come from the Groovy visitor; until it exists a Groovy file yields a
// record with its identity and no facts.
FileExtraction groovy_extract(const ExtractContext& /*ctx*/, FileId file, std::string_view path,
                              const TSTree* /*tree*/, std::string_view /*source*/) {
  return new_file_extraction(std::string(path), "groovy", file);
}

class GroovyPlugin final : public LanguagePlugin {
 public:
  std::string_view debug_name() const override { return "GroovyPlugin"; }
  std::string_view id() const override { return "groovy"; }
  std::span<const std::string_view> extensions() const override { return kExtensions; }
  const TSLanguage* language() const override { return tree_sitter_groovy(); }
  FileExtraction extract(const ExtractContext& ctx, FileId file, std::string_view path, const TSTree* tree,
                         std::string_view source) const override {
    return groovy_extract(ctx, file, path, tree, source);
  }
};

}  // namespace

const LanguagePlugin& groovy_plugin() {
  static const GroovyPlugin plugin;
  return plugin;
}

}  // namespace qov
