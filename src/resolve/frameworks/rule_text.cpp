/*
 * Makes lowered and call-like texts and matches an attribute's text with a rule's list, widening
 * from its head to the head's last segment to the whole text.
 */
#include "resolve/frameworks/rule_text.hpp"

#include "core/unicode.hpp"
#include "resolve/deadcode/attributes.hpp"

namespace qov {

std::string ascii_lowered(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = ascii_lower(c);
  return out;
}

std::string call_text(std::string_view name, std::string_view argument) {
  std::string out(name);
  out += "(\"";
  out += argument;
  out += "\")";
  return out;
}

bool attribute_in_rule_list(std::span<const std::string> entries, std::string_view text) {
  if (entries.empty()) return false;
  const std::string_view head = attribute_head(text);
  if (any_equal_ignoring_ascii_case(entries, head)) return true;
  if (any_equal_ignoring_ascii_case(entries, last_segment(head, ".:"))) return true;
  std::string_view bare = trim_white_space(text);
  if (bare.starts_with("#[")) bare.remove_prefix(2);
  if (bare.ends_with(']')) bare.remove_suffix(1);
  // "#[unsafe(no_mangle)]" has become "unsafe(no_mangle)" here. Entries without "(" are passed
  // over, as they are meant for the head comparisons above.
  for (const std::string& entry : entries) {
    if (entry.find('(') != std::string::npos && equal_ignoring_ascii_case(entry, bare)) return true;
  }
  return false;
}

}  // namespace qov
