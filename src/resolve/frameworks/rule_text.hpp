// The text comparisons that framework detection and matching share: rule lists (attributes,
// base types, methods, registrar method names) are compared with names from the source
// ignoring ASCII case only, and names are cut at their last separator. Pure and
// allocation-free but `ascii_lowered`.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "core/byte_scan.hpp"

namespace qov {

constexpr char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Same length and the same bytes once A-Z are mapped onto a-z; no other byte is folded, so
// a non-ASCII letter matches only itself.
constexpr bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  }
  return true;
}

// True when some entry of `list` equals `text` ignoring ASCII case.
template <class Text>
bool any_equal_ignoring_ascii_case(std::span<const Text> list, std::string_view text) {
  for (const Text& entry : list) {
    if (equal_ignoring_ascii_case(entry, text)) return true;
  }
  return false;
}

std::string ascii_lowered(std::string_view text);

// The short call-like text of a registration or attribute: name("argument").
std::string call_text(std::string_view name, std::string_view argument);

// Whether an attribute text matches a rule's attribute list: its head (`attribute_head`)
// equals an entry ignoring ASCII case; else the head's last segment after "." or ":" does;
// else, for an entry that holds "(" (such as "unsafe(no_mangle)"), the whole text, trimmed
// and without one leading "#[" and one trailing "]", does.
bool attribute_in_rule_list(std::span<const std::string> entries, std::string_view text);

// The part after the last occurrence of any of `separators`: the whole text when none
// occurs, empty when the text ends with one. A view into `text`.
constexpr std::string_view last_segment(std::string_view text, std::string_view separators) {
  return after_last_byte_of(text, separators);
}

}  // namespace qov
