// The OpenAPI plugin: its identity in the registry and its extract operation.
#include "lang/plugins.hpp"
#include "lang/plugins/structured.hpp"

// Presents OpenAPI documents as a language plugin: one stateless object supplies the id,
// extensions and grammar, and hands each parsed tree to openapi_extract.
extern "C" const TSLanguage* tree_sitter_yaml(void);

namespace qov {
namespace {

constexpr std::string_view kExtensions[] = {".yaml", ".yml", ".json"};

class OpenApiPlugin final : public LanguagePlugin {
 public:
  std::string_view debug_name() const override { return "OpenApiPlugin"; }
  std::string_view id() const override { return "openapi"; }
  std::span<const std::string_view> extensions() const override { return kExtensions; }
  // One grammar serves all three extensions: .json files get the YAML grammar too, since YAML's
  // flow syntax covers JSON.
  const TSLanguage* language() const override { return tree_sitter_yaml(); }
  FileExtraction extract(const ExtractContext& ctx, FileId file, std::string_view path, const TSTree* tree,
                         std::string_view source) const override {
    return openapi_extract(ctx, file, path, tree, source);
  }
};

}  // namespace

const LanguagePlugin& openapi_plugin() {
  // Built on the first call and shared by all callers, so the returned reference stays valid until
  // static destruction.
  static const OpenApiPlugin plugin;
  return plugin;
}

}  // namespace qov
