// Extraction of one snippet with a registry plugin, and the lists the robustness tests of the
// small plugins compare (CMake, Protocol Buffers, GraphQL, Starlark, Smithy).
#pragma once

#include <string>
#include <vector>

#include "lang/plugins.hpp"
#include "plugin_extract_fixture.hpp"

namespace qov::testing {

// The plugin's facts for `source`, parsed with the plugin's own grammar.
inline FileExtraction extract_snippet(std::string_view id, const std::string& source) {
  return extract_with(id, id, source, {.path = "m" + std::string(registry_plugin(id).extensions().front())});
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
