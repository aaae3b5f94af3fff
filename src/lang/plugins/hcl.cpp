// The HCL plugin: its identity in the registry and its extract operation.
#include "lang/plugins.hpp"

extern "C" const TSLanguage* tree_sitter_hcl(void);

namespace qov {
namespace {

constexpr std::string_view kExtensions[] = {".tf", ".hcl", ".tfvars"};

// HCL facts come from the HCL visitor; until it exists a HCL file yields a
// record with its identity and no facts.
FileExtraction hcl_extract(const ExtractContext& /*ctx*/, FileId file, std::string_view path,
                           const TSTree* /*tree*/, std::string_view /*source*/) {
  return new_file_extraction(std::string(path), "hcl", file);
}

class HclPlugin final : public LanguagePlugin {
 public:
  std::string_view debug_name() const override { return "HclPlugin"; }
  std::string_view id() const override { return "hcl"; }
  std::span<const std::string_view> extensions() const override { return kExtensions; }
  const TSLanguage* language() const override { return tree_sitter_hcl(); }
  FileExtraction extract(const ExtractContext& ctx, FileId file, std::string_view path, const TSTree* tree,
                         std::string_view source) const override {
    return hcl_extract(ctx, file, path, tree, source);
  }
};

}  // namespace

const LanguagePlugin& hcl_plugin() {
  static const HclPlugin plugin;
  return plugin;
}

}  // namespace qov
