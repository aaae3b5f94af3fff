// The one-line signature of a definition: its header without the body.
#pragma once

#include <string>
#include <string_view>

namespace qov {

// Cuts `text` (as a rule the text of a definition node) before its body and collapses its
// white space to single blanks. The body starts at the first '{' outside "()", "[]" and
// "<>", or at a ':' at that depth that ends a line (or is followed by white space and more
// text) when the text before it holds balanced parentheses. Trailing '{', then ':', then
// '=' are removed, then white space at both ends. Owned result, never a line feed; pure.
std::string signature_text(std::string_view text);

}  // namespace qov
