/*
 * Finds calls such as `a.b(x)` in Kivy sources, either byte by byte in a text range or among the
 * child nodes of a parsed tree, and turns a call's receiver into an owner name. The text scan
 * matches parentheses up front, then walks the range with a stack of suspended outer ranges,
 * asking a line table for each recorded call's line. The tree scan keeps a stack of node frames
 * and one chain shared by them. Both pass callees through the same name filter and still search
 * the arguments of a call they do not record.
 */
#include "lang/plugins/kivy_scan.hpp"

#include <algorithm>
#include <array>

#include "lang/plugins/kivy_visitor.hpp"
#include "core/unicode.hpp"
#include "lang/plugins/node_text.hpp"

namespace qov {
namespace {

// Keep the array size in step with the list: too small does not compile, and too large pads it
// with empty views, which would make an empty text count as a builtin.
constexpr std::array<std::string_view, 34> kBuiltinNames = {
    "dp",   "sp",    "pt",  "mm",   "cm",    "inch",  "rgb",   "rgba",      "str",      "int",  "float", "len",
    "min",  "max",   "abs", "bool", "list",  "dict",  "tuple", "range",     "enumerate", "zip", "print", "super",
    "property", "hex", "ord", "chr", "round", "sum",  "sorted", "reversed", "any",      "all"};

constexpr std::array<std::string_view, 21> kKeywords = {
    "if",   "or",   "in",   "is",    "as",    "and",   "not",   "for",   "def",    "else",  "elif",
    "with", "True", "None", "pass",  "while", "False", "yield", "class", "lambda", "return"};

bool ascii_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool identifier_byte(char c) { return ascii_letter(c) || (c >= '0' && c <= '9') || c == '_'; }
// A line break is not a blank here, so neither a chain nor the step from a callee to its "("
// crosses lines in the text scan.
bool blank(char c) { return c == ' ' || c == '\t'; }

// The name can be empty: in `a.(x)` the segment after the dot has no bytes.
bool recordable_callee(std::string_view name) {
  return !name.empty() && !is_kivy_builtin_name(name) && !is_python_keyword(name);
}

// The position after the string literal whose opening quote is at `q`: a backslash skips
// itself and the byte after it, the opening quote ends it, `e` ends it too.
std::size_t skip_string(std::string_view s, std::size_t q, std::size_t e) {
  const char quote = s[q];
  std::size_t p = q + 1;
  while (p < e) {
    if (s[p] == '\\') {
      // This can step past `e` when the backslash is the last byte of the range; the loop then
      // ends and `e` is returned, not `p`.
      p += 2;
    } else if (s[p] == quote) {
      return p + 1;
    } else {
      ++p;
    }
  }
  return e;
}

// The closing parenthesis of every "(" in [from, e), counting parentheses and skipping
// string literals (a "#" is not special here), as seen from `from`; an unclosed one closes
// at `e`. One pass with an explicit stack, so nested parentheses cost linear time.
class ParenMatches {
 public:
  // Slots are indexed by offset from `s`, so `s` must not exceed `e`; the text scan returns early
  // on an empty range before building this.
  ParenMatches(std::size_t s, std::size_t e) : s_(s), close_(e - s, kUnknown) {}

  void match_from(std::string_view src, std::size_t from, std::size_t e) {
    std::vector<std::size_t> open;
    std::size_t p = from;
    while (p < e) {
      const char c = src[p];
      if (c == '"' || c == '\'') {
        p = skip_string(src, p, e);
        continue;
      }
      if (c == '(') {
        // The innermost open parenthesis is on top, so a ")" pairs with it; a ")" with nothing
        // open is ignored.
        open.push_back(p);
      } else if (c == ')' && !open.empty()) {
        set(open.back(), p);
        open.pop_back();
      }
      ++p;
    }
    for (const std::size_t q : open) set(q, e);
  }

  // The closing position of the "(" at q within a scan that ends at e.
  std::size_t close_of(std::string_view src, std::size_t q, std::size_t e) {
    // A quote in a "#" comment causes this. In `# it's` followed on the next line by `f(a)`, the
    // first pass takes everything from the quote at 4 to the end as a string, so the "(" at 8 has
    // no entry; matching again from 8 finds its ")" at 10.
    if (close_[q - s_] == kUnknown) match_from(src, q, e);  // q lay in a string as seen from s
    // The stored position may come from a wider scan than the current range, so it is cut to `e`.
    return std::min<std::size_t>(close_[q - s_], e);
  }

 private:
  static constexpr std::size_t kUnknown = static_cast<std::size_t>(-1);
  void set(std::size_t q, std::size_t close) {
    // The first match stays: a later pass that starts further on fills only the slots still
    // unknown.
    if (close_[q - s_] == kUnknown) close_[q - s_] = close;
  }
  std::size_t s_;
  std::vector<std::size_t> close_;
};

}  // namespace

KvLines::KvLines(std::string_view source) : size_(source.size()) {
  for (std::size_t i = 0; i < source.size(); ++i) {
    // Offsets are appended in ascending order, which the binary search in line_of relies on.
    if (source[i] == '\n') newlines_.push_back(static_cast<std::uint32_t>(i));
  }
}

std::uint32_t KvLines::line_of(std::uint64_t offset) const {
  const std::uint64_t p = std::min(offset, size_);
  const auto before = std::lower_bound(newlines_.begin(), newlines_.end(), p);
  return static_cast<std::uint32_t>(before - newlines_.begin()) + 1;
}

std::pair<std::string_view, std::size_t> kivy_identifier_at(std::string_view source, std::size_t pos) {
  // Without the clamp, substr would throw for a position past the end.
  pos = std::min(pos, source.size());
  std::size_t end = pos;
  while (end < source.size() && identifier_byte(source[end])) ++end;
  return {source.substr(pos, end - pos), end};
}

bool is_python_keyword(std::string_view text) {
  return std::find(kKeywords.begin(), kKeywords.end(), text) != kKeywords.end();
}

bool is_kivy_builtin_name(std::string_view text) {
  return std::find(kBuiltinNames.begin(), kBuiltinNames.end(), text) != kBuiltinNames.end();
}

std::vector<KvCall> kivy_text_calls(std::string_view source, const KvLines& lines, std::uint64_t a, std::uint64_t b) {
  std::vector<KvCall> out;
  const std::size_t e0 = static_cast<std::size_t>(std::min<std::uint64_t>(b, source.size()));
  // `a` is clamped against the already clamped end, so `s0` never exceeds `e0`, even when `a` is
  // greater than `b`.
  const std::size_t s0 = static_cast<std::size_t>(std::min<std::uint64_t>(a, e0));
  if (s0 >= e0) return out;
  ParenMatches parens(s0, e0);
  parens.match_from(source, s0, e0);

  // A call's arguments are scanned as a range of their own, then the scan goes on after the
  // closing parenthesis: each pending outer range waits on this stack.
  struct Resume {
    std::size_t at;
    std::size_t end;
  };
  std::vector<Resume> outer;
  std::size_t p = s0;
  std::size_t e = e0;
  std::vector<std::pair<std::string_view, std::size_t>> chain;
  for (;;) {
    // `p` can be one past `e`, since an unclosed "(" resumes at its range's end plus one; hence
    // the test is not for equality.
    if (p >= e) {
      if (outer.empty()) break;
      p = outer.back().at;
      e = outer.back().end;
      outer.pop_back();
      continue;
    }
    const char c = source[p];
    if (c == '"' || c == '\'') {
      p = skip_string(source, p, e);
      continue;
    }
    if (c == '#') {
      while (p < e && source[p] != '\n') ++p;
      continue;
    }
    if (!ascii_letter(c) && c != '_') {
      ++p;
      continue;
    }
    // A dotted chain: segments joined by "." with blanks around the dots.
    chain.clear();
    for (;;) {
      // Cutting the source at `e` keeps a segment inside the current range while positions stay
      // absolute.
      const auto [segment, after] = kivy_identifier_at(source.substr(0, e), p);
      chain.emplace_back(segment, p);
      p = after;
      while (p < e && blank(source[p])) ++p;
      if (p < e && source[p] == '.') {
        ++p;
        while (p < e && blank(source[p])) ++p;
        continue;
      }
      break;
    }
    if (p >= e) {  // the range ended inside the chain
      p = e;
      continue;
    }
    // `p` is already past the chain, so scanning goes on from the byte that ended it.
    if (source[p] != '(') continue;
    const auto& [callee, at] = chain.back();
    // Only the callee is filtered: `str(x)` is not recorded, but `str.join(x)` is, with receiver
    // `str`.
    if (recordable_callee(callee)) {
      std::string receiver;
      for (std::size_t i = 0; i + 1 < chain.size(); ++i) {
        if (i > 0) receiver += '.';
        receiver += chain[i].first;
      }
      out.push_back(KvCall{std::string(callee), std::move(receiver), lines.line_of(at), static_cast<std::uint32_t>(at)});
    }
    // In `f(g(x)) + h(y)`, the "(" at 1 closes at 6: the range from 7 to 14 is suspended and 2 to
    // 6 is scanned, which finds `g`. Once the inner ranges run out, the scan resumes at 7 and
    // finds `h`, giving f, g, h.
    const std::size_t close = parens.close_of(source, p, e);
    outer.push_back(Resume{close + 1, e});
    p = p + 1;
    e = close;
  }
  return out;
}

void kivy_expression_calls(std::string_view source, TSNode node, std::vector<KvCall>& out) {
  const KivyGrammar& g = kivy_grammar();
  // Each frame walks one node's children from `next`; an "expression" frame keeps a chain
  // of identifiers joined by "." that a parenthesized expression turns into a call.
  struct Frame {
    TSNode node;
    std::uint32_t next = 0;
    bool expression = false;
  };
  std::vector<Frame> stack{Frame{node, 0, g.is(node, KvKind::Expression)}};
  std::vector<std::pair<std::string_view, TSNode>> chain;
  bool dot = false;
  while (!stack.empty()) {
    // A push may reallocate the stack and leave `f` dangling, so `next` is advanced before any
    // push and `f` is not used after one.
    Frame& f = stack.back();
    if (f.next >= ts_node_child_count(f.node)) {
      stack.pop_back();
      // The chain holds siblings of one expression only. It is cleared on leaving a frame as well
      // as on entering one, so names inside the arguments never join those outside.
      chain.clear();
      dot = false;
      continue;
    }
    const TSNode child = ts_node_child(f.node, f.next++);
    if (!f.expression) {
      stack.push_back(Frame{child, 0, g.is(child, KvKind::Expression)});
      continue;
    }
    switch (g.kind(child)) {
      case KvKind::Identifier: {
        const std::string_view text = node_text(child, source);
        // A keyword breaks the chain, so `not (x)` yields no call.
        if (is_python_keyword(text)) {
          chain.clear();
        } else if (dot && !chain.empty()) {
          chain.emplace_back(text, child);
        } else {
          // Two identifiers with no dot between them are unrelated: the later one starts a new
          // chain without a receiver.
          chain.assign(1, {text, child});
        }
        dot = false;
        break;
      }
      case KvKind::Punctuation:
        if (node_text(child, source) == ".") {
          dot = true;
        } else {
          chain.clear();
          dot = false;
        }
        break;
      case KvKind::ParenthesizedExpression:
        if (!chain.empty() && recordable_callee(chain.back().first)) {
          std::string receiver;
          for (std::size_t i = 0; i + 1 < chain.size(); ++i) {
            if (i > 0) receiver += '.';
            receiver += chain[i].first;
          }
          const TSNode callee = chain.back().second;
          out.push_back(KvCall{std::string(chain.back().first), std::move(receiver),
                               ts_node_start_point(callee).row + 1, ts_node_start_byte(callee)});
        }
        // The arguments are walked whether or not a call was recorded. The chain is emptied first,
        // so a second parenthesized expression straight after this one records nothing.
        [[fallthrough]];
      case KvKind::Expression:
      case KvKind::ListExpression:
      case KvKind::DictionaryExpression:
        chain.clear();
        dot = false;
        // Lists, dictionaries and parentheses get a plain frame: identifiers directly under them
        // start no chain, only those in "expression" nodes further down.
        stack.push_back(Frame{child, 0, g.is(child, KvKind::Expression)});
        break;
      default:
        chain.clear();
        dot = false;
        break;
    }
  }
}

std::string kivy_receiver_owner(std::string_view receiver, std::string_view default_owner,
                                std::optional<std::string_view> widget) {
  const std::string_view r = trim_white_space(receiver);
  if (r.empty() || r == "root") return std::string(default_owner);
  // Without a widget, `self` falls back to the default owner.
  if (r == "self") return std::string(widget.value_or(default_owner));
  if (r == "app") return "App";
  std::vector<std::string_view> segments;
  for (std::size_t start = 0;;) {
    const std::size_t dot = r.find('.', start);
    segments.push_back(r.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  // The search runs from the right: `root.ids.my_button` gives `My_button`, and
  // `app.manager.parent` skips `parent` and gives `Manager`. An empty segment, as after a trailing
  // dot, is not skipped and gives an empty owner.
  for (auto it = segments.rbegin(); it != segments.rend(); ++it) {
    const std::string_view segment = *it;
    if (segment == "parent" || segment == "root" || segment == "self" || segment == "app" || segment == "ids") {
      continue;
    }
    std::string owner(segment);
    if (!owner.empty() && owner[0] >= 'a' && owner[0] <= 'z') owner[0] = static_cast<char>(owner[0] - 32);
    return owner;
  }
  // Reached only when every segment was skipped: `app.ids` gives `app.root`, while `self.parent`
  // gives an empty result.
  if (r == "app.root" || r.starts_with("app.")) return "app.root";
  return {};
}

}  // namespace qov
