// The VHDL plugin: its identity in the registry and its extract operation.
#include "lang/plugins.hpp"

extern "C" const TSLanguage* tree_sitter_vhdl(void);

namespace qov {
namespace {

constexpr std::string_view kExtensions[] = {".vhd", ".vhdl"};

// VHDL facts come from the VHDL visitor; until it exists a VHDL file yields a
// record with its identity and no facts.
FileExtraction vhdl_extract(const ExtractContext& /*ctx*/, FileId file, std::string_view path,
                            const TSTree* /*tree*/, std::string_view /*source*/) {
  return new_file_extraction(std::string(path), "vhdl", file);
}

class VhdlPlugin final : public LanguagePlugin {
 public:
  std::string_view debug_name() const override { return "VhdlPlugin"; }
  std::string_view id() const override { return "vhdl"; }
  std::span<const std::string_view> extensions() const override { return kExtensions; }
  const TSLanguage* language() const override { return tree_sitter_vhdl(); }
  FileExtraction extract(const ExtractContext& ctx, FileId file, std::string_view path, const TSTree* tree,
                         std::string_view source) const override {
    return vhdl_extract(ctx, file, path, tree, source);
  }
};

}  // namespace

const LanguagePlugin& vhdl_plugin() {
  static const VhdlPlugin plugin;
  return plugin;
}

}  // namespace qov
