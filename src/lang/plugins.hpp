// The language plugin interface and the fixed, ordered registry of the 46 plugins.
//
// Every language or document kind the system understands is one stateless plugin object
// behind `LanguagePlugin`. The registry order is behaviour: detection tries shebangs and
// extensions in this order (the earlier plugin wins), `languages()` lists the ids in it,
// and lookups by id walk it from the front.
//
// The plugin objects are immutable singletons that live as long as the module; every
// operation is safe to call from any number of threads at once.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <tree_sitter/api.h>

#include "core/ids.hpp"
#include "core/extraction.hpp"

namespace qov {

// What a plugin's extraction can see. The flags change nothing in extraction itself; the
// dead-code analysis reads them as evidence.
struct PluginCapabilities {
  bool has_visibility = false;
  bool captures_attributes = false;
  bool records_reexports = false;
  bool records_module_paths = false;
  bool records_value_references = false;
  bool records_type_hints = false;
  bool runs_unreachable_pass = false;
  bool records_base_types = false;

  friend bool operator==(const PluginCapabilities&, const PluginCapabilities&) = default;
};

// One plugin: eight operations, in the order of the operation table. Operations 1 to 7
// answer constants (static data, no allocation); only `extract` does work.
class LanguagePlugin {
 public:
  virtual ~LanguagePlugin() = default;

  // 1. The plugin's type name ("RustPlugin", "PythonPlugin", ...).
  virtual std::string_view debug_name() const = 0;
  // 2. The language id: the `language` of every record the plugin makes, and the key of
  //    the per-thread parser cache.
  virtual std::string_view id() const = 0;
  // 3. Extensions with their leading dot, case as written.
  virtual std::span<const std::string_view> extensions() const = 0;
  // 4. Interpreter names that a shebang line may name.
  virtual std::span<const std::string_view> shebangs() const { return {}; }
  // 5.
  virtual PluginCapabilities capabilities() const { return {}; }
  // 6. The longest line (in bytes) a file may have for this plugin; none = no limit.
  virtual std::optional<std::size_t> max_line_len() const { return std::nullopt; }
  // 7. The tree-sitter grammar (static data of the grammar; never freed).
  virtual const TSLanguage* language() const = 0;
  //    The grammar that parses one file: `language()` unless the plugin names another for
  //    the file's extension (TypeScript parses ".ts" with one grammar and ".tsx" with TSX).
  virtual const TSLanguage* language_for(std::string_view /*path*/) const { return language(); }
  //    The text the parser reads for `source` (the file at `path`, which may be empty), when
  //    the plugin hands it something else: a copy of the same length in which a few bytes
  //    the grammar misreads are replaced, so that every position, and every node's text
  //    taken from `source`, stays where it is. None: the parser reads `source` itself.
  virtual std::optional<std::string> text_to_parse(std::string_view /*source*/, std::string_view /*path*/) const {
    return std::nullopt;
  }
  // 8. The facts of one parsed file. Never fails: whatever the tree holds, the result is a
  //    record with the given path, this plugin's id as language and `file` as given (at
  //    worst with every list empty). `tree` is the tree of `source`; it may be null, in
  //    which case the lists stay empty. The caller owns the result.
  virtual FileExtraction extract(const ExtractContext& ctx, FileId file, std::string_view path, const TSTree* tree,
                                 std::string_view source) const = 0;
};

// What a plugin file supplies besides its row: the extract operation (the signature of
// `LanguagePlugin::extract`) and the check of its grammar table.
using ExtractFunction = FileExtraction (*)(const ExtractContext& ctx, FileId file, std::string_view path,
                                           const TSTree* tree, std::string_view source);
// The names of the kinds and fields the plugin reads (its grammar table) that `language`
// lacks; empty when it has them all. The registry test asks it for every grammar the row
// names, so a plugin that parses with two grammars has its table checked against both.
using GrammarGapsFunction = std::vector<std::string> (*)(const TSLanguage* language);
// The operation behind `LanguagePlugin::text_to_parse`.
using TextToParseFunction = std::optional<std::string> (*)(std::string_view source, std::string_view path);

// A grammar other than the row's own for the files of one extension (compared without
// regard to ASCII case, as detection's second try does).
struct ExtensionGrammar {
  std::string_view extension;  // with its leading dot
  std::string_view grammar;    // a linked grammar's id (lang/grammars.hpp)
};

// A plugin's identity as data: one row per language, in lang/plugin_rows.cpp. The one
// adapter behind `LanguagePlugin` serves every row, so a new language is one row there and
// one file under lang/plugins/ with its extract function.
struct PluginRow {
  std::string_view debug_name;                   // "RustPlugin"
  std::string_view id;                           // the language id
  std::span<const std::string_view> extensions;  // with their leading dot, case as written
  std::span<const std::string_view> shebangs = {};
  PluginCapabilities capabilities = {};
  std::optional<std::size_t> max_line_len = std::nullopt;
  std::string_view grammar;  // the linked grammar's id
  std::span<const ExtensionGrammar> grammar_by_extension = {};
  ExtractFunction extract = nullptr;  // none yet: every file yields its identity and no facts
  GrammarGapsFunction grammar_gaps = nullptr;  // none: the plugin reads no kind by its table
  TextToParseFunction text_to_parse = nullptr;  // none: the parser reads the source as it is
};

// The rows of the 46 plugins, in registry order (lang/plugin_rows.cpp).
std::span<const PluginRow* const> plugin_rows();

// The adapter: a row served as a `LanguagePlugin`. Resolves the row's grammar ids once, at
// construction; a grammar id that is not linked answers a null language.
class RowPlugin final : public LanguagePlugin {
 public:
  explicit RowPlugin(const PluginRow& row);

  std::string_view debug_name() const override { return row_.debug_name; }
  std::string_view id() const override { return row_.id; }
  std::span<const std::string_view> extensions() const override { return row_.extensions; }
  std::span<const std::string_view> shebangs() const override { return row_.shebangs; }
  PluginCapabilities capabilities() const override { return row_.capabilities; }
  std::optional<std::size_t> max_line_len() const override { return row_.max_line_len; }
  const TSLanguage* language() const override { return language_; }
  const TSLanguage* language_for(std::string_view path) const override;
  std::optional<std::string> text_to_parse(std::string_view source, std::string_view path) const override {
    return row_.text_to_parse != nullptr ? row_.text_to_parse(source, path) : std::nullopt;
  }
  FileExtraction extract(const ExtractContext& ctx, FileId file, std::string_view path, const TSTree* tree,
                         std::string_view source) const override;

  const PluginRow& row() const { return row_; }

 private:
  const PluginRow& row_;
  const TSLanguage* language_;
  std::vector<std::pair<std::string_view, const TSLanguage*>> by_extension_;
};

using PluginRegistry = std::vector<const LanguagePlugin*>;

inline constexpr std::size_t kPluginCount = 46;

// Appends the 46 plugins to `out` in registry order (callers start from an empty list).
void build_plugin_registry(PluginRegistry& out);

// The ids of all plugins, in registry order: what `languages()` returns.
std::vector<std::string_view> list_plugin_ids();

// The first plugin whose id is byte-equal to `id`, or null.
const LanguagePlugin* find_plugin(const PluginRegistry& registry, std::string_view id);

}  // namespace qov
