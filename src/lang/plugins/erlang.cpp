// The Erlang plugin: its identity in the registry and its extract operation.
#include "lang/plugins.hpp"

extern "C" const TSLanguage* tree_sitter_erlang(void);

namespace qov {
namespace {

constexpr std::string_view kExtensions[] = {".erl", ".hrl"};
constexpr std::string_view kShebangs[] = {"escript"};

// Erlang facts come from the Erlang visitor; until it exists a Erlang file yields a
// record with its identity and no facts.
FileExtraction erlang_extract(const ExtractContext& /*ctx*/, FileId file, std::string_view path,
                              const TSTree* /*tree*/, std::string_view /*source*/) {
  return new_file_extraction(std::string(path), "erlang", file);
}

class ErlangPlugin final : public LanguagePlugin {
 public:
  std::string_view debug_name() const override { return "ErlangPlugin"; }
  std::string_view id() const override { return "erlang"; }
  std::span<const std::string_view> extensions() const override { return kExtensions; }
  std::span<const std::string_view> shebangs() const override { return kShebangs; }
  const TSLanguage* language() const override { return tree_sitter_erlang(); }
  FileExtraction extract(const ExtractContext& ctx, FileId file, std::string_view path, const TSTree* tree,
                         std::string_view source) const override {
    return erlang_extract(ctx, file, path, tree, source);
  }
};

}  // namespace

const LanguagePlugin& erlang_plugin() {
  static const ErlangPlugin plugin;
  return plugin;
}

}  // namespace qov
