/*
 * Cuts names and string arguments out of attribute texts by plain character scans, without parsing
 * the language, so a malformed text gives a shorter name or no value rather than an error.
 */
#include "resolve/deadcode/attributes.hpp"

#include "core/unicode.hpp"

namespace qov {

std::string_view attribute_head(std::string_view text) {
  std::string_view t = trim_white_space(text);
  if (t.starts_with("#[")) t.remove_prefix(2);
  if (t.starts_with('[')) t.remove_prefix(1);
  if (t.starts_with('@')) t.remove_prefix(1);
  if (t.ends_with(']')) t.remove_suffix(1);
  // Without the character, find gives npos and substr keeps the whole text. "[HttpGet("/x")]" has
  // lost its brackets by now and is cut to "HttpGet".
  t = t.substr(0, t.find('('));
  t = t.substr(0, t.find('='));
  return trim_white_space(t);
}

std::optional<std::string> attribute_first_string_arg(std::string_view text) {
  const std::size_t open = text.find('(');
  if (open == std::string_view::npos) return std::nullopt;
  const std::size_t quote_at = text.find_first_of("\"'", open + 1);
  if (quote_at == std::string_view::npos) return std::nullopt;
  const char quote = text[quote_at];
  for (std::size_t i = quote_at + 1; i < text.size(); ++i) {
    if (text[i] == '\\') {
      ++i;  // the escaped byte is part of the contents, whatever it is
      continue;
    }
    if (text[i] == quote) return std::string(text.substr(quote_at + 1, i - quote_at - 1));
  }
  return std::nullopt;
}

std::string_view runtime_callback_name(std::string_view language, std::string_view simple_name) {
  if (language != "objc") return simple_name;
  const std::size_t colon = simple_name.find(':');
  // A name that starts with a colon has no first keyword and is returned whole instead of as an
  // empty name.
  return colon == 0 || colon == std::string_view::npos ? simple_name : simple_name.substr(0, colon);
}

}  // namespace qov
