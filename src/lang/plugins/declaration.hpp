// What the plugins of languages with modifier keywords read the same way off a declaration:
// its visibility from those keywords, and the parts of its callable record that come from the
// node itself (name, qualified name, signature, attributes, lines and bytes).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <tree_sitter/api.h>

#include "core/extraction.hpp"

namespace qov {

// Public, protected, private or internal when one of `words` is that keyword, tested in this
// order; `fallback` (the language's default) when none is.
Visibility visibility_from_keywords(const std::vector<std::string_view>& words, Visibility fallback);

// A callable for the declaration `decl`: the given names, the signature of its text, its own
// attributes (not those of preceding siblings) and its line and byte span. The caller sets
// kind, visibility and base types.
ExtractedCallable declaration_callable(TSNode decl, std::string_view source, std::string name,
                                       std::string qualified_name);

}  // namespace qov
