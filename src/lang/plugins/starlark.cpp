// The Starlark plugin: its identity in the registry and its extract operation.
#include "lang/plugins.hpp"

extern "C" const TSLanguage* tree_sitter_starlark(void);

namespace qov {
namespace {

constexpr std::string_view kExtensions[] = {".bzl", ".star", ".bazel"};

// Starlark facts come from the Starlark visitor; until it exists a Starlark file yields a
// record with its identity and no facts.
FileExtraction starlark_extract(const ExtractContext& /*ctx*/, FileId file, std::string_view path,
                                const TSTree* /*tree*/, std::string_view /*source*/) {
  return new_file_extraction(std::string(path), "starlark", file);
}

class StarlarkPlugin final : public LanguagePlugin {
 public:
  std::string_view debug_name() const override { return "StarlarkPlugin"; }
  std::string_view id() const override { return "starlark"; }
  std::span<const std::string_view> extensions() const override { return kExtensions; }
  const TSLanguage* language() const override { return tree_sitter_starlark(); }
  FileExtraction extract(const ExtractContext& ctx, FileId file, std::string_view path, const TSTree* tree,
                         std::string_view source) const override {
    return starlark_extract(ctx, file, path, tree, source);
  }
};

}  // namespace

const LanguagePlugin& starlark_plugin() {
  static const StarlarkPlugin plugin;
  return plugin;
}

}  // namespace qov
