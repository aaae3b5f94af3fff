// The Objective-C plugin: its identity in the registry and its extract operation.
#include "lang/plugins.hpp"

extern "C" const TSLanguage* tree_sitter_objc(void);

namespace qov {
namespace {

constexpr std::string_view kExtensions[] = {".m", ".mm"};

// Objective-C facts come from the Objective-C visitor; until it exists a Objective-C file yields a
// record with its identity and no facts.
FileExtraction objc_extract(const ExtractContext& /*ctx*/, FileId file, std::string_view path,
                            const TSTree* /*tree*/, std::string_view /*source*/) {
  return new_file_extraction(std::string(path), "objc", file);
}

class ObjcPlugin final : public LanguagePlugin {
 public:
  std::string_view debug_name() const override { return "ObjcPlugin"; }
  std::string_view id() const override { return "objc"; }
  std::span<const std::string_view> extensions() const override { return kExtensions; }
  const TSLanguage* language() const override { return tree_sitter_objc(); }
  FileExtraction extract(const ExtractContext& ctx, FileId file, std::string_view path, const TSTree* tree,
                         std::string_view source) const override {
    return objc_extract(ctx, file, path, tree, source);
  }
};

}  // namespace

const LanguagePlugin& objc_plugin() {
  static const ObjcPlugin plugin;
  return plugin;
}

}  // namespace qov
