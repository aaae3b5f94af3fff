// Full Unicode upper-casing of single characters: the one-to-many mappings of the special
// casing data (such as U+00DF to "SS") where they apply, the simple mapping elsewhere.
// Pure and thread-safe.
#pragma once

#include <string>
#include <string_view>

namespace qov {

// The text with its first character replaced by its full upper-case mapping (one to three
// characters); the rest copied unchanged. An invalid first sequence is kept as it is.
std::string capitalize_first(std::string_view text);

}  // namespace qov
