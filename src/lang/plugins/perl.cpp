// The Perl plugin: its identity in the registry and its extract operation.
#include "lang/plugins.hpp"

extern "C" const TSLanguage* tree_sitter_perl(void);

namespace qov {
namespace {

constexpr std::string_view kExtensions[] = {".pl", ".pm", ".t"};
constexpr std::string_view kShebangs[] = {"perl"};

// Perl facts come from the Perl visitor; until it exists a Perl file yields a
// record with its identity and no facts.
FileExtraction perl_extract(const ExtractContext& /*ctx*/, FileId file, std::string_view path,
                            const TSTree* /*tree*/, std::string_view /*source*/) {
  return new_file_extraction(std::string(path), "perl", file);
}

class PerlPlugin final : public LanguagePlugin {
 public:
  std::string_view debug_name() const override { return "PerlPlugin"; }
  std::string_view id() const override { return "perl"; }
  std::span<const std::string_view> extensions() const override { return kExtensions; }
  std::span<const std::string_view> shebangs() const override { return kShebangs; }
  PluginCapabilities capabilities() const override {
    return {.records_value_references = true};
  }
  const TSLanguage* language() const override { return tree_sitter_perl(); }
  FileExtraction extract(const ExtractContext& ctx, FileId file, std::string_view path, const TSTree* tree,
                         std::string_view source) const override {
    return perl_extract(ctx, file, path, tree, source);
  }
};

}  // namespace

const LanguagePlugin& perl_plugin() {
  static const PerlPlugin plugin;
  return plugin;
}

}  // namespace qov
