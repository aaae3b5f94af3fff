// The C plugin: its identity in the registry and its extract operation.
#include "lang/plugins.hpp"

extern "C" const TSLanguage* tree_sitter_c(void);

namespace qov {
namespace {

constexpr std::string_view kExtensions[] = {".c", ".h"};

// C facts come from the C visitor; until it exists a C file yields a
// record with its identity and no facts.
FileExtraction c_extract(const ExtractContext& /*ctx*/, FileId file, std::string_view path,
                         const TSTree* /*tree*/, std::string_view /*source*/) {
  return new_file_extraction(std::string(path), "c", file);
}

class CPlugin final : public LanguagePlugin {
 public:
  std::string_view debug_name() const override { return "CPlugin"; }
  std::string_view id() const override { return "c"; }
  std::span<const std::string_view> extensions() const override { return kExtensions; }
  PluginCapabilities capabilities() const override {
    return {.runs_unreachable_pass = true};
  }
  const TSLanguage* language() const override { return tree_sitter_c(); }
  FileExtraction extract(const ExtractContext& ctx, FileId file, std::string_view path, const TSTree* tree,
                         std::string_view source) const override {
    return c_extract(ctx, file, path, tree, source);
  }
};

}  // namespace

const LanguagePlugin& c_plugin() {
  static const CPlugin plugin;
  return plugin;
}

}  // namespace qov
