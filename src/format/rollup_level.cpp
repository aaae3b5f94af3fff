/*
 * Parses the texts of the rollup options and estimates how many tokens a rendering takes. Both
 * parsers return either the value or a ready refusal message that quotes the refused text where
 * that helps, so callers must check which alternative they hold. The estimate is integer
 * arithmetic over one pass through the text, in the same unit as the parsed budget.
 */
#include "format/rollup_level.hpp"

#include <charconv>
#include <cmath>
#include <limits>

#include "core/unicode.hpp"
#include "format/render.hpp"

namespace qov {

std::string rollup_level_name(RollupLevel level) {
  switch (level.kind) {
    case RollupLevelKind::Callable: return "callable";
    case RollupLevelKind::Type: return "type";
    case RollupLevelKind::Module: return "module";
    case RollupLevelKind::File: return "file";
    case RollupLevelKind::Package: return "package";
    case RollupLevelKind::Dir: return "dir:" + std::to_string(level.depth);
    case RollupLevelKind::Language: return "language";
  }
  return "callable";
}

std::variant<RollupLevel, std::string> parse_rollup_level(std::string_view text) {
  // Only blanks around the whole text are dropped: " dir:2 " is accepted, while "dir: 2" is
  // refused because the inner blank is not a digit.
  const std::string_view t = trim_white_space(text);
  if (t.starts_with("dir:")) {
    std::string_view depth = t.substr(4);
    const std::string refused = "--rollup-by dir:N needs a small positive number, got " + debug_quoted(depth);
    std::string_view digits = depth;
    // One leading plus is allowed, so "dir:+3" means depth 3; the message built above still quotes
    // the depth with its sign.
    if (digits.starts_with("+")) digits.remove_prefix(1);
    if (digits.empty()) return refused;
    unsigned value = 0;
    for (char c : digits) {
      if (c < '0' || c > '9') return refused;
      value = value * 10 + static_cast<unsigned>(c - '0');
      // Checking after each digit keeps value at 2559 or less (255 * 10 + 9), so a long run of
      // digits cannot overflow, and the later cast to uint8_t loses nothing.
      if (value > 255) return refused;
    }
    if (value == 0) {
      return std::string("--rollup-by dir:0 would put every file in one group; use `language` if that is what you want");
    }
    return RollupLevel{RollupLevelKind::Dir, static_cast<std::uint8_t>(value)};
  }
  struct Name {
    std::string_view text;
    RollupLevel level;
  };
  static constexpr Name kNames[] = {
      {"callable", {RollupLevelKind::Callable, 0}}, {"none", {RollupLevelKind::Callable, 0}},
      {"type", {RollupLevelKind::Type, 0}},         {"owner", {RollupLevelKind::Type, 0}},
      {"module", {RollupLevelKind::Module, 0}},     {"file", {RollupLevelKind::File, 0}},
      {"package", {RollupLevelKind::Package, 0}},   {"crate", {RollupLevelKind::Package, 0}},
      {"dir", {RollupLevelKind::Dir, 1}},           {"language", {RollupLevelKind::Language, 0}},
      {"lang", {RollupLevelKind::Language, 0}},
  };
  // The comparison is exact, so "File" is refused. Several texts share a level, and a bare "dir"
  // means dir:1.
  for (const auto& n : kNames) {
    if (n.text == t) return n.level;
  }
  return "unknown rollup level " + debug_quoted(t) +
         " \xE2\x80\x94 expected one of: callable, type, module, file, package, dir:N, language";
}

std::variant<std::uint64_t, std::string> parse_rollup_budget(std::string_view text) {
  const std::string malformed = "--rollup takes a token budget like `100k`, got " + debug_quoted(text);
  std::string s;
  for (char c : trim_white_space(text)) {
    // Underscores are dropped wherever they stand, so "1_500" is read as 1500. Lowering the case
    // lets "2.5M" reach the suffix test as "2.5m", giving 2.5 * 1e6 = 2500000.
    if (c == '_') continue;
    s.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c);
  }
  double multiplier = 1;
  if (!s.empty() && s.back() == 'm') {
    multiplier = 1e6;
    s.pop_back();
  } else if (!s.empty() && s.back() == 'k') {
    multiplier = 1e3;
    s.pop_back();
  }
  std::string_view num = s;
  bool negate = false;
  if (num.starts_with("+") || num.starts_with("-")) {
    negate = num.front() == '-';
    num.remove_prefix(1);
  }
  // from_chars also takes "nan(...)" and a second sign; neither is a budget.
  if (num.empty() || num.front() == '+' || num.front() == '-' || num.find('(') != std::string_view::npos) {
    return malformed;
  }
  double value = 0;
  const auto [end, ec] = std::from_chars(num.data(), num.data() + num.size(), value, std::chars_format::general);
  // The number must use up the whole text: for "100kb" the last letter is no suffix, parsing stops
  // at the k, and the text is refused.
  if (end != num.data() + num.size()) return malformed;
  // Out of range: the number overflows to infinity or underflows to zero; neither is a
  // positive budget.
  if (ec == std::errc::result_out_of_range) return "--rollup budget must be positive, got " + debug_quoted(text);
  if (ec != std::errc()) return malformed;
  if (negate) value = -value;
  // Written as a negated comparison so that NaN, which compares false with everything, is refused
  // along with zero and negative values. from_chars also accepts "inf", hence the second test.
  if (!(value > 0) || std::isinf(value)) return "--rollup budget must be positive, got " + debug_quoted(text);
  const double budget = std::round(value * multiplier);
  // The constant is 2^64. Converting a double that large to uint64_t is undefined, so the budget
  // saturates at the maximum instead.
  if (budget >= 18446744073709551616.0) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(budget);
}

std::uint64_t estimate_tokens(std::string_view text) {
  std::uint64_t words = 0;
  bool in_word = false;
  std::size_t pos = 0;
  while (pos < text.size()) {
    // Renderings are mostly ASCII: test those bytes directly, decode the rest.
    const auto byte = static_cast<unsigned char>(text[pos]);
    bool ws;
    if (byte < 0x80) {
      ws = byte == ' ' || (byte >= 0x09 && byte <= 0x0D);
      ++pos;
    } else {
      ws = is_white_space(decode_utf8(text, pos));
    }
    // A word is counted at its first character, so one that runs to the end of the text needs no
    // extra step.
    if (!ws && !in_word) ++words;
    in_word = !ws;
  }
  const std::uint64_t bytes = text.size();
  // Multiplying before dividing keeps the fraction until the end. "foo bar" has 7 bytes and 2
  // words: 35 / 9 = 3 against 10 / 2 = 5, so 5. The byte term takes over above about 4.5 bytes per
  // word.
  return std::max(5 * bytes / 9, 5 * words / 2);
}

}  // namespace qov
