// The PowerShell plugin: its identity in the registry and its extract operation.
#include "lang/plugins.hpp"

extern "C" const TSLanguage* tree_sitter_powershell(void);

namespace qov {
namespace {

constexpr std::string_view kExtensions[] = {".ps1", ".psm1", ".psd1"};
constexpr std::string_view kShebangs[] = {"pwsh", "powershell"};

// PowerShell facts come from the PowerShell visitor; until it exists a PowerShell file yields a
// record with its identity and no facts.
FileExtraction powershell_extract(const ExtractContext& /*ctx*/, FileId file, std::string_view path,
                                  const TSTree* /*tree*/, std::string_view /*source*/) {
  return new_file_extraction(std::string(path), "powershell", file);
}

class PowerShellPlugin final : public LanguagePlugin {
 public:
  std::string_view debug_name() const override { return "PowerShellPlugin"; }
  std::string_view id() const override { return "powershell"; }
  std::span<const std::string_view> extensions() const override { return kExtensions; }
  std::span<const std::string_view> shebangs() const override { return kShebangs; }
  const TSLanguage* language() const override { return tree_sitter_powershell(); }
  FileExtraction extract(const ExtractContext& ctx, FileId file, std::string_view path, const TSTree* tree,
                         std::string_view source) const override {
    return powershell_extract(ctx, file, path, tree, source);
  }
};

}  // namespace

const LanguagePlugin& powershell_plugin() {
  static const PowerShellPlugin plugin;
  return plugin;
}

}  // namespace qov
