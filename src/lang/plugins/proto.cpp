// The Protocol Buffers plugin: its identity in the registry and its extract operation.
#include "lang/plugins.hpp"

extern "C" const TSLanguage* tree_sitter_proto(void);

namespace qov {
namespace {

constexpr std::string_view kExtensions[] = {".proto"};

// Protocol Buffers facts come from the Protocol Buffers visitor; until it exists a Protocol Buffers file yields a
// record with its identity and no facts.
FileExtraction proto_extract(const ExtractContext& /*ctx*/, FileId file, std::string_view path,
                             const TSTree* /*tree*/, std::string_view /*source*/) {
  return new_file_extraction(std::string(path), "proto", file);
}

class ProtoPlugin final : public LanguagePlugin {
 public:
  std::string_view debug_name() const override { return "ProtoPlugin"; }
  std::string_view id() const override { return "proto"; }
  std::span<const std::string_view> extensions() const override { return kExtensions; }
  const TSLanguage* language() const override { return tree_sitter_proto(); }
  FileExtraction extract(const ExtractContext& ctx, FileId file, std::string_view path, const TSTree* tree,
                         std::string_view source) const override {
    return proto_extract(ctx, file, path, tree, source);
  }
};

}  // namespace

const LanguagePlugin& proto_plugin() {
  static const ProtoPlugin plugin;
  return plugin;
}

}  // namespace qov
