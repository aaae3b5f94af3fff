#include "driver/name_patterns.hpp"

#include <re2/re2.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "core/unicode.hpp"

namespace qov {
namespace {

constexpr std::string_view kGlobPrefix = "glob:";
constexpr std::string_view kLookAround = "look-around, including look-ahead and look-behind, is not supported";
constexpr std::string_view kBackreference = "backreferences are not supported";

// Whether the first "(?<" outside escapes and bracket expressions opens a look-behind
// ("(?<=" or "(?<!") rather than something else (a named group this engine lacks).
bool first_angle_group_is_look_behind(std::string_view text) {
  std::size_t i = 0;
  const std::size_t n = text.size();
  while (i < n) {
    const char c = text[i];
    if (c == '\\') {
      if (i + 1 < n && text[i + 1] == 'Q') {
        const std::size_t end = text.find("\\E", i + 2);
        if (end == std::string_view::npos) return false;
        i = end + 2;
      } else {
        i += 2;
      }
      continue;
    }
    if (c == '[') {
      ++i;
      if (i < n && text[i] == '^') ++i;
      if (i < n && text[i] == ']') ++i;  // a leading "]" is a member
      while (i < n && text[i] != ']') {
        if (text[i] == '\\') {
          i += 2;
        } else if (text.substr(i, 2) == "[:") {
          const std::size_t end = text.find(":]", i + 2);
          i = end == std::string_view::npos ? i + 1 : end + 2;
        } else {
          ++i;
        }
      }
      ++i;
      continue;
    }
    if (text.substr(i, 3) == "(?<") return i + 3 < n && (text[i + 3] == '=' || text[i + 3] == '!');
    ++i;
  }
  return false;
}

// The engine's message, with the fixed wording for the constructs a linear-time engine
// cannot have.
std::string engine_message(const re2::RE2& re, std::string_view text) {
  const std::string& arg = re.error_arg();
  if (re.error_code() == re2::RE2::ErrorBadPerlOp) {
    if (arg == "(?=" || arg == "(?!" || (arg == "(?<" && first_angle_group_is_look_behind(text))) {
      return std::string(kLookAround);
    }
  }
  if (re.error_code() == re2::RE2::ErrorBadEscape && arg.size() >= 2 && arg[0] == '\\' &&
      ((arg[1] >= '1' && arg[1] <= '9') || arg[1] == 'k')) {
    return std::string(kBackreference);
  }
  return re.error();
}

// The linear-time engine reads "\w", "\d", "\s" and "\b" as ASCII; names are Unicode
// (`m.café`), so the classes are spelled out as Unicode properties before compiling.
// A Unicode word character: a letter, mark, decimal digit, letter number or connector
// punctuation (the underscore among them), or one of the two joiners.
constexpr std::string_view kWordSet = "\\p{L}\\p{M}\\p{Nd}\\p{Nl}\\p{Pc}\\x{200C}\\x{200D}";
// The White_Space property.
constexpr std::string_view kSpaceSet =
    "\\x{9}-\\x{D}\\x{20}\\x{85}\\x{A0}\\x{1680}\\x{2000}-\\x{200A}\\x{2028}\\x{2029}\\x{202F}\\x{205F}\\x{3000}";
// A position that is both a boundary and none: matches nowhere.
constexpr std::string_view kNowhere = "(?:\\b\\B)";

std::string bracketed(std::string_view set, bool negated) {
  std::string out(negated ? "[^" : "[");
  out += set;
  out += ']';
  return out;
}

// What one token of a pattern (outside bracket expressions) is, as far as a word boundary
// beside it cares.
enum class Wordness : std::uint8_t { Word, NotWord, Unknown };
enum class TokenKind : std::uint8_t { Atom, Boundary, Other };

struct Token {
  std::string text;  // already translated
  TokenKind kind = TokenKind::Other;
  Wordness wordness = Wordness::Unknown;  // of the one character an atom matches
  bool negated = false;                   // a Boundary: "\B"
};

// The end of "\p{..}", "\x{..}" and the like that start at `at` (the letter after the
// backslash): past the closing brace; without a brace, past the one letter of "\pL" or the
// two hex digits of "\x41".
std::size_t escape_end(std::string_view text, std::size_t at) {
  if (at + 1 < text.size() && text[at + 1] == '{') {
    const std::size_t close = text.find('}', at + 2);
    return close == std::string_view::npos ? text.size() : close + 1;
  }
  return std::min(text.size(), at + (text[at] == 'x' ? 3 : 2));
}

// Rewrites a bracket expression that starts at `at` ('['); returns the position after it.
std::size_t translate_bracket(std::string_view text, std::size_t at, std::string& out) {
  std::size_t i = at + 1;
  out += '[';
  if (i < text.size() && text[i] == '^') out += text[i++];
  if (i < text.size() && text[i] == ']') out += text[i++];  // a leading "]" is a member
  while (i < text.size() && text[i] != ']') {
    if (text.substr(i, 2) == "[:") {
      const std::size_t end = text.find(":]", i + 2);
      const std::size_t stop = end == std::string_view::npos ? i + 1 : end + 2;
      out += text.substr(i, stop - i);
      i = stop;
      continue;
    }
    if (text[i] != '\\' || i + 1 >= text.size()) {
      out += text[i++];
      continue;
    }
    switch (text[i + 1]) {
      case 'w': out += kWordSet; i += 2; break;
      case 'd': out += "\\p{Nd}"; i += 2; break;
      case 'D': out += "\\P{Nd}"; i += 2; break;
      case 's': out += kSpaceSet; i += 2; break;
      // A negated class inside a set has no property spelling here; it stays ASCII.
      case 'p': case 'P': case 'x': {
        const std::size_t end = escape_end(text, i + 1);
        out += text.substr(i, end - i);
        i = end;
        break;
      }
      default: out += text.substr(i, 2); i += 2; break;
    }
  }
  if (i < text.size()) out += text[i++];
  return i;
}

Wordness wordness_of(std::int32_t cp) { return is_word_character(cp) ? Wordness::Word : Wordness::NotWord; }

std::vector<Token> tokenize(std::string_view text) {
  std::vector<Token> tokens;
  std::size_t i = 0;
  while (i < text.size()) {
    Token t;
    const char c = text[i];
    if (c == '\\' && i + 1 < text.size()) {
      const char e = text[i + 1];
      t.kind = TokenKind::Atom;
      std::size_t next = i + 2;
      switch (e) {
        case 'w': t.text = bracketed(kWordSet, false); t.wordness = Wordness::Word; break;
        case 'W': t.text = bracketed(kWordSet, true); t.wordness = Wordness::NotWord; break;
        case 'd': t.text = "\\p{Nd}"; t.wordness = Wordness::Word; break;
        case 'D': t.text = "\\P{Nd}"; break;
        case 's': t.text = bracketed(kSpaceSet, false); t.wordness = Wordness::NotWord; break;
        case 'S': t.text = bracketed(kSpaceSet, true); break;
        case 'b': case 'B':
          t.kind = TokenKind::Boundary;
          t.negated = e == 'B';
          t.text = text.substr(i, 2);
          break;
        case 'Q': {
          const std::size_t end = text.find("\\E", i + 2);
          next = end == std::string_view::npos ? text.size() : end + 2;
          t.kind = TokenKind::Other;
          t.text = text.substr(i, next - i);
          break;
        }
        case 'p': case 'P': case 'x':
          next = escape_end(text, i + 1);
          t.text = text.substr(i, next - i);
          break;
        case 'n': case 't': case 'r': case 'f': case 'v': case 'a':
          t.text = text.substr(i, 2);
          t.wordness = Wordness::NotWord;
          break;
        default:
          t.text = text.substr(i, 2);
          if ((e >= '!' && e <= '/') || (e >= ':' && e <= '@') || (e >= '[' && e <= '`') || (e >= '{' && e <= '~')) {
            t.wordness = wordness_of(e);
          } else {
            t.kind = TokenKind::Other;  // anchors such as \A and \z, references, errors
          }
          break;
      }
      i = next;
    } else if (c == '[') {
      t.kind = TokenKind::Atom;
      i = translate_bracket(text, i, t.text);
    } else if (std::string_view("()|.^$*+?{}").find(c) != std::string_view::npos) {
      t.text = c;
      ++i;
    } else {
      std::size_t end = i;
      const std::int32_t cp = decode_utf8(text, end);
      t.kind = TokenKind::Atom;
      t.wordness = cp < 0 ? Wordness::Unknown : wordness_of(cp);
      if (end <= i) end = i + 1;
      t.text = text.substr(i, end - i);
      i = end;
    }
    tokens.push_back(std::move(t));
  }
  return tokens;
}

// The character before a boundary at token `i`: that of the atom before it (also through a
// "+", which leaves the atom's last character there), the start of the text, or unknown.
enum class Side : std::uint8_t { Word, NotWord, Edge, AnchoredEdge, Unknown };

Side side_of(Wordness w) {
  return w == Wordness::Word ? Side::Word : w == Wordness::NotWord ? Side::NotWord : Side::Unknown;
}

Side before(const std::vector<Token>& tokens, std::size_t i) {
  if (i == 0) return Side::Edge;
  if (i == 1 && tokens[0].text == "^") return Side::AnchoredEdge;
  std::size_t at = i - 1;
  if (tokens[at].text == "+" && at > 0) --at;
  return tokens[at].kind == TokenKind::Atom ? side_of(tokens[at].wordness) : Side::Unknown;
}

Side after(const std::vector<Token>& tokens, std::size_t i) {
  const std::size_t n = tokens.size();
  if (i + 1 == n) return Side::Edge;
  if (i + 2 == n && tokens[i + 1].text == "$") return Side::AnchoredEdge;
  const Token& next = tokens[i + 1];
  if (next.kind != TokenKind::Atom) return Side::Unknown;
  if (i + 2 < n && (tokens[i + 2].text == "*" || tokens[i + 2].text == "?" || tokens[i + 2].text == "{")) {
    return Side::Unknown;  // the atom may match nothing
  }
  return side_of(next.wordness);
}

// A Unicode word boundary ("\b", or with `negated` "\B") where the wordness of at least one
// side is known from the pattern: either a fixed answer, or the one character on the other
// side consumed as a class where nothing else in the pattern lies beyond it. Else the
// engine's own ASCII boundary stays.
std::string boundary_text(const Token& t, Side left, Side right) {
  const auto fixed = [&](bool boundary) { return std::string(boundary != t.negated ? "" : kNowhere); };
  const auto is_known = [](Side s) { return s == Side::Word || s == Side::NotWord; };
  const std::string word = bracketed(kWordSet, false);
  const std::string other_or_edge_after = "(?:$|" + bracketed(kWordSet, true) + ")";
  const std::string other_or_edge_before = "(?:^|" + bracketed(kWordSet, true) + ")";
  if (is_known(left) && is_known(right)) return fixed(left != right);
  if (is_known(left) && right == Side::AnchoredEdge) return fixed(left == Side::Word);
  if (left == Side::AnchoredEdge && is_known(right)) return fixed(right == Side::Word);
  if (is_known(left) && right == Side::Edge) {
    // A boundary wants the next character to differ from the last one, "\B" to match it.
    const bool want_word = (left == Side::NotWord) != t.negated;
    return want_word ? word : other_or_edge_after;
  }
  if (left == Side::Edge && is_known(right)) {
    const bool want_word = (right == Side::NotWord) != t.negated;
    return want_word ? word : other_or_edge_before;
  }
  return t.text;
}

// The pattern with its Perl classes and word boundaries made Unicode-aware.
std::string unicode_aware(std::string_view text) {
  const std::vector<Token> tokens = tokenize(text);
  std::string out;
  out.reserve(text.size() * 2);
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    const Token& t = tokens[i];
    out += t.kind == TokenKind::Boundary ? boundary_text(t, before(tokens, i), after(tokens, i)) : t.text;
  }
  return out;
}

std::string quoted_error(std::string_view what, std::string_view text, std::string_view message) {
  std::string out = "invalid ";
  out += what;
  out += " pattern '";
  out += text;
  out += "': ";
  out += message;
  return out;
}

template <class Compile>
std::variant<std::vector<NamePattern>, std::string> compile_each(std::span<const std::string> texts, Compile compile) {
  std::vector<NamePattern> out;
  out.reserve(texts.size());
  for (const std::string& text : texts) {
    auto one = compile(text);
    if (auto* message = std::get_if<std::string>(&one)) return std::move(*message);
    out.push_back(std::move(std::get<NamePattern>(one)));
  }
  return out;
}

}  // namespace

NamePattern NamePattern::from_glob(NameGlob glob) {
  NamePattern p;
  p.form_ = std::move(glob);
  return p;
}

NamePattern NamePattern::from_regex(std::shared_ptr<const re2::RE2> regex) {
  NamePattern p;
  p.form_ = std::move(regex);
  return p;
}

bool NamePattern::matches(std::string_view subject) const {
  if (!is_valid_utf8(subject)) return matches(to_lossy_text(subject));
  if (const auto* glob = std::get_if<NameGlob>(&form_)) return glob->matches(subject);
  const auto& re = std::get<std::shared_ptr<const re2::RE2>>(form_);
  return re2::RE2::PartialMatch(re2::StringPiece(subject.data(), subject.size()), *re);
}

std::variant<NamePattern, std::string> compile_glob_pattern(std::string_view text) {
  auto parsed = NameGlob::parse(text);
  if (auto* message = std::get_if<std::string>(&parsed)) return std::move(*message);
  return NamePattern::from_glob(std::move(std::get<NameGlob>(parsed)));
}

std::variant<NamePattern, std::string> compile_regex_pattern(std::string_view text) {
  re2::RE2::Options options;
  options.set_log_errors(false);  // the message goes to the caller, never to stderr
  // The pattern as written is checked first, so that a message quotes only what was written.
  auto re = std::make_shared<re2::RE2>(re2::StringPiece(text.data(), text.size()), options);
  if (!re->ok()) return engine_message(*re, text);
  const std::string unicode = unicode_aware(text);
  if (unicode != text) {
    auto aware = std::make_shared<re2::RE2>(unicode, options);
    if (!aware->ok()) return engine_message(*aware, text);
    re = std::move(aware);
  }
  return NamePattern::from_regex(std::move(re));
}

std::variant<NamePattern, std::string> parse_filter_pattern(std::string_view text) {
  if (text.starts_with(kGlobPrefix)) {
    const std::string_view rest = text.substr(kGlobPrefix.size());
    auto glob = compile_glob_pattern(rest);
    if (auto* message = std::get_if<std::string>(&glob)) return quoted_error("glob", rest, *message);
    return glob;
  }
  auto regex = compile_regex_pattern(text);
  if (auto* message = std::get_if<std::string>(&regex)) return quoted_error("regex", text, *message);
  return regex;
}

std::variant<std::vector<NamePattern>, std::string> compile_name_patterns(std::span<const std::string> texts) {
  return compile_each(texts, [](const std::string& t) { return parse_filter_pattern(t); });
}

std::variant<std::vector<NamePattern>, std::string> compile_filter_patterns(std::span<const std::string> texts) {
  auto compiled = compile_name_patterns(texts);
  if (auto* message = std::get_if<std::string>(&compiled)) return "--filter: " + *message;
  return compiled;
}

std::variant<std::vector<NamePattern>, std::string> compile_exclude_globs(std::span<const std::string> texts) {
  return compile_each(texts, [](const std::string& t) -> std::variant<NamePattern, std::string> {
    auto glob = compile_glob_pattern(t);
    if (auto* message = std::get_if<std::string>(&glob)) return "--exclude-glob: " + quoted_error("glob", t, *message);
    return glob;
  });
}

std::variant<std::vector<NamePattern>, std::string> compile_exclude_regexes(std::span<const std::string> texts) {
  return compile_each(texts, [](const std::string& t) -> std::variant<NamePattern, std::string> {
    auto regex = compile_regex_pattern(t);
    if (auto* message = std::get_if<std::string>(&regex)) {
      return "--exclude-regex: " + quoted_error("regex", t, *message);
    }
    return regex;
  });
}

bool matches_any(std::span<const NamePattern> patterns, std::string_view subject) {
  for (const NamePattern& p : patterns) {
    if (p.matches(subject)) return true;
  }
  return false;
}

std::variant<std::vector<CallableId>, std::string> match_callable_names(const Graph& graph,
                                                                        std::span<const std::string> texts) {
  auto compiled = compile_name_patterns(texts);
  if (auto* message = std::get_if<std::string>(&compiled)) return std::move(*message);
  const auto& patterns = std::get<std::vector<NamePattern>>(compiled);
  std::vector<CallableId> out;
  for (const auto& [id, node] : graph.callables) {
    if (matches_any(patterns, node.qualified_name)) out.push_back(id);
  }
  return out;
}

std::variant<std::vector<UserRoot>, std::string> match_user_roots(const Graph& graph,
                                                                  std::span<const std::string> roots,
                                                                  std::span<const std::string> root_attributes) {
  std::vector<UserRoot> out;
  for (const std::string& text : roots) {
    auto matched = match_callable_names(graph, std::span<const std::string>(&text, 1));
    if (auto* message = std::get_if<std::string>(&matched)) return std::move(*message);
    for (const CallableId id : std::get<std::vector<CallableId>>(matched)) out.push_back(UserRoot{text, id});
  }
  if (root_attributes.empty()) return out;
  auto compiled = compile_name_patterns(root_attributes);
  if (auto* message = std::get_if<std::string>(&compiled)) return std::move(*message);
  const auto& patterns = std::get<std::vector<NamePattern>>(compiled);
  for (const auto& [id, node] : graph.callables) {
    for (const std::string& attribute : node.attributes) {
      if (matches_any(patterns, attribute)) {
        out.push_back(UserRoot{"root_attributes", id});
        break;
      }
    }
  }
  return out;
}

}  // namespace qov
