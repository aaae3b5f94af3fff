// The Bash plugin: its identity in the registry and its extract operation.
#include "lang/plugins.hpp"

extern "C" const TSLanguage* tree_sitter_bash(void);

namespace qov {
namespace {

constexpr std::string_view kExtensions[] = {".sh", ".bash"};
constexpr std::string_view kShebangs[] = {"bash", "sh", "zsh"};

// Bash facts come from the Bash visitor; until it exists a Bash file yields a
// record with its identity and no facts.
FileExtraction bash_extract(const ExtractContext& /*ctx*/, FileId file, std::string_view path,
                            const TSTree* /*tree*/, std::string_view /*source*/) {
  return new_file_extraction(std::string(path), "bash", file);
}

class BashPlugin final : public LanguagePlugin {
 public:
  std::string_view debug_name() const override { return "BashPlugin"; }
  std::string_view id() const override { return "bash"; }
  std::span<const std::string_view> extensions() const override { return kExtensions; }
  std::span<const std::string_view> shebangs() const override { return kShebangs; }
  const TSLanguage* language() const override { return tree_sitter_bash(); }
  FileExtraction extract(const ExtractContext& ctx, FileId file, std::string_view path, const TSTree* tree,
                         std::string_view source) const override {
    return bash_extract(ctx, file, path, tree, source);
  }
};

}  // namespace

const LanguagePlugin& bash_plugin() {
  static const BashPlugin plugin;
  return plugin;
}

}  // namespace qov
