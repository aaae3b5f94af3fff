// Extraction of one snippet with a registry plugin, and the lists the robustness tests of the
// small plugins compare (CMake, Protocol Buffers, GraphQL, Starlark, Smithy).
#pragma once

#include <cstdlib>
#include <string>
#include <vector>

#include "lang/plugins.hpp"
#include "plugin_helpers_fixture.hpp"

namespace qov::testing {

inline const LanguagePlugin& registry_plugin(std::string_view id) {
  static const PluginRegistry registry = [] {
    PluginRegistry r;
    build_plugin_registry(r);
    return r;
  }();
  const LanguagePlugin* plugin = find_plugin(registry, id);
  if (plugin == nullptr) std::abort();
  return *plugin;
}

// The plugin's facts for `source`, parsed with the plugin's own grammar.
inline FileExtraction extract_snippet(std::string_view id, const std::string& source) {
  static const NameSet no_names;
  const LanguagePlugin& plugin = registry_plugin(id);
  const std::string grammar(id);
  Parsed parsed(grammar, source);
  return plugin.extract(ExtractContext{&no_names, plugin.id(), false}, FileId{1},
                        "m" + std::string(plugin.extensions().front()), parsed.tree(), parsed.source());
}

inline std::vector<std::string> qualified_names(const FileExtraction& fx) {
  std::vector<std::string> out;
  for (const ExtractedCallable& c : fx.callables) out.push_back(c.qualified_name);
  return out;
}

// "receiver.callee", or the callee alone without a receiver.
inline std::vector<std::string> callees(const FileExtraction& fx) {
  std::vector<std::string> out;
  for (const CallSite& c : fx.calls) out.push_back(c.receiver.empty() ? c.callee : c.receiver + "." + c.callee);
  return out;
}

inline std::vector<std::string> import_targets(const FileExtraction& fx) {
  std::vector<std::string> out;
  for (const ImportFact& i : fx.imports) out.push_back(i.kind + " " + i.target);
  return out;
}

}  // namespace qov::testing
