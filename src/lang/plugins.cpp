/*
 * Turns the static plugin rows into `LanguagePlugin` objects and answers lookups over them. The
 * adapters sit in one function-local static array, and registries hold plain pointers into it, so
 * copying a registry copies no plugin. Grammar choice and extraction both fall back on the row's
 * defaults when it names nothing more specific.
 */
#include "lang/plugins.hpp"

#include <array>

#include "lang/grammars.hpp"

namespace qov {
namespace {

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  }
  return true;
}

// One adapter object per row, built on first use and never freed.
const std::array<RowPlugin, kPluginCount>& row_plugins() {
  static const std::array<RowPlugin, kPluginCount> plugins = [] {
    const std::span<const PluginRow* const> rows = plugin_rows();
    return [&]<std::size_t... I>(std::index_sequence<I...>) {
      // `RowPlugin` has no default constructor, so the array is filled by expanding the indices 0
      // to 45; `plugin_rows()` must therefore hold at least `kPluginCount` entries.
      return std::array<RowPlugin, kPluginCount>{RowPlugin(*rows[I])...};
    }(std::make_index_sequence<kPluginCount>());
  }();
  return plugins;
}

}  // namespace

// Only a reference to the row is kept, so the row must outlive the adapter.
RowPlugin::RowPlugin(const PluginRow& row) : row_(row), language_(grammar_language(row.grammar)) {
  for (const ExtensionGrammar& g : row.grammar_by_extension) by_extension_.emplace_back(g.extension, grammar_language(g.grammar));
}

const TSLanguage* RowPlugin::language_for(std::string_view path) const {
  if (by_extension_.empty()) return language_;
  const std::size_t slash = path.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const std::size_t dot = name.rfind('.');
  // A leading dot marks a hidden file, not an extension: `.tsx` gets the default grammar, while
  // `src/App.TSX` has its dot at 3 and matches `.tsx`.
  if (dot == std::string_view::npos || dot == 0) return language_;
  for (const auto& [extension, language] : by_extension_) {
    if (equal_ignoring_ascii_case(name.substr(dot), extension)) return language;
  }
  return language_;
}

FileExtraction RowPlugin::extract(const ExtractContext& ctx, FileId file, std::string_view path, const TSTree* tree,
                                  std::string_view source) const {
  if (row_.extract == nullptr) return new_file_extraction(std::string(path), std::string(row_.id), file);
  return row_.extract(ctx, file, path, tree, source);
}

void build_plugin_registry(PluginRegistry& out) {
  // Appends without clearing, so a second call on the same list would duplicate every plugin.
  out.reserve(out.size() + kPluginCount);
  for (const RowPlugin& plugin : row_plugins()) out.push_back(&plugin);
}

std::vector<std::string_view> list_plugin_ids() {
  std::vector<std::string_view> ids;
  ids.reserve(kPluginCount);
  // Reads the rows directly, so listing ids resolves no grammar.
  for (const PluginRow* row : plugin_rows()) ids.push_back(row->id);
  return ids;
}

const LanguagePlugin* find_plugin(const PluginRegistry& registry, std::string_view id) {
  for (const LanguagePlugin* plugin : registry) {
    if (plugin->id() == id) return plugin;
  }
  return nullptr;
}

}  // namespace qov
