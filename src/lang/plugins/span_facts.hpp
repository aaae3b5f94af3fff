// The fact records that the small plugins make straight from one node: a callable that
// spans the node and a call site that starts at it. The caller fills what differs by
// language (signature, kind, receiver); everything else keeps the record's defaults (no
// visibility, no attributes, not a definition, the file's test role).
#pragma once

#include <string>
#include <string_view>

#include <tree_sitter/api.h>

#include "core/extraction.hpp"
#include "lang/plugins/node_text.hpp"

namespace qov {

// Gives the callable the node's lines and bytes: start and end row plus one, start and end
// byte.
void set_node_span(ExtractedCallable& c, TSNode node);

// A callable named `name`, qualified as `qualified_name`, whose lines and bytes are the
// node's (`set_node_span`). Kind FreeFunction.
ExtractedCallable callable_spanning(TSNode node, std::string name, std::string qualified_name);

// A call site of `callee` (with `receiver`, empty for none) at the node's start row plus
// one and start byte; no arity, no tags.
CallSite call_site_at(TSNode node, std::string callee, std::string receiver = {});

// An import of `kind` and `target` at the node's start; no alias.
ImportFact import_at(TSNode node, std::string kind, std::string target);

// `text` without every single and double quote at its start and every one at its end
// (whole runs go); white space stays. A view into `text`.
std::string_view strip_quote_runs(std::string_view text);

// The node's first direct child, named or anonymous, of kind `kind` in the plugin's grammar
// table `g`; a null node when it has none.
template <class Grammar, class Kind>
TSNode first_child_of_kind(const Grammar& g, TSNode node, Kind kind) {
  return first_child_where(node, [&](TSNode child) { return g.is(child, kind); });
}

// `text` with the ASCII letters A to Z lower-cased; every other byte kept.
std::string ascii_lower_copy(std::string_view text);

// Blanks the bytes of `text` in [from, to) except line breaks (LF and CR), so that a parser
// reading the result sees nothing there and every line stays where it was.
void blank_keeping_line_breaks(std::string& text, std::size_t from, std::size_t to);

}  // namespace qov
