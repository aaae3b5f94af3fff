// The Scala plugin: its identity in the registry and its extract operation.
#include "lang/plugins.hpp"

extern "C" const TSLanguage* tree_sitter_scala(void);

namespace qov {
namespace {

constexpr std::string_view kExtensions[] = {".scala", ".sc"};
constexpr std::string_view kShebangs[] = {"scala"};

// Scala facts come from the Scala visitor; until it exists a Scala file yields a
// record with its identity and no facts.
FileExtraction scala_extract(const ExtractContext& /*ctx*/, FileId file, std::string_view path,
                             const TSTree* /*tree*/, std::string_view /*source*/) {
  return new_file_extraction(std::string(path), "scala", file);
}

class ScalaPlugin final : public LanguagePlugin {
 public:
  std::string_view debug_name() const override { return "ScalaPlugin"; }
  std::string_view id() const override { return "scala"; }
  std::span<const std::string_view> extensions() const override { return kExtensions; }
  std::span<const std::string_view> shebangs() const override { return kShebangs; }
  const TSLanguage* language() const override { return tree_sitter_scala(); }
  FileExtraction extract(const ExtractContext& ctx, FileId file, std::string_view path, const TSTree* tree,
                         std::string_view source) const override {
    return scala_extract(ctx, file, path, tree, source);
  }
};

}  // namespace

const LanguagePlugin& scala_plugin() {
  static const ScalaPlugin plugin;
  return plugin;
}

}  // namespace qov
