// Qualified-name helpers shared by every resolution pass, the merge and the rollup.
//
// Names use "::" or "." (or both) as separators of equal standing; the one that occurs
// last wins. Every result but `dots_to_double_colons` is a view into the argument, so the
// argument must outlive it. Pure, allocation-free, thread-safe.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace qov {

std::optional<std::pair<std::string_view, std::string_view>> split_qualified_name(std::string_view name);

// The owner segment of a name: a::B::m gives B, <T as Tr>::m gives <T as Tr>.
std::optional<std::string_view> qualifier_of(std::string_view name);

// The head type name of a type or qualifier text: Vec<String> gives Vec, <a::Foo as T> gives Foo.
std::string_view type_head(std::string_view text);

// The owner type of a qualified name: `type_head` of `qualifier_of`, when both give text
// (a::B::m gives B, m::<a::S as T>::f gives S). How the resolution passes name classes.
std::optional<std::string_view> owner_type_of(std::string_view qualified_name);

// The owner's type name, keeping its whole path in the trait-qualified form; never empty.
std::optional<std::string_view> qualifier_self_type(std::string_view name);

// A name's last split, its `owner_type_of` and its `qualifier_self_type`, from one reading of
// the name: for a pass that wants all three of every callable.
struct QualifiedNameParts {
  std::optional<std::pair<std::string_view, std::string_view>> split;
  std::optional<std::string_view> owner_type;
  std::optional<std::string_view> self_type;
};
QualifiedNameParts qualified_name_parts(std::string_view name);

// True when `segment` is one whole "::" piece or one whole "." piece of `name`.
bool has_name_segment(std::string_view segment, std::string_view name);

std::string_view trim_leading_underscores(std::string_view text);

std::optional<std::size_t> rfind_double_colon_xfile(std::string_view text);

std::string dots_to_double_colons(std::string_view text);

// The simple name, generic arguments dropped, of what encloses a callable's owner: SkipList for
// ns::SkipList<Key>::Iterator::Valid, ns for ns::Iterator::Valid; empty when the owner stands
// alone.
std::string_view class_around_owner(std::string_view qualified_name);

}  // namespace qov
