#include "lang/plugins/signature.hpp"

#include <cstddef>

#include "core/unicode.hpp"
#include "lang/plugins/node_text.hpp"

namespace qov {

namespace {

// Whether the ':' at `colon` (at bracket depth 0) ends the header, given the counts of '('
// and ')' before it.
bool colon_ends_header(std::string_view text, std::size_t colon, std::size_t opens, std::size_t closes) {
  if (colon == 0) return false;
  const std::string_view rest = text.substr(colon + 1);
  bool candidate = false;
  if (rest.starts_with('\n') || rest.starts_with("\r\n")) {
    candidate = true;
  } else if (!rest.empty()) {
    std::size_t pos = 0;
    const std::int32_t first = decode_utf8(rest, pos);
    if (is_white_space(first)) {
      const std::string_view after = trim_white_space(rest);
      // The rest holds more than white space, and what follows is not a second colon.
      candidate = !after.empty() && after.front() != ':';
    }
  }
  return candidate && opens > 0 && opens == closes;
}

}  // namespace

std::string signature_text(std::string_view text) {
  std::size_t depth = 0;
  std::size_t opens = 0;
  std::size_t closes = 0;
  std::string_view head = text;
  bool cut = false;
  for (std::size_t i = 0; i < text.size() && !cut; ++i) {
    const char c = text[i];
    switch (c) {
      case '(':
        ++opens;
        ++depth;
        break;
      case '[':
      case '<':
        ++depth;
        break;
      case ')':
        ++closes;
        if (depth > 0) --depth;
        break;
      case ']':
      case '>':
        // The '>' of an arrow closes nothing: a function type among the parameters
        // (`done: (Error) -> String = { _ in "" }`) would end the list early and cut the
        // signature at its default value.
        if (c == '>' && i > 0 && text[i - 1] == '-') break;
        if (depth > 0) --depth;
        break;
      case '{':
        cut = depth == 0;
        break;
      case ':':
        cut = depth == 0 && colon_ends_header(text, i, opens, closes);
        break;
      default:
        break;
    }
    if (cut) head = text.substr(0, i);
  }
  std::string sig = collapse_whitespace(head);
  while (!sig.empty() && sig.back() == '{') sig.pop_back();
  while (!sig.empty() && sig.back() == ':') sig.pop_back();
  while (!sig.empty() && sig.back() == '=') sig.pop_back();
  // Trimmed in place: the header is mostly trimmed already, and no copy is made then.
  const std::string_view trimmed = trim_white_space(sig);
  const auto start = static_cast<std::size_t>(trimmed.data() - sig.data());
  sig.erase(start + trimmed.size());
  sig.erase(0, start);
  return sig;
}

}  // namespace qov
