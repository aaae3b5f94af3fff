/*
 * Turns modifier words into a visibility and a syntax node into a partly filled callable record;
 * the two functions share no state.
 */
#include "lang/plugins/declaration.hpp"

#include "lang/plugins/attrs.hpp"
#include "lang/plugins/node_text.hpp"
#include "lang/plugins/signature.hpp"
#include "lang/plugins/span_facts.hpp"

namespace qov {

Visibility visibility_from_keywords(const std::vector<std::string_view>& words, Visibility fallback) {
  const auto has = [&](std::string_view w) {
    for (const std::string_view x : words) {
      if (x == w) return true;
    }
    return false;
  };
  // The order of these tests decides, not the order of the words: {"internal", "protected"} gives
  // Protected, and an empty list reaches the fallback.
  if (has("public")) return Visibility::Public;
  if (has("protected")) return Visibility::Protected;
  if (has("private")) return Visibility::Private;
  if (has("internal")) return Visibility::Internal;
  return fallback;
}

ExtractedCallable declaration_callable(TSNode decl, std::string_view source, std::string name,
                                       std::string qualified_name) {
  ExtractedCallable c;
  // Both names were taken by value, so moving them leaves them unusable below this point.
  c.name = std::move(name);
  c.qualified_name = std::move(qualified_name);
  c.signature = signature_text(node_text(decl, source));
  c.attributes = collect_attributes(decl, source, false);
  set_node_span(c, decl);
  return c;
}

}  // namespace qov
