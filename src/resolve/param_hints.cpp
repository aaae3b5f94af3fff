#include "resolve/param_hints.hpp"

#include <algorithm>
#include <cctype>
#include <array>
#include <limits>

#include "core/byte_scan.hpp"
#include "core/facts.hpp"
#include "core/go_names.hpp"
#include "core/name_text.hpp"
#include "core/unicode.hpp"
#include "lang/plugins/node_text.hpp"
#include "lang/plugins/cpp_visitor.hpp"
#include "resolve/parameter_lists.hpp"
#include "resolve/type_hints.hpp"

namespace qov {
namespace {

constexpr std::array<std::string_view, 15> kCppQualifierWords = {
    "var",    "val",    "final",   "const",    "signed",   "static",   "extern",  "inline",
    "mutable", "virtual", "volatile", "unsigned", "register", "typename", "explicit"};

std::string_view strip_marks(std::string_view text, std::string_view marks) {
  while (!text.empty() && marks.find(text.front()) != std::string_view::npos) text.remove_prefix(1);
  while (!text.empty() && marks.find(text.back()) != std::string_view::npos) text.remove_suffix(1);
  return text;
}

std::string_view drop_leading_mut(std::string_view text) {
  while (text.starts_with("mut ")) text.remove_prefix(4);
  return text;
}

std::string_view drop_leading(std::string_view text, char c) {
  while (!text.empty() && text.front() == c) text.remove_prefix(1);
  return text;
}

struct Hint {
  std::string_view name;
  std::string_view type;
};

// The first ':' of a piece that is not half of a "::" path separator, so that a C++
// `std::shared_ptr<Car>& c` holds none while Rust's `v: std::vec::Vec<T>` cuts after `v`.
std::size_t single_colon(std::string_view piece) {
  for (std::size_t at = piece.find(':'); at != std::string_view::npos; at = piece.find(':', at + 1)) {
    const bool doubled = (at > 0 && piece[at - 1] == ':') || (at + 1 < piece.size() && piece[at + 1] == ':');
    if (!doubled) return at;
  }
  return std::string_view::npos;
}

// name: Type, in any language; a built-in type (String, Boolean) only where asked for.
std::optional<Hint> colon_rule(std::string_view piece, bool builtin_types) {
  const std::size_t colon = single_colon(piece);
  if (colon == std::string_view::npos) return std::nullopt;
  std::string_view name = trim_white_space(drop_leading_mut(trim_white_space(piece.substr(0, colon))));
  if (const std::size_t blank = name.rfind(' '); blank != std::string_view::npos) name = name.substr(blank + 1);
  std::string_view type = trim_white_space(piece.substr(colon + 1));
  type = trim_white_space(drop_leading(drop_leading_mut(drop_leading(type, '&')), '*'));
  type = trim_white_space(type.substr(0, first_byte_of(type, ",<[)=")));
  if (name.empty() || type.empty() || (!builtin_types && is_primitive_type_name(type))) return std::nullopt;
  return Hint{name, type};
}

// The piece before its first '=' outside brackets.
std::string_view before_default_value(std::string_view piece) {
  std::int32_t depth = 0;
  for (std::size_t i = 0; i < piece.size(); ++i) {
    const char c = piece[i];
    if (c == '(' || c == '<' || c == '[') {
      if (depth < std::numeric_limits<std::int32_t>::max()) ++depth;
    } else if (c == ')' || c == '>' || c == ']') {
      if (depth > std::numeric_limits<std::int32_t>::min()) --depth;
    } else if (c == '=' && depth == 0) {
      return piece.substr(0, i);
    }
  }
  return piece;
}

bool is_ascii_word(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
  });
}

// A C++ parameter declaration: qualifiers, a type word, ..., the name.
std::optional<Hint> cpp_rule(std::string_view piece) {
  const std::vector<std::string_view> words = split_words(trim_white_space(before_default_value(piece)));
  std::size_t w = 0;
  while (w < words.size() &&
         std::find(kCppQualifierWords.begin(), kCppQualifierWords.end(), words[w]) != kCppQualifierWords.end()) {
    ++w;
  }
  if (w + 1 >= words.size()) return std::nullopt;
  const auto type = cpp_param_type_head(words[w]);
  if (!type) return std::nullopt;
  const std::string_view name = strip_marks(words.back(), "&*");
  if (!is_ascii_word(name) || is_primitive_type_name(*type)) return std::nullopt;
  return Hint{name, *type};
}

// A C++ parameter's declared type as a receiver's type, as for a declared local:
// `const std::vector<std::string>* v` gives vector, `Slice& s` Slice. The name is the last
// word; the type all before it.
std::optional<std::pair<std::string_view, std::string>> cpp_declared_hint(std::string_view piece) {
  std::string_view text = trim_white_space(before_default_value(piece));
  std::size_t end = text.size();
  while (end > 0 && is_ascii_word(text.substr(end - 1, 1))) --end;
  const std::string_view name = text.substr(end);
  if (name.empty() || !is_ascii_word(name) || end == 0) return std::nullopt;
  const std::string_view type = trim_white_space(text.substr(0, end));
  if (type.empty() || type.back() == ',' || type.find('(') != std::string_view::npos) return std::nullopt;
  std::optional<std::string> declared = cpp_declared_type(type);
  if (!declared) return std::nullopt;
  return std::pair{name, std::move(*declared)};
}

// True when the text is one word for certain: printable ASCII only, no blank among it.
bool is_one_ascii_word(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c > ' ' && c < 0x7F; });
}

// Type name, or var/val/final/const Type name (every language but C++). A built-in type
// (String, Boolean) gives a hint only where asked for.
std::optional<Hint> word_rule(std::string_view piece, bool builtin_types) {
  // Most parameters are a bare name (self, x=1, *args): one word, which is no hint, known
  // without splitting the parameter into a list.
  if (is_one_ascii_word(piece)) return std::nullopt;
  const std::vector<std::string_view> words = split_words(piece);
  if (words.size() < 2) return std::nullopt;
  std::string_view type;
  std::string_view name;
  const std::string_view first = words.front();
  if (first == "var" || first == "val" || first == "final" || first == "const") {
    if (words.size() < 3) return std::nullopt;
    type = words[1];
    name = words[2];
  } else {
    type = first;
    name = words.back();
  }
  while (!type.empty() && (type.back() == '<' || type.back() == '>')) type.remove_suffix(1);
  // PHP: a nullable type (`?S $o`) is its class; a namespaced one (`\A\S $o`) is judged by
  // its last segment.
  while (type.starts_with('?')) type.remove_prefix(1);
  const std::string_view last = type.substr(type.rfind('\\') == std::string_view::npos ? 0 : type.rfind('\\') + 1);
  if (name.empty() || type.empty() || !is_capitalised(last)) return std::nullopt;
  if (!builtin_types && is_primitive_type_name(type)) return std::nullopt;
  return Hint{name, type};
}

}  // namespace

std::optional<std::string_view> cpp_param_type_head(std::string_view word) {
  // Each level is the segment of one nesting step; the deepest level whose own head is a
  // capitalised name wins, so a container yields its element type when it can.
  std::vector<std::string_view> levels;
  while (true) {
    word = strip_marks(word, "&*");
    if (const std::size_t sep = word.rfind("::"); sep != std::string_view::npos) word = word.substr(sep + 2);
    levels.push_back(word);
    const auto arg = split_generic_args(word);
    if (!arg) break;
    word = *arg;
  }
  for (auto it = levels.rbegin(); it != levels.rend(); ++it) {
    std::string_view head = it->substr(0, it->find('<'));
    head = strip_marks(trim_white_space(head), "&*");
    if (!head.empty() && is_capitalised(head)) return head;
  }
  return std::nullopt;
}

std::vector<ParamHint> collect_param_hints(std::span<const ExtractedCallable> callables, bool cpp, bool builtin_types) {
  std::vector<ParamHint> out;
  for (const ExtractedCallable& c : callables) {
    const std::string_view sig = c.signature;
    // The list after the callable's own name: an annotation before it
    // (`@Suppress("x") fun f(a: A)`) has a list of its own.
    std::size_t open = sig.find('(');
    for (std::size_t at = sig.find(c.name); !c.name.empty() && at != std::string_view::npos; at = sig.find(c.name, at + 1)) {
      std::size_t after = at + c.name.size();
      while (after < sig.size() && (sig[after] == ' ' || sig[after] == '\t')) ++after;
      const bool word_start = at == 0 || !(std::isalnum(static_cast<unsigned char>(sig[at - 1])) != 0 || sig[at - 1] == '_');
      if (word_start && after < sig.size() && sig[after] == '(') {
        open = after;
        break;
      }
    }
    const std::size_t close = sig.rfind(')');
    if (open == std::string_view::npos || close == std::string_view::npos || close < open) continue;
    std::string_view params = sig.substr(open + 1, close - open - 1);
    while (true) {
      const std::size_t comma = params.find(',');
      const std::string_view piece = trim_white_space(params.substr(0, comma));
      if (!piece.empty()) {
        std::optional<Hint> hint = colon_rule(piece, builtin_types);
        if (!hint && cpp) {
          // Every declared type counts, a standard one's too: what is called on it is its own.
          if (auto declared = cpp_declared_hint(piece)) {
            out.push_back({std::string(declared->first), std::move(declared->second), c.start_byte});
          } else if ((hint = cpp_rule(piece))) {
            out.push_back({std::string(hint->name), std::string(hint->type), c.start_byte});
          }
          hint.reset();
        } else if (!hint) {
          hint = word_rule(piece, builtin_types);
        }
        if (hint) out.push_back({std::string(hint->name), std::string(hint->type), c.start_byte});
      }
      if (comma == std::string_view::npos) break;
      params.remove_prefix(comma + 1);
    }
  }
  return out;
}

std::vector<ParamHint> collect_declared_param_hints(std::string_view language,
                                                    std::span<const ExtractedCallable> callables) {
  std::vector<ParamHint> out;
  for (const ExtractedCallable& c : callables) {
    const std::optional<ParameterList> list = read_parameter_list(language, c.name, c.signature);
    if (!list) continue;
    for (auto& [name, type] : declared_parameter_types(language, *list)) {
      out.push_back({std::string(name), std::move(type), c.start_byte});
    }
  }
  return out;
}

std::optional<std::string_view> go_type_head(std::string_view type) {
  type = trim_white_space(drop_leading(trim_white_space(type), '*'));
  type = trim_white_space(type.substr(0, type.find('[')));
  if (type.empty()) return std::nullopt;
  for (std::size_t i = 0; i < type.size(); ++i) {
    const char c = type[i];
    const bool word = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                      static_cast<unsigned char>(c) >= 0x80;
    if (!word && !(c == '.' && i != 0 && i + 1 < type.size())) return std::nullopt;
  }
  if (type == "func" || type == "map" || type == "chan" || type == "interface" || type == "struct") return std::nullopt;
  if (is_go_predeclared_type(type)) return std::nullopt;
  return type;
}

namespace {

// A Go parameter's type as the propagation keeps it: the named type, or a container's text
// behind the container marker (a variadic `...T` is a slice of T).
std::optional<std::string> go_parameter_type(std::string_view text) {
  if (const std::optional<std::string_view> head = go_type_head(text)) return std::string(*head);
  text = trim_white_space(text);
  std::string out(kGoContainerMarker);
  if (text.starts_with("...")) {
    out += "[]";
    text.remove_prefix(3);
  } else if (!is_go_container_type(text)) {
    return std::nullopt;
  }
  for (const char c : text) out += c == '\n' || c == '\r' || c == '\t' ? ' ' : c;
  return out;
}

// One parenthesised Go list: `a, b *T` gives both names the type, `name T` one.
void go_list_hints(std::string_view list, std::uint32_t at, std::vector<ParamHint>& out) {
  std::vector<std::string_view> waiting;  // names written before their shared type
  std::int32_t depth = 0;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= list.size(); ++i) {
    const char c = i < list.size() ? list[i] : ',';
    if (c == '(' || c == '[' || c == '{') ++depth;
    if (c == ')' || c == ']' || c == '}') --depth;
    if (c != ',' || depth != 0) continue;
    const std::string_view piece = trim_white_space(list.substr(start, i - start));
    start = i + 1;
    const std::size_t blank = piece.find_first_of(" \t\n\r");
    if (blank == std::string_view::npos) {
      if (!piece.empty()) waiting.push_back(piece);
      continue;
    }
    const std::optional<std::string> type = go_parameter_type(piece.substr(blank));
    if (type) {
      for (std::string_view name : waiting) out.push_back({std::string(name), std::string(*type), at});
      out.push_back({std::string(piece.substr(0, blank)), std::string(*type), at});
    }
    waiting.clear();
  }
}

}  // namespace

std::optional<std::string_view> go_result_type(std::string_view sig) {
  if (!sig.starts_with("func")) return std::nullopt;
  // The lists in order: a method's receiver, the parameters, then the results' list or type.
  const bool method = trim_white_space(sig.substr(4)).starts_with('(');
  std::size_t lists = 0;
  std::int32_t depth = 0;
  std::size_t after = std::string_view::npos;
  for (std::size_t i = 0; i < sig.size(); ++i) {
    const char ch = sig[i];
    if (ch == '(' || ch == '[') ++depth;
    if (ch == ')' || ch == ']') {
      if (--depth == 0 && ch == ')' && ++lists == (method ? 2U : 1U)) {
        after = i + 1;
        break;
      }
    }
  }
  if (after == std::string_view::npos) return std::nullopt;
  std::string_view rest = trim_white_space(sig.substr(after));
  if (rest.starts_with('(')) {
    rest.remove_prefix(1);
    rest = rest.substr(0, rest.find_first_of(",)"));
    // A named result (`n int`): its type is the last word.
    const std::size_t blank = trim_white_space(rest).find_last_of(" \t");
    if (blank != std::string_view::npos) rest = trim_white_space(rest).substr(blank + 1);
  }
  return go_type_head(rest);
}

std::vector<ParamHint> collect_go_param_hints(std::span<const ExtractedCallable> callables) {
  std::vector<ParamHint> out;
  for (const ExtractedCallable& c : callables) {
    // Every list of the declaration before its body: the receiver, the parameters and named
    // results are all variables of the body.
    const std::string_view sig = c.signature;
    std::int32_t depth = 0;
    std::size_t open = 0;
    for (std::size_t i = 0; i < sig.size(); ++i) {
      const char ch = sig[i];
      if (ch == '{' && depth == 0) break;
      if (ch == '(' && depth++ == 0) open = i + 1;
      if (ch == ')' && depth > 0 && --depth == 0) go_list_hints(sig.substr(open, i - open), c.start_byte, out);
    }
  }
  return out;
}

}  // namespace qov
