// Small shared operations over extracted facts and names. All pure and thread-safe but
// `collect_defined_names`, which fills the set it returns.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>

#include "core/audit.hpp"
#include "core/text_hash.hpp"
#include "lang/extraction.hpp"

namespace qov {

// Owned texts; lookups by `std::string_view` need no copy.
using StringSet = std::unordered_set<std::string, TextHash, std::equal_to<>>;

// Inserts the text; an equal text already present is kept and the new one dropped.
inline void string_set_insert(StringSet& set, std::string text) { set.insert(std::move(text)); }

// Every simple name, and every piece of a qualified name (split at "::", and separately at
// ".") that begins with an upper-case letter, over all records in order.
StringSet collect_defined_names(std::span<const FileExtraction> records);

// The first generic argument of a type text ("HashMap<String, V>" gives "String"), trimmed;
// none without a '<', without an end, or when empty. A view into `type`.
std::optional<std::string_view> split_generic_args(std::string_view type);

std::optional<std::size_t> find_double_colon(std::string_view text);
std::optional<std::size_t> rfind_double_colon(std::string_view text);

// The bare reason texts of older documents. Never fails: unknown texts become Other.
UnresolvedReason parse_unresolved_reason_text(std::string_view text);

// Worker threads for a machine with `processors` logical processors (0 read as 1).
std::size_t default_worker_count_for(std::size_t processors);
// The same for this machine.
std::size_t default_worker_count();

}  // namespace qov
