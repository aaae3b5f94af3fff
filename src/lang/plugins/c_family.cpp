// Records the C-family plugins share: whole-node callables and include imports.
#include "lang/plugins/c_family.hpp"

#include <utility>

#include "lang/plugins/node_text.hpp"
#include "lang/plugins/signature.hpp"
#include "lang/plugins/span_facts.hpp"

namespace qov {

ExtractedCallable c_family_callable(TSNode node, std::string_view source, std::string name,
                                    std::string qualified_name, std::uint8_t is_definition,
                                    ExtractedCallableKind kind) {
  ExtractedCallable c = callable_spanning(node, std::move(name), std::move(qualified_name));
  c.signature = signature_text(node_text(node, source));
  c.is_definition = is_definition;
  c.vis = Visibility::Unknown;
  c.kind = kind;
  return c;
}

namespace {

std::string_view trim_chars(std::string_view text, std::string_view chars) {
  while (!text.empty() && chars.find(text.front()) != std::string_view::npos) text.remove_prefix(1);
  while (!text.empty() && chars.find(text.back()) != std::string_view::npos) text.remove_suffix(1);
  return text;
}

}  // namespace

bool push_c_include(FileExtraction& out, TSNode directive, TSNode path, std::string_view source) {
  if (ts_node_is_null(path)) return false;
  const std::string_view kind = ts_node_type(path);
  std::string_view target;
  std::string_view fact;
  if (kind == "string_literal" || kind == "string_content") {
    target = trim_chars(node_text(path, source), "\"");
    fact = "include";
  } else if (kind == "system_lib_string") {
    target = trim_chars(node_text(path, source), "<>");
    fact = "system-include";
  } else {
    return false;
  }
  if (target.empty()) return false;
  out.imports.push_back(import_at(directive, std::string(fact), std::string(target)));
  return true;
}

}  // namespace qov
