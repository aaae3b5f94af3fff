// The C++ plugin: its identity in the registry and its extract operation.
#include "lang/plugins.hpp"

extern "C" const TSLanguage* tree_sitter_cpp(void);

namespace qov {
namespace {

constexpr std::string_view kExtensions[] = {".cc", ".cpp", ".cxx", ".C", ".hpp", ".hh", ".hxx"};

// C++ facts come from the C++ visitor; until it exists a C++ file yields a
// record with its identity and no facts.
FileExtraction cpp_extract(const ExtractContext& /*ctx*/, FileId file, std::string_view path,
                           const TSTree* /*tree*/, std::string_view /*source*/) {
  return new_file_extraction(std::string(path), "cpp", file);
}

class CppPlugin final : public LanguagePlugin {
 public:
  std::string_view debug_name() const override { return "CppPlugin"; }
  std::string_view id() const override { return "cpp"; }
  std::span<const std::string_view> extensions() const override { return kExtensions; }
  PluginCapabilities capabilities() const override {
    return {.captures_attributes = true, .runs_unreachable_pass = true, .records_base_types = true};
  }
  const TSLanguage* language() const override { return tree_sitter_cpp(); }
  FileExtraction extract(const ExtractContext& ctx, FileId file, std::string_view path, const TSTree* tree,
                         std::string_view source) const override {
    return cpp_extract(ctx, file, path, tree, source);
  }
};

}  // namespace

const LanguagePlugin& cpp_plugin() {
  static const CppPlugin plugin;
  return plugin;
}

}  // namespace qov
