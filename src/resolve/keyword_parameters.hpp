// The keyword parameters of a signature: the names a call's keyword arguments may take, read
// from the parameter list of the signature text. The fan-out keeps the candidates of a name
// that accept every keyword a call passes; the index reads each candidate's names once.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qov {

// Appends the parameter names of `signature` to `names` (views into it, in order) and
// returns false; or returns true, leaving `names` as it was, when the signature takes every
// keyword: it is empty, has no parameter list, has a "**" catch-all or names nothing. The
// list runs from the first "(" to its ")" (to the end when unclosed); parameters part at
// commas outside brackets; a name is cut at "=" or ":", its leading "*"s dropped, trimmed.
bool takes_any_keyword(std::string_view signature, std::vector<std::string_view>& names);

// Whether every keyword is among `names`.
bool names_take_keywords(std::span<const std::string_view> names, std::span<const std::string> keywords);

}  // namespace qov
