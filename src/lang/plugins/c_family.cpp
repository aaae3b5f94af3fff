// Records the C-family plugins share: whole-node callables and include imports.
#include "lang/plugins/c_family.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <vector>
#include <utility>

#include "core/unicode.hpp"
#include "lang/plugins/char_classes.hpp"
#include "lang/plugins/node_text.hpp"
#include "lang/plugins/signature.hpp"
#include "lang/plugins/span_facts.hpp"

namespace qov {
namespace {

// Whether `word` is one of the text's words: maximal runs of letters, digits and '_'.
bool has_word(std::string_view text, std::string_view word) {
  // A word of the text is a piece of it: most heads hold none of the words asked for, and
  // are then not decoded at all.
  if (text.find(word) == std::string_view::npos) return false;
  std::size_t pos = 0;
  std::size_t start = 0;
  while (pos <= text.size()) {
    const std::size_t at = pos;
    const std::int32_t cp = pos < text.size() ? decode_utf8(text, pos) : -1;
    if (at == text.size()) ++pos;
    const bool in_word = cp == '_' || (cp >= 0 && is_alphanumeric(cp));
    if (!in_word) {
      if (text.substr(start, at - start) == word) return true;
      start = pos;
    }
  }
  return false;
}

constexpr std::array<std::string_view, 3> kCudaQualifiers = {"__global__", "__device__", "__host__"};

}  // namespace

void append_head_tags(ExtractedCallable& c, TSNode node, std::string_view source) {
  const std::size_t start = std::min<std::size_t>(ts_node_start_byte(node), source.size());
  const std::size_t end = std::min<std::size_t>(std::max<std::size_t>(ts_node_end_byte(node), start), source.size());
  const std::string_view whole = source.substr(start, end - start);
  const std::size_t head_end = start + std::min(whole.find_first_of(";{"), whole.size());
  const std::string_view head = source.substr(start, head_end - start);
  for (const std::string_view q : kCudaQualifiers) {
    if (has_word(head, q)) c.attributes.emplace_back(q);
  }
  const std::size_t newline = start == 0 ? std::string_view::npos : source.rfind('\n', start - 1);
  const std::size_t line_start = newline == std::string_view::npos ? 0 : newline + 1;
  if (has_word(source.substr(line_start, head_end - line_start), "JNIEXPORT")) c.attributes.emplace_back("JNIEXPORT");
}

std::string without_c_comments(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const char ch = text[i];
    if (ch == '"' || ch == '\'') {
      // A literal is copied whole, so a "//" inside it (a URL in a default argument) stays.
      std::size_t end = i + 1;
      while (end < text.size() && text[end] != ch && text[end] != '\n') end += text[end] == '\\' ? 2 : 1;
      end = std::min(end + 1, text.size());
      out.append(text.substr(i, end - i));
      i = end;
    } else if (ch == '/' && i + 1 < text.size() && text[i + 1] == '*') {
      const std::size_t end = text.find("*/", i + 2);
      i = end == std::string_view::npos ? text.size() : end + 2;
      out += ' ';
    } else if (ch == '/' && i + 1 < text.size() && text[i + 1] == '/') {
      const std::size_t end = text.find('\n', i + 2);
      i = end == std::string_view::npos ? text.size() : end;
      out += ' ';
    } else {
      out += ch;
      ++i;
    }
  }
  return out;
}

ExtractedCallable c_family_callable(TSNode node, std::string_view source, std::string name,
                                    std::string qualified_name, std::uint8_t is_definition,
                                    ExtractedCallableKind kind) {
  ExtractedCallable c = callable_spanning(node, std::move(name), std::move(qualified_name));
  // Comments go before the text is cut and put on one line: a line comment would otherwise
  // swallow the parameters after it, and a bracket or brace inside a comment would move
  // where the header ends.
  const std::string_view whole = node_text(node, source);
  c.signature = whole.find('/') == std::string_view::npos ? signature_text(whole)
                                                          : signature_text(without_c_comments(whole));
  c.is_definition = is_definition;
  c.vis = Visibility::Unknown;
  c.kind = kind;
  return c;
}

namespace {

std::string_view trim_chars(std::string_view text, std::string_view chars) {
  while (!text.empty() && chars.find(text.front()) != std::string_view::npos) text.remove_prefix(1);
  while (!text.empty() && chars.find(text.back()) != std::string_view::npos) text.remove_suffix(1);
  return text;
}

}  // namespace

void end_before_final_line_break(ExtractedCallable& c, std::string_view source) {
  if (c.end_byte <= c.start_byte || c.end_byte > source.size() || source[c.end_byte - 1] != '\n') return;
  --c.end_byte;
  if (c.end_byte > c.start_byte && source[c.end_byte - 1] == '\r') --c.end_byte;
  if (c.end_line > c.start_line) --c.end_line;
}

bool push_c_include(FileExtraction& out, TSNode directive, TSNode path, std::string_view source) {
  if (ts_node_is_null(path)) return false;
  const std::string_view kind = ts_node_type(path);
  std::string_view target;
  std::string_view fact;
  if (kind == "string_literal" || kind == "string_content") {
    target = trim_chars(node_text(path, source), "\"");
    fact = "include";
  } else if (kind == "system_lib_string") {
    target = trim_chars(node_text(path, source), "<>");
    fact = "system-include";
  } else {
    return false;
  }
  if (target.empty()) return false;
  out.imports.push_back(import_at(directive, std::string(fact), std::string(target)));
  return true;
}

}  // namespace qov

namespace qov {
namespace {

bool word_byte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

bool blank_byte(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The end of the word starting at `at` (at itself when no word starts there).
std::size_t word_end(std::string_view t, std::size_t at) {
  while (at < t.size() && word_byte(t[at])) ++at;
  return at;
}

std::size_t skip_blanks(std::string_view t, std::size_t at) {
  while (at < t.size() && blank_byte(t[at])) ++at;
  return at;
}

// Past blanks and comments.
std::size_t skip_blanks_and_comments(std::string_view t, std::size_t at) {
  while (true) {
    at = skip_blanks(t, at);
    if (at + 1 >= t.size() || t[at] != '/' || (t[at + 1] != '/' && t[at + 1] != '*')) return at;
    const std::size_t end = t[at + 1] == '/' ? t.find('\n', at) : t.find("*/", at + 2);
    if (end == std::string_view::npos) return t.size();
    at = t[at + 1] == '/' ? end : end + 2;
  }
}

bool macro_word(std::string_view w) {
  bool letter = false;
  for (char c : w) {
    if (c >= 'A' && c <= 'Z') {
      letter = true;
    } else if (!((c >= '0' && c <= '9') || c == '_')) {
      return false;
    }
  }
  return letter && w.size() >= 2;
}

}  // namespace

namespace {

// Words that may follow a declaration's leading macros (`FMT_CONSTEXPR FMT_INLINE auto f()`,
// `API_ void g()`): with one of them next, the word before is no type.
constexpr std::string_view kDeclarationWords[] = {
    "auto",   "bool",   "char",     "class",   "const",  "constexpr", "consteval", "double", "enum",
    "explicit", "extern", "float",  "friend",  "inline", "int",       "long",      "short",  "signed",
    "static", "struct", "template", "typename", "unsigned", "virtual", "void",     "namespace", "using"};

bool declaration_word(std::string_view w) {
  return std::find(std::begin(kDeclarationWords), std::end(kDeclarationWords), w) != std::end(kDeclarationWords);
}

// Where a declaration may start: after `;`, `{`, `}`, a template's `>`, an access label's
// `:`, or at the start of the text.
bool starts_declaration(char previous) {
  return previous == '\0' || previous == ';' || previous == '{' || previous == '}' || previous == '>' ||
         previous == ':';
}

// The class-head shape at `at`, just past `class` or `struct` and its blank: the macro's
// span when a macro word stands between the keyword and the class's name.
std::optional<std::pair<std::size_t, std::size_t>> class_head_macro(std::string_view t, std::size_t at) {
  const std::size_t macro_at = skip_blanks(t, at);
  const std::size_t macro_end = word_end(t, macro_at);
  if (macro_end == macro_at || !macro_word(t.substr(macro_at, macro_end - macro_at))) return std::nullopt;
  if (macro_end >= t.size() || !blank_byte(t[macro_end])) return std::nullopt;
  const std::size_t name_at = skip_blanks(t, macro_end);
  const std::size_t name_end = word_end(t, name_at);
  const std::string_view name = t.substr(name_at, name_end - name_at);
  if (name.empty() || name == "final" || (name[0] >= '0' && name[0] <= '9')) return std::nullopt;
  const std::size_t next = skip_blanks(t, name_end);
  if (next >= t.size()) return std::nullopt;
  const bool opens = t[next] == '{' || t[next] == ':' || t[next] == ';' ||
                     (t.compare(next, 5, "final") == 0 && (next + 5 >= t.size() || !word_byte(t[next + 5])));
  if (!opens) return std::nullopt;
  return std::pair{macro_at, macro_end};
}

// Whether a type and a name follow at `at` (`digits::result on_digit`, `Foo<T>* make`): a
// macro before them is no type. The look-ahead is bounded, so the scan stays linear.
bool type_and_name_follow(std::string_view t, std::size_t at) {
  const std::size_t limit = std::min(t.size(), at + 256);
  std::size_t i = skip_blanks(t, at);
  const std::size_t type_end = word_end(t, i);
  if (type_end == i || (t[i] >= '0' && t[i] <= '9')) return false;
  i = type_end;
  while (i + 2 < limit && t[i] == ':' && t[i + 1] == ':' && word_byte(t[i + 2])) i = word_end(t, i + 2);
  if (i < limit && t[i] == '<') {
    std::int32_t depth = 0;
    for (; i < limit; ++i) {
      if (t[i] == '<') ++depth;
      if (t[i] == '>' && --depth == 0) break;
      if (t[i] == ';' || t[i] == '{') return false;
    }
    if (i >= limit) return false;
    ++i;
  }
  while (i < limit && (blank_byte(t[i]) || t[i] == '*' || t[i] == '&')) ++i;
  const std::size_t name_end = word_end(t, i);
  if (name_end == i || (t[i] >= '0' && t[i] <= '9')) return false;
  return !declaration_word(t.substr(i, name_end - i)) || t.substr(i, name_end - i) == "const";
}

// Words after which a call is a statement's own expression, not an annotation.
bool statement_word(std::string_view w) {
  return w == "return" || w == "case" || w == "throw" || w == "else" || w == "do" || w == "co_return" ||
         w == "co_yield" || w == "co_await" || w == "new" || w == "delete" || w == "sizeof" || w == "goto";
}

// The ')' that closes the '(' at `at`, within a bounded distance; npos when none.
std::size_t closing_paren(std::string_view t, std::size_t at) {
  const std::size_t limit = std::min(t.size(), at + 512);
  std::int32_t depth = 0;
  for (std::size_t i = at; i < limit; ++i) {
    if (t[i] == '(') ++depth;
    if (t[i] == ')' && --depth == 0) return i;
    if (t[i] == ';' || t[i] == '{' || t[i] == '}') return std::string_view::npos;
  }
  return std::string_view::npos;
}

// Words after which a declaration's leading macros may still stand (`inline FMT_CONSTEXPR20`).
bool specifier_word(std::string_view w) {
  return w == "inline" || w == "static" || w == "constexpr" || w == "extern" || w == "virtual" || w == "explicit" ||
         w == "friend";
}

}  // namespace

std::optional<std::string> blank_cpp_macros(std::string_view t) {
  std::optional<std::string> text;
  const auto blank = [&](std::size_t from, std::size_t to) {
    // Copied on the first blank only: most files have nothing to blank.
    if (!text) text.emplace(t);
    std::fill(text->begin() + static_cast<std::ptrdiff_t>(from), text->begin() + static_cast<std::ptrdiff_t>(to), ' ');
  };
  char previous = '\0';         // the last significant byte before the current token
  bool previous_blanked = false;  // that token was a macro blanked here
  bool previous_specifier = false;  // that token was `inline`, `static` and the like
  // The last word read, when it was the last token: a declarator's name before an annotation.
  std::size_t previous_word_at = 0;
  std::size_t previous_word_end = 0;
  bool line_start = true;         // only blanks since the last line feed
  // The classes whose bodies are open, with the brace depth inside each, so that a macro
  // before a constructor (`FMT_CONSTEXPR write_int_data(int n)`) is known as no return type.
  struct OpenClass {
    std::string_view name;
    std::int32_t depth;
  };
  std::vector<OpenClass> classes;
  std::string_view pending_class;  // named by `class`/`struct`, its body not open yet
  bool pending_bases = false;      // past the `:` of its base clause
  std::int32_t depth = 0;
  std::size_t i = 0;
  while (i < t.size()) {
    const char c = t[i];
    if (c == '\n') {
      line_start = true;
      ++i;
      continue;
    }
    if (blank_byte(c)) {
      ++i;
      continue;
    }
    // A directive runs to its line's end, continuation lines included.
    if (c == '#' && line_start) {
      while (i < t.size() && t[i] != '\n') i += (t[i] == '\\' && i + 1 < t.size()) ? 2 : 1;
      continue;
    }
    line_start = false;
    if (c == '/' && i + 1 < t.size() && (t[i + 1] == '/' || t[i + 1] == '*')) {
      const std::size_t end = t[i + 1] == '/' ? t.find('\n', i) : t.find("*/", i + 2);
      i = end == std::string_view::npos ? t.size() : (t[i + 1] == '/' ? end : end + 2);
      continue;
    }
    if (c == '"' || c == '\'') {
      ++i;
      while (i < t.size() && t[i] != c && t[i] != '\n') i += (t[i] == '\\' && i + 1 < t.size()) ? 2 : 1;
      ++i;
      previous = c;
      previous_blanked = false;
      previous_specifier = false;
      previous_word_end = 0;
      continue;
    }
    if (!word_byte(c)) {
      if (c == '{') {
        ++depth;
        if (!pending_class.empty()) classes.push_back({pending_class, depth});
        pending_class = {};
      } else if (c == '}') {
        if (!classes.empty() && classes.back().depth == depth) classes.pop_back();
        --depth;
      } else if (c == ':' && !pending_class.empty() && (i + 1 >= t.size() || t[i + 1] != ':') &&
                 (i == 0 || t[i - 1] != ':')) {
        pending_bases = true;
      } else if (c == ';' || c == '(' || c == ')' || c == '=' || ((c == '>' || c == ',') && !pending_bases)) {
        pending_class = {};
      }
      previous = c;
      previous_blanked = false;
      previous_specifier = false;
      previous_word_end = 0;
      ++i;
      continue;
    }
    const std::size_t end = word_end(t, i);
    const std::string_view word = t.substr(i, end - i);
    bool blanked = false;
    if ((word == "class" || word == "struct") && end < t.size() && blank_byte(t[end])) {
      const auto span = class_head_macro(t, end);
      if (span) blank(span->first, span->second);
      const std::size_t name_at = skip_blanks(t, span ? span->second : end);
      pending_class = t.substr(name_at, word_end(t, name_at) - name_at);
      pending_bases = false;
      previous = 'x';
      previous_blanked = false;
      previous_specifier = false;
      i = name_at;
      continue;
    } else if (macro_word(word) && previous_word_end != 0 && end < t.size() && t[end] == '(' &&
               !statement_word(t.substr(previous_word_at, previous_word_end - previous_word_at))) {
      // An annotation after a declarator (`MemTable* imm_ GUARDED_BY(mutex_);`): the macro
      // and its arguments, when `;`, `=`, `,` or `{` follow them.
      const std::size_t close = closing_paren(t, end);
      const std::size_t after = close == std::string_view::npos ? close : skip_blanks(t, close + 1);
      if (after != std::string_view::npos && after < t.size() &&
          (t[after] == ';' || t[after] == '=' || t[after] == ',' || t[after] == '{')) {
        blank(i, close + 1);
        i = close + 1;
        previous = 'x';
        previous_blanked = false;
        previous_specifier = false;
        continue;
      }
    } else if (macro_word(word) && (starts_declaration(previous) || previous_blanked || previous_specifier)) {
      const std::size_t next_at = skip_blanks_and_comments(t, end);
      const std::string_view next = t.substr(next_at, word_end(t, next_at) - next_at);
      // Alone on its line (`FMT_BEGIN_NAMESPACE`), or before a declaration's own words.
      const bool alone = t.substr(end, next_at - end).find('\n') != std::string_view::npos &&
                         (next_at >= t.size() || word_byte(t[next_at]) || t[next_at] == '#');
      // Before the constructor or the destructor of the class around it.
      std::size_t own_at = next_at < t.size() && t[next_at] == '~' ? next_at + 1 : next_at;
      const std::string_view own = t.substr(own_at, word_end(t, own_at) - own_at);
      const std::size_t after_own = skip_blanks(t, own_at + own.size());
      const bool special_member = !own.empty() && !classes.empty() && own == classes.back().name &&
                                  after_own < t.size() && t[after_own] == '(';
      if (alone || special_member || declaration_word(next) || (macro_word(next) && next_at > end) ||
          type_and_name_follow(t, end)) {
        blank(i, end);
        blanked = true;
      }
    }
    if (!blanked) {
      previous_word_at = i;
      previous_word_end = end;
    }
    previous = blanked ? previous : 'x';
    previous_blanked = blanked;
    previous_specifier = !blanked && specifier_word(word);
    i = end;
  }
  return text;
}

}  // namespace qov
