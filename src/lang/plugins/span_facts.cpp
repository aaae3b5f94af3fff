/*
 * Builds fact records from one syntax node and edits text byte by byte, keeping no state between
 * calls. Positions come straight from tree-sitter: byte offsets are copied, while rows, which
 * count from zero, are stored as line numbers counting from one.
 */
#include "lang/plugins/span_facts.hpp"

#include <utility>

#include "lang/plugins/node_text.hpp"

namespace qov {

void set_node_span(ExtractedCallable& c, TSNode node) {
  const auto [start, end] = node_line_span(node);
  c.start_line = start;
  c.end_line = end;
  c.start_byte = ts_node_start_byte(node);
  c.end_byte = ts_node_end_byte(node);
}

ExtractedCallable callable_spanning(TSNode node, std::string name, std::string qualified_name) {
  ExtractedCallable c;
  c.name = std::move(name);
  c.qualified_name = std::move(qualified_name);
  set_node_span(c, node);
  c.kind = ExtractedCallableKind::FreeFunction;
  return c;
}

CallSite call_site_at(TSNode node, std::string callee, std::string receiver) {
  CallSite site;
  site.callee = std::move(callee);
  site.receiver = std::move(receiver);
  site.line = ts_node_start_point(node).row + 1;
  site.byte = ts_node_start_byte(node);
  return site;
}

ImportFact import_at(TSNode node, std::string kind, std::string target) {
  // The members are set by position: kind, target, an empty alias, line, byte.
  return ImportFact{std::move(kind), std::move(target), "", ts_node_start_point(node).row + 1,
                    ts_node_start_byte(node)};
}

std::string_view strip_quote_runs(std::string_view text) {
  // Both quote characters count alike, so a mixed run such as `"'x'"` comes down to x.
  const auto is_quote = [](char c) { return c == '"' || c == '\''; };
  while (!text.empty() && is_quote(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_quote(text.back())) text.remove_suffix(1);
  return text;
}

std::string ascii_lower_copy(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

void blank_keeping_line_breaks(std::string& text, std::size_t from, std::size_t to) {
  // Stops at the end of the text too, so a `to` past it is harmless.
  for (std::size_t i = from; i < to && i < text.size(); ++i) {
    if (text[i] != '\n' && text[i] != '\r') text[i] = ' ';
  }
}

}  // namespace qov
