// The fact records of the script-language plugins (Bash, PowerShell, Perl, Lua, R, Julia),
// which all record the same plain shapes: a callable spanning its definition node, a call
// site at its call node, an import at its statement node.
//
// Pure functions of their arguments; any worker thread may call them.
#pragma once

#include <string>
#include <string_view>

#include <tree_sitter/api.h>

#include "core/extraction.hpp"

namespace qov {

// A callable of `kind` spanning `node`: lines and bytes of the node; no visibility, no
// attributes, no test role. The signature is that of the node's whole text, or, when
// `header` is given, of the text from the node's start to the header's end (for languages
// whose bodies open with no brace, the signature would otherwise be the whole body).
ExtractedCallable script_callable(TSNode node, std::string_view source, std::string_view name,
                                  std::string qualified_name, ExtractedCallableKind kind, TSNode header = TSNode{});

// A plain call site at `node`'s start.
CallSite script_call(TSNode node, std::string_view callee, std::string_view receiver);

// An import at `node`'s start.
ImportFact script_import(TSNode node, std::string_view kind, std::string_view target, std::string_view alias);

// `text` with every `quote` byte removed from its start and from its end (runs go
// entirely); the middle is left alone. A view into `text`.
std::string_view strip_quote_runs(std::string_view text, char quote);

}  // namespace qov
