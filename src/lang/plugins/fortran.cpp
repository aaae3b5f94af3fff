// The Fortran plugin: its identity in the registry and its extract operation.
#include "lang/plugins.hpp"

extern "C" const TSLanguage* tree_sitter_fortran(void);

namespace qov {
namespace {

constexpr std::string_view kExtensions[] = {".f90", ".f95", ".f03", ".f08", ".f", ".for", ".fpp"};

// Fortran facts come from the Fortran visitor; until it exists a Fortran file yields a
// record with its identity and no facts.
FileExtraction fortran_extract(const ExtractContext& /*ctx*/, FileId file, std::string_view path,
                               const TSTree* /*tree*/, std::string_view /*source*/) {
  return new_file_extraction(std::string(path), "fortran", file);
}

class FortranPlugin final : public LanguagePlugin {
 public:
  std::string_view debug_name() const override { return "FortranPlugin"; }
  std::string_view id() const override { return "fortran"; }
  std::span<const std::string_view> extensions() const override { return kExtensions; }
  const TSLanguage* language() const override { return tree_sitter_fortran(); }
  FileExtraction extract(const ExtractContext& ctx, FileId file, std::string_view path, const TSTree* tree,
                         std::string_view source) const override {
    return fortran_extract(ctx, file, path, tree, source);
  }
};

}  // namespace

const LanguagePlugin& fortran_plugin() {
  static const FortranPlugin plugin;
  return plugin;
}

}  // namespace qov
