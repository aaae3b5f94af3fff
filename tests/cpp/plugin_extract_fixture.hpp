// One snippet extracted by a registry plugin, and the lists of its facts that the plugins'
// robustness tests compare.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "core/unicode.hpp"
#include "lang/plugins.hpp"
#include "plugin_helpers_fixture.hpp"

namespace qov::testing {

inline const PluginRegistry& plugin_registry() {
  static const PluginRegistry registry = [] {
    PluginRegistry r;
    build_plugin_registry(r);
    return r;
  }();
  return registry;
}

// The registered plugin `id`; a plugin missing from the registry ends the test run.
inline const LanguagePlugin& registry_plugin(std::string_view id) {
  const LanguagePlugin* plugin = find_plugin(plugin_registry(), id);
  if (plugin == nullptr) std::abort();
  return *plugin;
}

// How a snippet is handed to its plugin: the file's path and id, the configured registrar
// names (none when null) and whether the run looks for dead code.
struct SnippetFile {
  std::string path = "m";
  FileId file{1};
  const NameSet* registrars = nullptr;
  bool dead_code = false;
};

// The facts plugin `id` extracts from `source` parsed with `grammar`.
inline FileExtraction extract_with(std::string_view id, std::string_view grammar, const std::string& source,
                                   const SnippetFile& as = {}) {
  static const NameSet no_names;
  const LanguagePlugin& plugin = registry_plugin(id);
  const ExtractContext ctx{as.registrars != nullptr ? as.registrars : &no_names, plugin.id(), as.dead_code};
  Parsed parsed(grammar, source);
  return plugin.extract(ctx, as.file, as.path, parsed.tree(), parsed.source());
}

// With no tree (the file did not parse at all) a plugin returns the empty record of the
// file it was given, even with no registrar names.
inline void expect_empty_record_without_tree(std::string_view id, const std::string& path, std::string_view source) {
  SCOPED_TRACE(std::string(id));
  const LanguagePlugin& plugin = registry_plugin(id);
  const ExtractContext ctx{nullptr, plugin.id(), true};
  const FileExtraction fx = plugin.extract(ctx, FileId{3}, path, nullptr, source);
  EXPECT_EQ(fx.path, path);
  EXPECT_EQ(fx.language, id);
  EXPECT_EQ(fx.file, FileId{3});
  EXPECT_TRUE(fx.callables.empty());
  EXPECT_TRUE(fx.calls.empty());
  EXPECT_TRUE(fx.imports.empty());
}

inline std::vector<std::string> qualified_names(const FileExtraction& fx) {
  std::vector<std::string> out;
  for (const ExtractedCallable& c : fx.callables) out.push_back(c.qualified_name);
  return out;
}

// The plain name of every callable.
inline std::vector<std::string> callable_names(const FileExtraction& fx) {
  std::vector<std::string> out;
  for (const ExtractedCallable& c : fx.callables) out.push_back(c.name);
  return out;
}

// The callee of every call site, references too, without receivers.
inline std::vector<std::string> callee_names(const FileExtraction& fx) {
  std::vector<std::string> out;
  for (const CallSite& c : fx.calls) out.push_back(c.callee);
  return out;
}

// "receiver<separator>callee" of every call that is no reference, or the callee alone
// without a receiver.
inline std::vector<std::string> direct_calls(const FileExtraction& fx, std::string_view separator = ".") {
  std::vector<std::string> out;
  for (const CallSite& c : fx.calls) {
    if (!c.is_reference()) out.push_back(c.receiver.empty() ? c.callee : c.receiver + std::string(separator) + c.callee);
  }
  return out;
}

// `open` `depth` times, then `inner`, then `close` `depth` times: the nesting the robustness
// tests feed a plugin to show that deep trees cost no call stack.
inline std::string nested(std::string_view open, int depth, std::string_view inner, std::string_view close) {
  std::string out;
  for (int i = 0; i < depth; ++i) out += open;
  out += inner;
  for (int i = 0; i < depth; ++i) out += close;
  return out;
}

inline bool contains(const std::vector<std::string>& list, std::string_view item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}

// Every text a record carries is valid UTF-8 and no fact has an empty name.
inline void expect_clean_texts(const FileExtraction& fx, std::string_view id) {
  for (const ExtractedCallable& c : fx.callables) {
    EXPECT_FALSE(c.name.empty()) << id;
    EXPECT_TRUE(is_valid_utf8(c.name) && is_valid_utf8(c.qualified_name) && is_valid_utf8(c.signature)) << id;
  }
  for (const CallSite& s : fx.calls) {
    EXPECT_FALSE(s.callee.empty()) << id;
    EXPECT_TRUE(is_valid_utf8(s.callee) && is_valid_utf8(s.receiver)) << id;
  }
  for (const ImportFact& i : fx.imports) {
    EXPECT_FALSE(i.target.empty()) << id;
    EXPECT_TRUE(is_valid_utf8(i.target) && is_valid_utf8(i.alias)) << id;
  }
}

}  // namespace qov::testing
