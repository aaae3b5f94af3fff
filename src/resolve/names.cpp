/*
 * Takes a qualified callable name apart from the right and derives the type that owns the
 * callable. The cut made by split_qualified_name feeds qualifier_of_split, and the qualifier it
 * gives is read in two ways, by owner_type_of_qualifier for the short name and by
 * self_type_of_qualifier for the fuller one. A name without a separator travels through this chain
 * as nullopt. The public functions run the same chain in part or whole, so qualified_name_parts
 * agrees with the single-answer ones.
 */
#include "resolve/names.hpp"

#include "core/unicode.hpp"

namespace qov {
namespace {

// Cut at the first '<', drop every trailing '>', trim.
std::string_view strip_generics(std::string_view text) {
  const std::size_t lt = text.find('<');
  if (lt != std::string_view::npos) text = text.substr(0, lt);
  while (!text.empty() && text.back() == '>') text.remove_suffix(1);
  return trim_white_space(text);
}

// Tests the pieces between separators for equality, the last one running to the end of the name.
// `sep` must not be empty, or `start` would stop advancing and the loop would not end.
bool any_piece_equals(std::string_view name, std::string_view sep, std::string_view segment) {
  std::size_t start = 0;
  while (true) {
    const std::size_t at = name.find(sep, start);
    const std::string_view piece = name.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start);
    if (piece == segment) return true;
    if (at == std::string_view::npos) return false;
    start = at + sep.size();
  }
}

}  // namespace

std::optional<std::pair<std::string_view, std::string_view>> split_qualified_name(std::string_view name) {
  // One scan from the end: the first separator met is the last one in the name.
  for (std::size_t i = name.size(); i-- > 0;) {
    if (name[i] == '.') return std::pair{name.substr(0, i), name.substr(i + 1)};
    // The scan meets the second colon of a pair first, so the left part ends at i - 1: in a::b, i
    // is 2 and the halves are a and b. A lone colon is passed over.
    if (name[i] == ':' && i > 0 && name[i - 1] == ':') return std::pair{name.substr(0, i - 1), name.substr(i + 1)};
  }
  return std::nullopt;
}

namespace {

std::optional<std::string_view> qualifier_of_split(const std::optional<std::pair<std::string_view, std::string_view>>& split) {
  if (!split) return std::nullopt;
  const std::string_view qualifier = split->first;
  // The trait form is tested before the inner split, because the trait's own path may hold the
  // last separator: splitting <T as x::Tr> would give Tr> instead of the whole bracketed text.
  if (qualifier.find(" as ") != std::string_view::npos) {
    const std::size_t lt = qualifier.find('<');
    if (lt == std::string_view::npos) return std::nullopt;
    return qualifier.substr(lt);
  }
  if (const auto inner = split_qualified_name(qualifier)) return inner->second;
  return qualifier;
}

std::optional<std::string_view> owner_type_of_qualifier(std::optional<std::string_view> qualifier) {
  if (!qualifier) return std::nullopt;
  const std::string_view head = type_head(*qualifier);
  // A name such as ::m has an empty qualifier, which counts as no owner.
  if (head.empty()) return std::nullopt;
  return head;
}

std::optional<std::string_view> self_type_of_qualifier(std::optional<std::string_view> owner) {
  if (!owner) return std::nullopt;
  std::string_view text = *owner;
  if (!text.empty() && text.front() == '<') text.remove_prefix(1);
  std::string_view result;
  const std::size_t as = text.find(" as ");
  if (as != std::string_view::npos) {
    result = trim_white_space(text.substr(0, as));
  } else {
    result = strip_generics(text);
  }
  if (result.empty()) return std::nullopt;
  return result;
}

}  // namespace

std::optional<std::string_view> qualifier_of(std::string_view name) { return qualifier_of_split(split_qualified_name(name)); }

// Only the trait form loses its path here: <a::Foo as T> gives Foo, but a::Vec<String> gives
// a::Vec. Owner lookups still get a bare name, since the qualifier was already cut to its last
// segment.
std::string_view type_head(std::string_view text) {
  if (!text.empty() && text.front() == '<') text.remove_prefix(1);
  const std::size_t as = text.find(" as ");
  if (as != std::string_view::npos) {
    const std::string_view before = trim_white_space(text.substr(0, as));
    const std::size_t sep = before.rfind("::");
    return sep == std::string_view::npos ? before : before.substr(sep + 2);
  }
  return strip_generics(text);
}

std::optional<std::string_view> owner_type_of(std::string_view qualified_name) {
  return owner_type_of_qualifier(qualifier_of(qualified_name));
}

std::optional<std::string_view> qualifier_self_type(std::string_view name) { return self_type_of_qualifier(qualifier_of(name)); }

// For m::<a::S as T>::f the split is m::<a::S as T> and f, the owner type S and the self type
// a::S.
QualifiedNameParts qualified_name_parts(std::string_view name) {
  QualifiedNameParts parts;
  parts.split = split_qualified_name(name);
  const std::optional<std::string_view> qualifier = qualifier_of_split(parts.split);
  parts.owner_type = owner_type_of_qualifier(qualifier);
  parts.self_type = self_type_of_qualifier(qualifier);
  return parts;
}

// The two separators are tried in separate passes, so a piece bounded by one of each does not
// match: in a::b.c the pieces are a, b.c, a::b and c, but not b.
bool has_name_segment(std::string_view segment, std::string_view name) {
  return any_piece_equals(name, "::", segment) || any_piece_equals(name, ".", segment);
}

std::string_view trim_leading_underscores(std::string_view text) {
  const std::size_t first = text.find_first_not_of('_');
  return first == std::string_view::npos ? std::string_view{} : text.substr(first);
}

std::optional<std::size_t> rfind_double_colon_xfile(std::string_view text) {
  const std::size_t at = text.rfind("::");
  if (at == std::string_view::npos) return std::nullopt;
  return at;
}

std::string dots_to_double_colons(std::string_view text) {
  std::string out;
  // Each dot grows the text by one byte, so up to eight dots fit without another allocation.
  out.reserve(text.size() + 8);
  for (char c : text) {
    if (c == '.') {
      out += "::";
    } else {
      out.push_back(c);
    }
  }
  return out;
}

std::string_view class_around_owner(std::string_view qualified_name) {
  const auto method = split_qualified_name(qualified_name);
  if (!method) return {};
  const auto owner = split_qualified_name(method->first);
  if (!owner) return {};
  const auto around = split_qualified_name(owner->first);
  // With ns::SkipList<Key>::Iterator::Valid, owner->first is ns::SkipList<Key>, and the third
  // split leaves SkipList<Key> for type_head to shorten.
  return type_head(around ? around->second : owner->first);
}

}  // namespace qov
