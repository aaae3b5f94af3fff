// Signature normalisation for the C-family declaration linker.
#include "lang/plugins/cpp_signature.hpp"

#include <array>
#include <climits>
#include <cstdint>
#include <vector>

#include "core/unicode.hpp"
#include "lang/plugins/node_text.hpp"

namespace qov {
namespace {

// Reduces a C-family signature to a text that can be compared byte for byte. Comments are removed
// first, then the first balanced parenthesis group is split at its top-level commas and each piece
// is normalised alone. The text after the group, up to a body or semicolon, yields the qualifiers,
// which are written ahead of the parameters. The functions share no mutable state, so the order of
// steps within each one is what matters.
constexpr std::array<std::string_view, 18> kBuiltinTypeWords = {
    "int",      "void",     "char",    "bool",    "long",     "auto",     "float",    "short",    "const",
    "double",   "signed",   "size_t",  "wchar_t", "char8_t",  "unsigned", "volatile", "char16_t", "char32_t"};

// Words after which an identifier is still part of the type: `struct Node` and `const Widget` keep
// their last word, while `const Widget w` loses `w` because the word before it is `Widget`.
constexpr std::array<std::string_view, 7> kElaboratingWords = {"enum",   "class",    "union",   "const",
                                                               "struct", "typename", "volatile"};

bool contains(std::span<const std::string_view> words, std::string_view w) {
  for (const std::string_view x : words) {
    if (x == w) return true;
  }
  return false;
}

// One step of the bracket depth: "(", "<", "[" open; ")", ">", "]" close. Saturates low.
void step_depth(std::int32_t& depth, char c) {
  if (c == '(' || c == '<' || c == '[') {
    if (depth < INT32_MAX) ++depth;
  } else if (c == ')' || c == '>' || c == ']') {
    if (depth > INT32_MIN) --depth;
  }
}

std::string remove_comments(std::string_view hint) {
  std::string out;
  out.reserve(hint.size());
  std::size_t i = 0;
  while (i < hint.size()) {
    if (hint[i] == '/' && i + 1 < hint.size() && hint[i + 1] == '*') {
      const std::size_t end = hint.find("*/", i + 2);
      i = end == std::string_view::npos ? hint.size() : end + 2;
      out += ' ';
    } else if (hint[i] == '/' && i + 1 < hint.size() && hint[i + 1] == '/') {
      const std::size_t end = hint.find('\n', i + 2);
      i = end == std::string_view::npos ? hint.size() : end + 1;
      out += ' ';
    } else {
      out += hint[i++];
    }
  }
  return out;
}

void replace_all(std::string& text, std::string_view from, std::string_view to) {
  std::size_t pos = 0;
  while ((pos = text.find(from, pos)) != std::string::npos) {
    text.replace(pos, from.size(), to);
    // Continues after the inserted text, so a replacement is not scanned again. `from` must not be
    // empty, or an empty `to` would keep the loop at one position.
    pos += to.size();
  }
}

std::string normalise_parameter(std::string_view piece) {
  // a. Default argument.
  std::int32_t depth = 0;
  for (std::size_t i = 0; i < piece.size(); ++i) {
    // Cut before the name is looked for, since `int n = 4` would otherwise end in `4`. An equals
    // sign inside brackets, as in `A<N == 2> x`, is at depth 1 and stays.
    if (piece[i] == '=' && depth == 0) {
      piece = piece.substr(0, i);
      break;
    }
    step_depth(depth, piece[i]);
  }
  piece = trim_white_space(piece);
  // b, c. Words; a name written against its array brackets loses the name.
  const std::string collapsed = collapse_whitespace(piece);
  std::vector<std::string> words;
  for (const std::string_view w : split_collect_char(collapsed, ' ')) {
    if (w.empty()) continue;
    const std::size_t bracket = w.find('[');
    // `int a[3]` becomes the words `int` and `[3]`, which the later steps join to `int[3]` and
    // turn into `int*`.
    if (bracket != std::string_view::npos && bracket > 0 && is_param_name(w.substr(0, bracket))) {
      words.emplace_back(w.substr(bracket));
    } else {
      words.emplace_back(w);
    }
  }
  // d. The last word, when it is the parameter's name.
  if (!words.empty()) {
    const std::string& last = words.back();
    const std::size_t marks = last.find_first_not_of("*&");
    const std::string_view prefix = std::string_view(last).substr(0, std::min(marks, last.size()));
    // Handles marks written against the name: `*p` leaves `*`. A word made only of marks has no
    // name to drop, and `marks` is then npos, so it must be tested before the substr.
    if (!prefix.empty() && marks != std::string::npos && is_param_name(std::string_view(last).substr(marks))) {
      words.back() = std::string(prefix);
    } else if (words.size() >= 2 && is_param_name(last) &&
               !contains(kElaboratingWords, words[words.size() - 2])) {
      words.pop_back();
    }
  }
  // e. Joined.
  std::string text;
  for (const std::string& w : words) {
    if (!text.empty()) text += ' ';
    text += w;
  }
  // f. No blank beside a pointer or reference mark.
  std::string tight;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == ' ') {
      const bool before = i > 0 && (text[i - 1] == '*' || text[i - 1] == '&');
      const bool after = i + 1 < text.size() && (text[i + 1] == '*' || text[i + 1] == '&');
      if (before || after) continue;
    }
    tight += text[i];
  }
  // g, h.
  replace_all(tight, " [", "[");
  // Applies at any nesting level: `std::vector<std::string>` becomes `vector<string>`.
  replace_all(tight, "std::", "");
  // i. Array to pointer.
  if (!tight.empty() && tight.back() == ']') {
    const std::size_t open = tight.rfind('[');
    if (open != std::string::npos) {
      std::string_view head = std::string_view(tight).substr(0, open);
      while (!head.empty() && is_white_space(static_cast<unsigned char>(head.back()))) head.remove_suffix(1);
      // `head` views `tight`, so its characters are copied into a new string before `tight` is
      // assigned.
      tight = std::string(head) + "*";
    }
  }
  return tight;
}

}  // namespace

bool is_param_name(std::string_view word) {
  if (word.empty()) return false;
  auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; };
  if (!letter(word.front())) return false;
  for (const char c : word) {
    if (!letter(c) && !(c >= '0' && c <= '9')) return false;
  }
  // Without this exclusion, an unnamed `unsigned int` would lose `int` as if it were a name.
  return !contains(kBuiltinTypeWords, word);
}

std::string strip_keyword_call(std::string_view text, std::string_view keyword) {
  const std::size_t at = text.find(keyword);
  if (at == std::string_view::npos) return std::string(text);
  const std::string_view rest = trim_start_white_space(text.substr(at + keyword.size()));
  if (!rest.starts_with('(')) return std::string(text);
  int depth = 0;
  for (std::size_t i = 0; i < rest.size(); ++i) {
    if (rest[i] == '(') ++depth;
    // Counting depth removes a nested group such as `noexcept(noexcept(f()))` whole. If the group
    // never closes, the text comes back unchanged.
    if (rest[i] == ')' && --depth == 0) return std::string(text.substr(0, at)) + std::string(rest.substr(i + 1));
  }
  return std::string(text);
}

// Depth counting handles nesting: `Map<K, Box<V>>::at` gives `Map::at`. A `<` that is never closed
// drops everything after it.
std::string strip_template_args(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t depth = 0;
  for (const char c : text) {
    if (c == '<') {
      ++depth;
    } else if (c == '>') {
      if (depth > 0) {
        --depth;
      } else {
        out += c;
      }
    } else if (depth == 0) {
      out += c;
    }
  }
  return out;
}

// `void f(const std::string& s, int a[4]) const;` gives `const|const string&|int*`.
std::optional<std::string> cpp_signature(std::string_view hint) {
  const std::string cleaned = remove_comments(hint);
  const std::size_t open = cleaned.find('(');
  if (open == std::string::npos) return std::nullopt;
  std::size_t close = std::string::npos;
  int depth = 0;
  for (std::size_t i = open; i < cleaned.size(); ++i) {
    if (cleaned[i] == '(') ++depth;
    // Matching by depth keeps a parameter like `int (*cb)(int)` from ending the list early.
    if (cleaned[i] == ')' && --depth == 0) {
      close = i;
      break;
    }
  }
  if (close == std::string::npos) return std::nullopt;
  const std::string_view params = std::string_view(cleaned).substr(open + 1, close - open - 1);
  std::string_view tail = std::string_view(cleaned).substr(close + 1);

  std::vector<std::string> normalised;
  std::int32_t pdepth = 0;
  std::size_t start = 0;
  // Runs one step past the end so that the last parameter, which no comma follows, is also stored.
  for (std::size_t i = 0; i <= params.size(); ++i) {
    // The comma in `std::map<int, int>` is at depth 1 and does not split.
    if (i == params.size() || (params[i] == ',' && pdepth == 0)) {
      const std::string_view piece = trim_white_space(params.substr(start, i - start));
      if (!piece.empty()) normalised.push_back(normalise_parameter(piece));
      start = i + 1;
      continue;
    }
    step_depth(pdepth, params[i]);
  }
  // Makes `f(void)` equal to `f()`.
  if (normalised.size() == 1 && normalised.front() == "void") normalised.clear();

  tail = tail.substr(0, std::min(tail.find_first_of(";{"), tail.size()));
  // Conditions go first, because the `&&` in `noexcept(a && b)` would otherwise be read as a
  // reference qualifier.
  std::string quals = strip_keyword_call(strip_keyword_call(tail, "noexcept"), "throw");
  quals = quals.substr(0, std::min(quals.find('='), quals.size()));
  // Qualifiers are collected in a fixed order, so `volatile const` and `const volatile` agree;
  // other words such as `override` are ignored.
  std::vector<std::string_view> qualifiers;
  if (quals.find("const") != std::string::npos) qualifiers.push_back("const");
  if (quals.find("volatile") != std::string::npos) qualifiers.push_back("volatile");
  // Tested before the single mark, which would also match `&&`.
  if (quals.find("&&") != std::string::npos) {
    qualifiers.push_back("&&");
  } else if (quals.find('&') != std::string::npos) {
    qualifiers.push_back("&");
  }
  std::string out;
  for (std::size_t i = 0; i < qualifiers.size(); ++i) {
    if (i > 0) out += ' ';
    out += qualifiers[i];
  }
  // Written even without qualifiers, so the first field is always the qualifiers; `void f()` gives
  // just `|`.
  out += '|';
  for (std::size_t i = 0; i < normalised.size(); ++i) {
    if (i > 0) out += '|';
    out += normalised[i];
  }
  return out;
}

}  // namespace qov
