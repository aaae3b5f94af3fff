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
#include <vector>

#include <tree_sitter/api.h>

#include "core/ids.hpp"
#include "lang/extraction.hpp"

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
  // 8. The facts of one parsed file. Never fails: whatever the tree holds, the result is a
  //    record with the given path, this plugin's id as language and `file` as given (at
  //    worst with every list empty). `tree` is the tree of `source`; it may be null, in
  //    which case the lists stay empty. The caller owns the result.
  virtual FileExtraction extract(const ExtractContext& ctx, FileId file, std::string_view path, const TSTree* tree,
                                 std::string_view source) const = 0;
};

using PluginRegistry = std::vector<const LanguagePlugin*>;

inline constexpr std::size_t kPluginCount = 46;

// Appends the 46 plugins to `out` in registry order (callers start from an empty list).
void build_plugin_registry(PluginRegistry& out);

// The ids of all plugins, in registry order: what `languages()` returns.
std::vector<std::string_view> list_plugin_ids();

// The first plugin whose id is byte-equal to `id`, or null.
const LanguagePlugin* find_plugin(const PluginRegistry& registry, std::string_view id);

// The plugin objects, one per language id; each lives in src/lang/plugins/<id>.cpp.
const LanguagePlugin& rust_plugin();
const LanguagePlugin& python_plugin();
const LanguagePlugin& kivy_plugin();
const LanguagePlugin& javascript_plugin();
const LanguagePlugin& typescript_plugin();
const LanguagePlugin& go_plugin();
const LanguagePlugin& java_plugin();
const LanguagePlugin& kotlin_plugin();
const LanguagePlugin& c_plugin();
const LanguagePlugin& cpp_plugin();
const LanguagePlugin& csharp_plugin();
const LanguagePlugin& bash_plugin();
const LanguagePlugin& ruby_plugin();
const LanguagePlugin& swift_plugin();
const LanguagePlugin& lua_plugin();
const LanguagePlugin& php_plugin();
const LanguagePlugin& dart_plugin();
const LanguagePlugin& scala_plugin();
const LanguagePlugin& hcl_plugin();
const LanguagePlugin& zig_plugin();
const LanguagePlugin& objc_plugin();
const LanguagePlugin& r_plugin();
const LanguagePlugin& groovy_plugin();
const LanguagePlugin& julia_plugin();
const LanguagePlugin& perl_plugin();
const LanguagePlugin& elixir_plugin();
const LanguagePlugin& erlang_plugin();
const LanguagePlugin& fortran_plugin();
const LanguagePlugin& clojure_plugin();
const LanguagePlugin& haskell_plugin();
const LanguagePlugin& ocaml_plugin();
const LanguagePlugin& powershell_plugin();
const LanguagePlugin& solidity_plugin();
const LanguagePlugin& fsharp_plugin();
const LanguagePlugin& starlark_plugin();
const LanguagePlugin& cmake_plugin();
const LanguagePlugin& nix_plugin();
const LanguagePlugin& verilog_plugin();
const LanguagePlugin& vhdl_plugin();
const LanguagePlugin& asm_plugin();
const LanguagePlugin& smithy_plugin();
const LanguagePlugin& proto_plugin();
const LanguagePlugin& graphql_plugin();
const LanguagePlugin& openapi_plugin();
const LanguagePlugin& asyncapi_plugin();
const LanguagePlugin& lean_plugin();

}  // namespace qov
