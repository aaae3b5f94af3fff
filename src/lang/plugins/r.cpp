// The R plugin: its identity in the registry and its extract operation.
#include "lang/plugins.hpp"

extern "C" const TSLanguage* tree_sitter_r(void);

namespace qov {
namespace {

constexpr std::string_view kExtensions[] = {".r", ".R", ".Rmd"};
constexpr std::string_view kShebangs[] = {"Rscript"};

// R facts come from the R visitor; until it exists a R file yields a
// record with its identity and no facts.
FileExtraction r_extract(const ExtractContext& /*ctx*/, FileId file, std::string_view path,
                         const TSTree* /*tree*/, std::string_view /*source*/) {
  return new_file_extraction(std::string(path), "r", file);
}

class RPlugin final : public LanguagePlugin {
 public:
  std::string_view debug_name() const override { return "RPlugin"; }
  std::string_view id() const override { return "r"; }
  std::span<const std::string_view> extensions() const override { return kExtensions; }
  std::span<const std::string_view> shebangs() const override { return kShebangs; }
  const TSLanguage* language() const override { return tree_sitter_r(); }
  FileExtraction extract(const ExtractContext& ctx, FileId file, std::string_view path, const TSTree* tree,
                         std::string_view source) const override {
    return r_extract(ctx, file, path, tree, source);
  }
};

}  // namespace

const LanguagePlugin& r_plugin() {
  static const RPlugin plugin;
  return plugin;
}

}  // namespace qov
