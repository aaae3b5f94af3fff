#include "driver/unified_diff.hpp"

#include <limits>
#include <optional>

#include "core/unicode.hpp"
#include "core/paths.hpp"

namespace qov {
namespace {

// Digits only after one optional "+"; no overflow.
std::optional<std::uint32_t> parse_u32(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + static_cast<std::uint64_t>(c - '0');
    if (v > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  }
  return static_cast<std::uint32_t>(v);
}

struct SideRange {
  bool valid = false;
  std::uint32_t start = 0;
  std::uint32_t count = 1;
};

// "5,3" or "12" (count 1); not valid when either number does not parse.
SideRange parse_side(std::optional<std::string_view> piece) {
  if (!piece) return {};
  const std::size_t comma = piece->find(',');
  const auto start = parse_u32(piece->substr(0, comma));
  if (!start) return {};
  if (comma == std::string_view::npos) return SideRange{true, *start, 1};
  const auto count = parse_u32(piece->substr(comma + 1));
  if (!count) return {};
  return SideRange{true, *start, *count};
}

bool is_ascii_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// The first white-space-separated piece of `text` that begins with `sign`, without it.
std::optional<std::string_view> side_piece(std::string_view text, char sign) {
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && is_ascii_space(text[i])) ++i;
    const std::size_t start = i;
    while (i < text.size() && !is_ascii_space(text[i])) ++i;
    if (i > start && text[start] == sign) return text.substr(start + 1, i - start - 1);
  }
  return std::nullopt;
}

// The lines a hunk's body still holds on each side; while either is above zero, lines are
// body lines and never headers.
struct HunkBody {
  std::uint32_t old_left = 0;
  std::uint32_t new_left = 0;
  bool open() const { return old_left > 0 || new_left > 0; }

  // Counts off one body line; false when the line cannot belong to the body (a malformed
  // count), which closes the hunk.
  bool take(std::string_view line) {
    const char c = line.empty() ? ' ' : line.front();
    if (c == '\\') return true;  // "\ No newline at end of file"
    if (c == '+' && new_left > 0) {
      --new_left;
      return true;
    }
    if (c == '-' && old_left > 0) {
      --old_left;
      return true;
    }
    if (c == ' ' && old_left > 0 && new_left > 0) {
      --old_left;
      --new_left;
      return true;
    }
    old_left = new_left = 0;
    return false;
  }
};

}  // namespace

std::optional<std::string> unquote_git_path(std::string_view quoted) {
  if (quoted.size() < 2 || quoted.front() != '"' || quoted.back() != '"') return std::nullopt;
  quoted = quoted.substr(1, quoted.size() - 2);
  std::string out;
  out.reserve(quoted.size());
  for (std::size_t i = 0; i < quoted.size(); ++i) {
    const char c = quoted[i];
    if (c == '"') return std::nullopt;  // an unescaped quote ends the string early
    if (c != '\\') {
      out.push_back(c);
      continue;
    }
    if (++i == quoted.size()) return std::nullopt;
    const char e = quoted[i];
    switch (e) {
      case 'a': out.push_back('\a'); break;
      case 'b': out.push_back('\b'); break;
      case 't': out.push_back('\t'); break;
      case 'n': out.push_back('\n'); break;
      case 'v': out.push_back('\v'); break;
      case 'f': out.push_back('\f'); break;
      case 'r': out.push_back('\r'); break;
      case '"':
      case '\\': out.push_back(e); break;
      default: {
        // Three octal digits: one byte of a name that is not printable as it is.
        if (i + 2 >= quoted.size()) return std::nullopt;
        unsigned value = 0;
        for (std::size_t k = 0; k < 3; ++k) {
          const char d = quoted[i + k];
          if (d < '0' || d > '7') return std::nullopt;
          value = value * 8 + static_cast<unsigned>(d - '0');
        }
        if (value > 0xff) return std::nullopt;
        out.push_back(static_cast<char>(value));
        i += 2;
      }
    }
  }
  return out;
}

bool PathComponentLess::operator()(const std::string& a, const std::string& b) const {
  return walk_path_order(a, b) < 0;
}

std::string join_path(std::string_view top, std::string_view rest) {
  std::string out(top);
  if (!out.empty() && !out.ends_with('/')) out.push_back('/');
  out.append(rest);
  return out;
}

ChangedLines parse_unified_diff(std::string_view diff, std::string_view top_level) {
  ChangedLines changed;
  std::optional<std::string> current;
  HunkBody body;
  while (!diff.empty()) {
    const std::size_t lf = diff.find('\n');
    std::string_view line = diff.substr(0, lf);
    diff.remove_prefix(lf == std::string_view::npos ? diff.size() : lf + 1);
    if (lf != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);

    if (body.open() && body.take(line)) continue;

    if (line.starts_with("+++ ")) {
      std::string_view path = line.substr(4);
      std::optional<std::string> unquoted;
      if (path.starts_with('"')) {
        unquoted = unquote_git_path(path);
        if (!unquoted) {
          current.reset();  // a name that cannot be read: its hunks belong to no file
          continue;
        }
        path = *unquoted;
      } else if (path.ends_with('\t')) {
        path.remove_suffix(1);  // git's mark after a name that holds a space
      }
      if (path == "/dev/null") {
        current.reset();
        continue;
      }
      if (path.starts_with("b/")) {
        path.remove_prefix(2);
      } else if (path.starts_with("a/")) {
        path.remove_prefix(2);
      }
      current = join_path(top_level, path);
    } else if (line.starts_with("@@")) {
      const std::string_view rest = line.substr(2);
      const SideRange new_side = parse_side(side_piece(rest, '+'));
      const SideRange old_side = parse_side(side_piece(rest, '-'));
      // Count the body only when both sides are known; otherwise lines are classified alone.
      if (new_side.valid && old_side.valid) body = HunkBody{old_side.count, new_side.count};
      if (!current || !new_side.valid || new_side.count == 0) continue;
      const std::uint64_t last = std::uint64_t{new_side.start} + new_side.count - 1;
      const auto clamped = static_cast<std::uint32_t>(std::min<std::uint64_t>(last, UINT32_MAX));
      changed[*current].push_back(LineRange{new_side.start, clamped});
    }
  }
  return changed;
}

}  // namespace qov
