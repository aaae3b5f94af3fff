// The handler lookups that the registrar and worker-module stages share, exposed for tests.
// All read the context only and are safe from many threads.
#pragma once

#include <optional>
#include <string_view>

#include "resolve/frameworks/match_context.hpp"

namespace qov {

// A non-empty text whose first character is a letter (ASCII or Unicode alphabetic) or "_"
// and whose every character is a letter, a digit (ASCII or Unicode numeric) or "_".
bool is_identifier(std::string_view text);

// The callable of that simple name in `file`, else the only one of that name anywhere;
// none when the name is unknown or ambiguous outside `file`.
std::optional<CallableId> resolve_by_name(const CallableNameIndex& index, std::string_view name, FileId file);

// Finds `name` as a member of `owner`, trying in turn: the name alone when there is no owner;
// the exact owner; owners whose last segment (after ":", "." or "\") equals `owner` ignoring
// ASCII case, or `owner` without a "Controller" suffix; the module (file stem) `owner`.
// A step with two or more candidates gives way to the next.
std::optional<CallableId> resolve_owner_member(const CallableNameIndex& index, std::optional<std::string_view> owner,
                                               std::string_view name, FileId file);

// Whether a callable of a module loaded by path (or of a worker module) is one of its
// entries: a function that the module exports when it has an export list, else one that no
// other callable of its file calls.
bool is_module_entry_candidate(const FrameworkMatchContext& ctx, const CallableNode& callable, FileId file);

}  // namespace qov
