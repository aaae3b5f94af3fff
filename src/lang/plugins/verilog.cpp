// The Verilog plugin: its identity in the registry and its extract operation.
#include "lang/plugins.hpp"

extern "C" const TSLanguage* tree_sitter_verilog(void);

namespace qov {
namespace {

constexpr std::string_view kExtensions[] = {".v", ".vh", ".sv", ".svh"};

// Verilog facts come from the Verilog visitor; until it exists a Verilog file yields a
// record with its identity and no facts.
FileExtraction verilog_extract(const ExtractContext& /*ctx*/, FileId file, std::string_view path,
                               const TSTree* /*tree*/, std::string_view /*source*/) {
  return new_file_extraction(std::string(path), "verilog", file);
}

class VerilogPlugin final : public LanguagePlugin {
 public:
  std::string_view debug_name() const override { return "VerilogPlugin"; }
  std::string_view id() const override { return "verilog"; }
  std::span<const std::string_view> extensions() const override { return kExtensions; }
  const TSLanguage* language() const override { return tree_sitter_verilog(); }
  FileExtraction extract(const ExtractContext& ctx, FileId file, std::string_view path, const TSTree* tree,
                         std::string_view source) const override {
    return verilog_extract(ctx, file, path, tree, source);
  }
};

}  // namespace

const LanguagePlugin& verilog_plugin() {
  static const VerilogPlugin plugin;
  return plugin;
}

}  // namespace qov
