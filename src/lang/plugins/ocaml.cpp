// The OCaml plugin: its identity in the registry and its extract operation.
#include "lang/plugins.hpp"

extern "C" const TSLanguage* tree_sitter_ocaml(void);

namespace qov {
namespace {

constexpr std::string_view kExtensions[] = {".ml", ".mli"};

// OCaml facts come from the OCaml visitor; until it exists a OCaml file yields a
// record with its identity and no facts.
FileExtraction ocaml_extract(const ExtractContext& /*ctx*/, FileId file, std::string_view path,
                             const TSTree* /*tree*/, std::string_view /*source*/) {
  return new_file_extraction(std::string(path), "ocaml", file);
}

class OcamlPlugin final : public LanguagePlugin {
 public:
  std::string_view debug_name() const override { return "OcamlPlugin"; }
  std::string_view id() const override { return "ocaml"; }
  std::span<const std::string_view> extensions() const override { return kExtensions; }
  const TSLanguage* language() const override { return tree_sitter_ocaml(); }
  FileExtraction extract(const ExtractContext& ctx, FileId file, std::string_view path, const TSTree* tree,
                         std::string_view source) const override {
    return ocaml_extract(ctx, file, path, tree, source);
  }
};

}  // namespace

const LanguagePlugin& ocaml_plugin() {
  static const OcamlPlugin plugin;
  return plugin;
}

}  // namespace qov
