// The Elixir plugin: its identity in the registry and its extract operation.
#include "lang/plugins.hpp"

extern "C" const TSLanguage* tree_sitter_elixir(void);

namespace qov {
namespace {

constexpr std::string_view kExtensions[] = {".ex", ".exs"};
constexpr std::string_view kShebangs[] = {"elixir"};

// Elixir facts come from the Elixir visitor; until it exists a Elixir file yields a
// record with its identity and no facts.
FileExtraction elixir_extract(const ExtractContext& /*ctx*/, FileId file, std::string_view path,
                              const TSTree* /*tree*/, std::string_view /*source*/) {
  return new_file_extraction(std::string(path), "elixir", file);
}

class ElixirPlugin final : public LanguagePlugin {
 public:
  std::string_view debug_name() const override { return "ElixirPlugin"; }
  std::string_view id() const override { return "elixir"; }
  std::span<const std::string_view> extensions() const override { return kExtensions; }
  std::span<const std::string_view> shebangs() const override { return kShebangs; }
  PluginCapabilities capabilities() const override {
    return {.records_value_references = true};
  }
  const TSLanguage* language() const override { return tree_sitter_elixir(); }
  FileExtraction extract(const ExtractContext& ctx, FileId file, std::string_view path, const TSTree* tree,
                         std::string_view source) const override {
    return elixir_extract(ctx, file, path, tree, source);
  }
};

}  // namespace

const LanguagePlugin& elixir_plugin() {
  static const ElixirPlugin plugin;
  return plugin;
}

}  // namespace qov
