/*
 * Turns syntax nodes and raw source text into strings, child lists and line numbers. Node text
 * follows one path: node_bytes checks the range, node_text adds the UTF-8 check, and the trimmed,
 * unquoted and owned forms build on that, while the lossy form starts from the bytes directly.
 * Child searches pass for_each_child a callback whose true result ends the walk. Word splitting
 * and white-space collapsing share one scanner that carries its position by reference. Between
 * calls, position is kept only inside a QuotedItems or in the index a caller passes to
 * first_string_child.
 */
#include "lang/plugins/node_text.hpp"

#include <cstring>

#include "core/error.hpp"
#include "core/unicode.hpp"
#include "lang/plugins/char_classes.hpp"

namespace qov {

namespace {

// UTF-8 check with a fast path for ASCII, which is almost every node text.
bool valid_utf8(std::string_view text) {
  std::size_t i = 0;
  const std::size_t n = text.size();
  while (i + 8 <= n) {
    std::uint64_t word;
    std::memcpy(&word, text.data() + i, 8);
    // The mask picks the top bit of each of the eight bytes, so a nonzero result means at least
    // one is not ASCII. Leaving before `i` advances lets the byte loop below find exactly which
    // one.
    if (word & 0x8080808080808080ULL) break;
    i += 8;
  }
  while (i < n && static_cast<unsigned char>(text[i]) < 0x80) ++i;
  // Everything before `i` is ASCII, so the suffix starts on a character boundary and can be
  // checked on its own.
  return i == n || is_valid_utf8(text.substr(i));
}

template <class Entry>
std::string join_qualified(std::span<const Entry> scope, std::string_view name, std::string_view sep) {
  if (scope.empty()) return std::string(name);
  std::size_t size = name.size();
  // Each entry brings one separator: scope {"a", "b"}, name "c" and "::" give 1 + 3 + 3 = 7 bytes,
  // the length of "a::b::c".
  for (const auto& entry : scope) size += entry.size() + sep.size();
  std::string out;
  out.reserve(size);
  for (std::size_t i = 0; i < scope.size(); ++i) {
    if (i > 0) out += sep;
    out += scope[i];
  }
  out += sep;
  out += name;
  return out;
}

bool is_quote(char c) { return c == '\'' || c == '"'; }

}  // namespace

std::string_view node_bytes(TSNode node, std::string_view source) {
  const std::uint32_t start = ts_node_start_byte(node);
  const std::uint32_t end = ts_node_end_byte(node);
  // With start <= end <= size established, the subtraction below cannot wrap and substr cannot
  // throw.
  if (start > end || end > source.size()) {
    invariant_failed("a syntax node's byte range lies outside the source it was parsed from; the tree and its "
                     "source text must always be passed together");
  }
  return source.substr(start, end - start);
}

std::string_view node_text(TSNode node, std::string_view source) {
  const std::string_view bytes = node_bytes(node, source);
  return valid_utf8(bytes) ? bytes : std::string_view();
}

std::string_view node_text_or_empty(TSNode node, std::string_view source) {
  // The null test has to come first, because a null node has no tree from which to read byte
  // offsets.
  return ts_node_is_null(node) ? std::string_view{} : node_text(node, source);
}

std::string node_text_owned(TSNode node, std::string_view source) { return std::string(node_text(node, source)); }

std::string node_text_lossy(TSNode node, std::string_view source) { return to_lossy_text(node_bytes(node, source)); }

std::string nix_node_text_trimmed(TSNode node, std::string_view source) {
  return std::string(trim_white_space(node_text(node, source)));
}

std::string zig_node_text_unquoted(TSNode node, std::string_view source) {
  std::string_view text = node_text(node, source);
  while (!text.empty() && text.front() == '"') text.remove_prefix(1);
  while (!text.empty() && text.back() == '"') text.remove_suffix(1);
  return std::string(text);
}

std::pair<std::uint32_t, std::uint32_t> node_line_span(TSNode node) {
  // Tree-sitter rows count from 0 and the end point is exclusive, so a node on the first row that
  // includes its newline ends at row 1, column 0 and gives {1, 2}.
  return {ts_node_start_point(node).row + 1, ts_node_end_point(node).row + 1};
}

std::vector<TSNode> children_of(TSNode node) {
  std::vector<TSNode> out;
  // for_each_child does its own null check, but this count runs before it and needs a separate
  // guard.
  out.reserve(ts_node_is_null(node) ? 0 : ts_node_child_count(node));
  for_each_child(node, [&](TSNode c) {
    out.push_back(c);
    return false;
  });
  return out;
}

std::vector<TSNode> named_children_of(TSNode node) {
  std::vector<TSNode> out;
  out.reserve(ts_node_is_null(node) ? 0 : ts_node_named_child_count(node));
  for_each_named_child(node, [&](TSNode c) {
    out.push_back(c);
    return false;
  });
  return out;
}

std::optional<TSNode> first_string_child(TSNode node) { return child_of_kind(node, "string"); }

std::optional<TSNode> first_string_child(TSNode node, std::uint32_t& next) {
  std::optional<TSNode> found;
  std::uint32_t index = 0;
  // The old position is saved because `next` is set to the end in advance, which is the right
  // answer if nothing is found. For the children string, comma, string, successive calls starting
  // at 0 leave `next` at 1, then 3, then 3 with no result.
  const std::uint32_t start = next;
  next = ts_node_is_null(node) ? 0 : ts_node_child_count(node);
  for_each_child(node, [&](TSNode c) {
    // Counts skipped and anonymous children too, so that `next` stays an index into the full child
    // list.
    const std::uint32_t i = index++;
    if (i < start || !kind_is(c, "string")) return false;
    found = c;
    next = i + 1;
    return true;
  });
  return found;
}

std::optional<TSNode> child_of_kind(TSNode node, std::string_view kind) {
  std::optional<TSNode> found;
  for_each_child(node, [&](TSNode c) {
    if (!kind_is(c, kind)) return false;
    found = c;
    return true;
  });
  return found;
}

std::string dotted_qualified_name(std::span<const std::string> scope, std::string_view name) {
  return join_qualified(scope, name, ".");
}
std::string dotted_qualified_name(std::span<const std::string_view> scope, std::string_view name) {
  return join_qualified(scope, name, ".");
}
std::string colon_qualified_name(std::span<const std::string> scope, std::string_view name) {
  return join_qualified(scope, name, "::");
}
std::string colon_qualified_name(std::span<const std::string_view> scope, std::string_view name) {
  return join_qualified(scope, name, "::");
}

namespace {

// Whether the character at `pos` is white space; moves `pos` past it. ASCII, almost every
// byte of a source, is told apart without decoding.
bool white_space_at(std::string_view text, std::size_t& pos) {
  // Requires `pos` < text.size(); both callers test this in their loop conditions.
  const auto b = static_cast<unsigned char>(text[pos]);
  if (b < 0x80) {
    ++pos;
    return b == ' ' || (b >= 0x09 && b <= 0x0D);
  }
  return is_white_space(decode_utf8(text, pos));
}

// The next maximal run of non-white-space characters at or after `pos` (empty when none is
// left); `pos` moves past it.
std::string_view next_word(std::string_view text, std::size_t& pos) {
  // Skips white space, then extends the word. The first loop has already moved `pos` past the
  // word's first character, so `end` starts there. For " ab c" from 0, start becomes 1, end goes
  // from 2 to 3, and `pos` stops at 4, past the blank, returning "ab".
  std::size_t start = pos;
  while (pos < text.size()) {
    const std::size_t at = pos;
    if (!white_space_at(text, pos)) {
      start = at;
      break;
    }
    // Keeps `start` level with `pos`, so text with only white space left gives an empty word,
    // which is what ends the callers' loops.
    start = pos;
  }
  std::size_t end = pos;
  while (pos < text.size()) {
    if (white_space_at(text, pos)) break;
    end = pos;
  }
  return text.substr(start, end - start);
}

}  // namespace

std::vector<std::string_view> split_words(std::string_view text) {
  std::vector<std::string_view> words;
  std::size_t pos = 0;
  for (std::string_view word = next_word(text, pos); !word.empty(); word = next_word(text, pos)) words.push_back(word);
  return words;
}

std::string collapse_whitespace(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  for (std::string_view word = next_word(text, pos); !word.empty(); word = next_word(text, pos)) {
    // The blank goes before every word but the first, so none is left at either end. Each one
    // stands for at least one white-space character of the input, so the reserved size suffices.
    if (!out.empty()) out.push_back(' ');
    out += word;
  }
  return out;
}

std::vector<std::string_view> split_collect_char(std::string_view text, char sep) {
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  while (true) {
    const std::size_t hit = text.find(sep, start);
    if (hit == std::string_view::npos) {
      pieces.push_back(text.substr(start));
      return pieces;
    }
    pieces.push_back(text.substr(start, hit - start));
    // After a trailing separator `start` equals the text size, where substr is still valid and
    // gives the final empty piece: "a," yields "a" and "".
    start = hit + 1;
  }
}

std::optional<std::string_view> QuotedItems::next() {
  while (!done_) {
    std::size_t end = pos_;
    while (end < text_.size() && text_[end] != a_ && text_[end] != b_) ++end;
    std::string_view piece = text_.substr(pos_, end - pos_);
    if (end >= text_.size()) {
      // Marks the last piece but still processes it in this pass; if it is then dropped, the loop
      // condition ends the sequence.
      done_ = true;
    } else {
      pos_ = end + 1;
    }
    // Trimming happens once, before the quotes come off, so blanks inside the quotes stay part of
    // the item.
    piece = trim_white_space(piece);
    while (!piece.empty() && is_quote(piece.front())) piece.remove_prefix(1);
    while (!piece.empty() && is_quote(piece.back())) piece.remove_suffix(1);
    // Compared after unquoting, so a quoted "None" is dropped just like a bare one.
    if (piece.empty() || piece == "None") continue;
    return piece;
  }
  return std::nullopt;
}

std::vector<std::string_view> QuotedItems::collect() {
  std::vector<std::string_view> out;
  while (auto item = next()) out.push_back(*item);
  return out;
}

QuotedItems split_quoted_items(std::string_view text, char a, char b) { return QuotedItems(text, a, b); }

bool starts_with_uppercase(std::string_view text) {
  if (text.empty()) return false;
  std::size_t pos = 0;
  return is_upper_case(decode_utf8(text, pos));
}

bool is_method_like_name(std::string_view text) {
  // The empty check must precede front(), and the limit counts bytes, not characters.
  if (text.empty() || text.size() > 100) return false;
  const char first = text.front();
  if (!((first >= 'a' && first <= 'z') || first == '_')) return false;
  bool any_alnum = false;
  std::size_t pos = 0;
  while (pos < text.size()) {
    // Only the first character is limited to ASCII; later ones are decoded whole, so a non-ASCII
    // letter is judged as one character. "save!" passes, while "__" fails for lack of an
    // alphanumeric.
    const std::int32_t cp = decode_utf8(text, pos);
    if (is_alphanumeric(cp)) {
      any_alnum = true;
    } else if (cp != '!' && cp != '?' && cp != '_') {
      return false;
    }
  }
  return any_alnum;
}

bool is_lean_tactic_modifier(std::string_view text) {
  return text == "at" || text == "only" || text == "with" || text == "from" || text == "using" ||
         text == "generalizing";
}

std::string lean_signature_text(std::string_view text) {
  // The three bracket kinds share one counter, so a default value does not end the signature: "def
  // f (n : Nat := 0) : Nat := n" passes the first ":=" at depth 1 and is cut at the second, giving
  // "def f (n : Nat := 0) : Nat".
  std::size_t depth = 0;
  std::string_view kept = text;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '(' || c == '[' || c == '{') {
      ++depth;
    } else if (c == ')' || c == ']' || c == '}') {
      // An unmatched closing bracket leaves the unsigned depth at 0 instead of wrapping it, which
      // would hide every later ":=".
      if (depth > 0) --depth;
    } else if (c == ':' && depth == 0 && i + 1 < text.size() && text[i + 1] == '=') {
      kept = text.substr(0, i);
      break;
    }
  }
  // Searches only what the ":=" cut kept, so a " where" inside the body has no effect.
  const std::size_t where = kept.find(" where");
  if (where != std::string_view::npos) kept = kept.substr(0, where);
  return collapse_whitespace(kept);
}

std::string unknown_callable_name() { return "<unknown>"; }

std::string to_owned_string(std::string_view text) { return std::string(text); }

}  // namespace qov
