/*
 * Each record is built from a syntax node by the span helpers and then completed with text the
 * caller has already picked out; only the callable's signature reads the source.
 */
#include "lang/plugins/script_facts.hpp"

#include "lang/plugins/node_text.hpp"
#include "lang/plugins/signature.hpp"
#include "lang/plugins/span_facts.hpp"

namespace qov {

ExtractedCallable script_callable(TSNode node, std::string_view source, std::string_view name,
                                  std::string qualified_name, ExtractedCallableKind kind, TSNode header) {
  ExtractedCallable c = callable_spanning(node, std::string(name), std::move(qualified_name));
  std::string_view text = node_text(node, source);
  // The lower bound keeps the unsigned subtraction below from wrapping; a header ending outside
  // the node is ignored.
  if (!ts_node_is_null(header) && ts_node_end_byte(header) <= ts_node_end_byte(node) &&
      ts_node_end_byte(header) >= ts_node_start_byte(node)) {
    // A node at bytes 100 to 180 whose header ends at 120 keeps its first 20 bytes.
    text = text.substr(0, ts_node_end_byte(header) - ts_node_start_byte(node));
  }
  c.signature = signature_text(text);
  c.kind = kind;
  return c;
}

CallSite script_call(TSNode node, std::string_view callee, std::string_view receiver) {
  return call_site_at(node, std::string(callee), std::string(receiver));
}

ImportFact script_import(TSNode node, std::string_view kind, std::string_view target, std::string_view alias) {
  ImportFact fact = import_at(node, std::string(kind), std::string(target));
  fact.alias = std::string(alias);
  return fact;
}

// Text of nothing but quotes is emptied by the first loop; `""a"b"` becomes `a"b`.
std::string_view strip_quote_runs(std::string_view text, char quote) {
  while (!text.empty() && text.front() == quote) text.remove_prefix(1);
  while (!text.empty() && text.back() == quote) text.remove_suffix(1);
  return text;
}

}  // namespace qov
