// The assembly plugin: its identity in the registry and its extract operation.
#include "lang/plugins.hpp"

extern "C" const TSLanguage* tree_sitter_asm(void);

namespace qov {
namespace {

constexpr std::string_view kExtensions[] = {".s", ".S", ".asm"};

// assembly facts come from the assembly visitor; until it exists a assembly file yields a
// record with its identity and no facts.
FileExtraction asm_extract(const ExtractContext& /*ctx*/, FileId file, std::string_view path,
                           const TSTree* /*tree*/, std::string_view /*source*/) {
  return new_file_extraction(std::string(path), "asm", file);
}

class AsmPlugin final : public LanguagePlugin {
 public:
  std::string_view debug_name() const override { return "AsmPlugin"; }
  std::string_view id() const override { return "asm"; }
  std::span<const std::string_view> extensions() const override { return kExtensions; }
  const TSLanguage* language() const override { return tree_sitter_asm(); }
  FileExtraction extract(const ExtractContext& ctx, FileId file, std::string_view path, const TSTree* tree,
                         std::string_view source) const override {
    return asm_extract(ctx, file, path, tree, source);
  }
};

}  // namespace

const LanguagePlugin& asm_plugin() {
  static const AsmPlugin plugin;
  return plugin;
}

}  // namespace qov
