// The Julia plugin: its identity in the registry and its extract operation.
#include "lang/plugins.hpp"

extern "C" const TSLanguage* tree_sitter_julia(void);

namespace qov {
namespace {

constexpr std::string_view kExtensions[] = {".jl"};
constexpr std::string_view kShebangs[] = {"julia"};

// Julia facts come from the Julia visitor; until it exists a Julia file yields a
// record with its identity and no facts.
FileExtraction julia_extract(const ExtractContext& /*ctx*/, FileId file, std::string_view path,
                             const TSTree* /*tree*/, std::string_view /*source*/) {
  return new_file_extraction(std::string(path), "julia", file);
}

class JuliaPlugin final : public LanguagePlugin {
 public:
  std::string_view debug_name() const override { return "JuliaPlugin"; }
  std::string_view id() const override { return "julia"; }
  std::span<const std::string_view> extensions() const override { return kExtensions; }
  std::span<const std::string_view> shebangs() const override { return kShebangs; }
  const TSLanguage* language() const override { return tree_sitter_julia(); }
  FileExtraction extract(const ExtractContext& ctx, FileId file, std::string_view path, const TSTree* tree,
                         std::string_view source) const override {
    return julia_extract(ctx, file, path, tree, source);
  }
};

}  // namespace

const LanguagePlugin& julia_plugin() {
  static const JuliaPlugin plugin;
  return plugin;
}

}  // namespace qov
