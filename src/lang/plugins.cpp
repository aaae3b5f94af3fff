#include "lang/plugins.hpp"

namespace qov {

void build_plugin_registry(PluginRegistry& out) {
  out.reserve(out.size() + kPluginCount);
  out.push_back(&rust_plugin());
  out.push_back(&python_plugin());
  out.push_back(&kivy_plugin());
  out.push_back(&javascript_plugin());
  out.push_back(&typescript_plugin());
  out.push_back(&go_plugin());
  out.push_back(&java_plugin());
  out.push_back(&kotlin_plugin());
  out.push_back(&c_plugin());
  out.push_back(&cpp_plugin());
  out.push_back(&csharp_plugin());
  out.push_back(&bash_plugin());
  out.push_back(&ruby_plugin());
  out.push_back(&swift_plugin());
  out.push_back(&lua_plugin());
  out.push_back(&php_plugin());
  out.push_back(&dart_plugin());
  out.push_back(&scala_plugin());
  out.push_back(&hcl_plugin());
  out.push_back(&zig_plugin());
  out.push_back(&objc_plugin());
  out.push_back(&r_plugin());
  out.push_back(&groovy_plugin());
  out.push_back(&julia_plugin());
  out.push_back(&perl_plugin());
  out.push_back(&elixir_plugin());
  out.push_back(&erlang_plugin());
  out.push_back(&fortran_plugin());
  out.push_back(&clojure_plugin());
  out.push_back(&haskell_plugin());
  out.push_back(&ocaml_plugin());
  out.push_back(&powershell_plugin());
  out.push_back(&solidity_plugin());
  out.push_back(&fsharp_plugin());
  out.push_back(&starlark_plugin());
  out.push_back(&cmake_plugin());
  out.push_back(&nix_plugin());
  out.push_back(&verilog_plugin());
  out.push_back(&vhdl_plugin());
  out.push_back(&asm_plugin());
  out.push_back(&smithy_plugin());
  out.push_back(&proto_plugin());
  out.push_back(&graphql_plugin());
  out.push_back(&openapi_plugin());
  out.push_back(&asyncapi_plugin());
  out.push_back(&lean_plugin());
}

std::vector<std::string_view> list_plugin_ids() {
  PluginRegistry registry;
  build_plugin_registry(registry);
  std::vector<std::string_view> ids;
  ids.reserve(registry.size());
  for (const LanguagePlugin* plugin : registry) ids.push_back(plugin->id());
  return ids;
}

const LanguagePlugin* find_plugin(const PluginRegistry& registry, std::string_view id) {
  for (const LanguagePlugin* plugin : registry) {
    if (plugin->id() == id) return plugin;
  }
  return nullptr;
}

}  // namespace qov
