// The Lua plugin: its identity in the registry and its extract operation.
#include "lang/plugins.hpp"

extern "C" const TSLanguage* tree_sitter_lua(void);

namespace qov {
namespace {

constexpr std::string_view kExtensions[] = {".lua"};
constexpr std::string_view kShebangs[] = {"lua", "luajit"};

// Lua facts come from the Lua visitor; until it exists a Lua file yields a
// record with its identity and no facts.
FileExtraction lua_extract(const ExtractContext& /*ctx*/, FileId file, std::string_view path,
                           const TSTree* /*tree*/, std::string_view /*source*/) {
  return new_file_extraction(std::string(path), "lua", file);
}

class LuaPlugin final : public LanguagePlugin {
 public:
  std::string_view debug_name() const override { return "LuaPlugin"; }
  std::string_view id() const override { return "lua"; }
  std::span<const std::string_view> extensions() const override { return kExtensions; }
  std::span<const std::string_view> shebangs() const override { return kShebangs; }
  const TSLanguage* language() const override { return tree_sitter_lua(); }
  FileExtraction extract(const ExtractContext& ctx, FileId file, std::string_view path, const TSTree* tree,
                         std::string_view source) const override {
    return lua_extract(ctx, file, path, tree, source);
  }
};

}  // namespace

const LanguagePlugin& lua_plugin() {
  static const LuaPlugin plugin;
  return plugin;
}

}  // namespace qov
