// The fact helpers over extracted records: the set of names the analysed files define.
// Pure and thread-safe but `collect_defined_names`, which fills the set it returns.
#pragma once

#include <functional>
#include <span>
#include <string>
#include <unordered_set>

#include "core/extraction.hpp"
#include "core/text_hash.hpp"

namespace qov {

// Owned texts; lookups by `std::string_view` need no copy.
using StringSet = std::unordered_set<std::string, TextHash, std::equal_to<>>;

// Inserts the text; an equal text already present is kept and the new one dropped.
inline void string_set_insert(StringSet& set, std::string text) { set.insert(std::move(text)); }

// Every simple name, and every piece of a qualified name (split at "::", and separately at
// ".") that begins with an upper-case letter, over all records in order.
StringSet collect_defined_names(std::span<const FileExtraction> records);

}  // namespace qov
