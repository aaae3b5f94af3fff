/*
 * Reads parameter names out of signature text and checks a call's keyword arguments against them.
 * The parameter list is first cut out at its closing bracket, then split at its top-level commas.
 * names_take_keywords is of use only after takes_any_keyword returned false, because a true return
 * adds no names.
 */
#include "resolve/keyword_parameters.hpp"

#include <algorithm>

#include "core/byte_scan.hpp"
#include "core/unicode.hpp"

namespace qov {
namespace {

bool opens(char c) { return c == '(' || c == '[' || c == '{'; }
bool closes(char c) { return c == ')' || c == ']' || c == '}'; }

bool is_ascii_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// `trim_white_space`, with the ASCII ends of a text trimmed here: only an end that is not
// ASCII is left to the Unicode rule.
std::string_view trim_spaces(std::string_view text) {
  std::size_t first = 0;
  std::size_t last = text.size();
  while (first < last && is_ascii_space(text[first])) ++first;
  while (last > first && is_ascii_space(text[last - 1])) --last;
  text = text.substr(first, last - first);
  // The casts matter where char is signed: a byte of 0x80 or more would compare as negative and
  // miss the Unicode trim.
  if (!text.empty() &&
      (static_cast<unsigned char>(text.front()) >= 0x80 || static_cast<unsigned char>(text.back()) >= 0x80)) {
    return trim_white_space(text);
  }
  return text;
}

}  // namespace

bool takes_any_keyword(std::string_view signature, std::vector<std::string_view>& names) {
  const std::size_t open = signature.find('(');
  if (open == std::string_view::npos) return true;
  std::string_view params = signature.substr(open + 1);
  {
    int depth = 0;
    for (std::size_t i = 0; i < params.size(); ++i) {
      const char c = params[i];
      // Tested before the depth changes: in "(a, b=(1, 2), c) -> (x)" the inner ")" only lowers
      // the depth, and the one after c ends the list.
      if (c == ')' && depth == 0) {
        params = params.substr(0, i);
        break;
      }
      if (opens(c)) ++depth;
      if (closes(c)) --depth;
    }
  }
  // `names` may already hold entries of other signatures, so a "**" found late must undo only what
  // was added after this mark.
  const std::size_t kept = names.size();
  bool catch_all = false;
  auto take = [&](std::string_view piece) {
    piece = trim_spaces(piece);
    if (piece.starts_with("**")) {
      catch_all = true;
      return;
    }
    while (piece.starts_with('*')) piece.remove_prefix(1);
    // "a: int = 3" leaves "a", while a lone "*" leaves an empty piece that adds no name.
    piece = trim_spaces(piece.substr(0, first_byte_of(piece, "=:")));
    if (!piece.empty()) names.push_back(piece);
  };
  int depth = 0;
  std::size_t start = 0;
  for (std::size_t i = 0; i < params.size() && !catch_all; ++i) {
    const char c = params[i];
    if (opens(c)) ++depth;
    if (closes(c)) --depth;
    if (c == ',' && depth == 0) {
      take(params.substr(start, i - start));
      start = i + 1;
    }
  }
  if (!catch_all) take(params.substr(start));
  if (catch_all || names.size() == kept) {
    names.resize(kept);
    return true;
  }
  return false;
}

bool names_take_keywords(std::span<const std::string_view> names, std::span<const std::string> keywords) {
  return std::all_of(keywords.begin(), keywords.end(), [&](const std::string& k) {
    return std::find(names.begin(), names.end(), std::string_view(k)) != names.end();
  });
}

}  // namespace qov
