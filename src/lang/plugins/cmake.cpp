// The CMake plugin: its identity in the registry and its extract operation.
#include "lang/plugins.hpp"

extern "C" const TSLanguage* tree_sitter_cmake(void);

namespace qov {
namespace {

constexpr std::string_view kExtensions[] = {".cmake"};

// CMake facts come from the CMake visitor; until it exists a CMake file yields a
// record with its identity and no facts.
FileExtraction cmake_extract(const ExtractContext& /*ctx*/, FileId file, std::string_view path,
                             const TSTree* /*tree*/, std::string_view /*source*/) {
  return new_file_extraction(std::string(path), "cmake", file);
}

class CmakePlugin final : public LanguagePlugin {
 public:
  std::string_view debug_name() const override { return "CmakePlugin"; }
  std::string_view id() const override { return "cmake"; }
  std::span<const std::string_view> extensions() const override { return kExtensions; }
  const TSLanguage* language() const override { return tree_sitter_cmake(); }
  FileExtraction extract(const ExtractContext& ctx, FileId file, std::string_view path, const TSTree* tree,
                         std::string_view source) const override {
    return cmake_extract(ctx, file, path, tree, source);
  }
};

}  // namespace

const LanguagePlugin& cmake_plugin() {
  static const CmakePlugin plugin;
  return plugin;
}

}  // namespace qov
