#include "resolve/argument_counts.hpp"

#include <optional>

#include "core/unicode.hpp"

namespace qov {
namespace {

struct Counts {
  std::uint32_t required = 0;
  std::uint32_t optional = 0;
  bool rest = false;      // `*args`, `...`: any number more
  bool keywords = false;  // `k:`, `k: 1`, `**opts`, `...`: keywords go there
};

bool word_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         static_cast<unsigned char>(c) >= 0x80;
}

// One parameter as written.
void count_parameter(std::string_view piece, Counts& counts) {
  piece = trim_white_space(piece);
  if (piece.empty() || piece.starts_with('&')) return;  // a block parameter takes no argument
  if (piece.starts_with("**")) {
    if (trim_white_space(piece.substr(2)) != "nil") counts.keywords = true;
    return;
  }
  if (piece.starts_with('*') || piece == "...") {
    counts.rest = true;
    if (piece == "...") counts.keywords = true;
    return;
  }
  if (piece.starts_with('(')) {  // a destructured parameter: one argument
    ++counts.required;
    return;
  }
  std::size_t end = 0;
  while (end < piece.size() && word_char(piece[end])) ++end;
  const std::string_view after = trim_white_space(piece.substr(end));
  if (after.starts_with(':')) {
    counts.keywords = true;  // a keyword parameter, required or not, takes no positional one
  } else if (after.starts_with('=')) {
    ++counts.optional;
  } else {
    ++counts.required;
  }
}

// The parameters of the method `name` declared by `signature`; none when it cannot be read.
std::optional<Counts> read_counts(std::string_view signature, std::string_view name) {
  if (!signature.starts_with("def ") || name.empty()) return std::nullopt;
  const std::string_view rest = signature.substr(4);
  // The name, after a receiver (`self.`, `Foo.`) if one is written.
  std::size_t at = rest.find(name);
  while (at != std::string_view::npos && at != 0 && rest[at - 1] != '.' && rest[at - 1] != ' ') {
    at = rest.find(name, at + 1);
  }
  if (at == std::string_view::npos) return std::nullopt;
  std::string_view list = rest.substr(at + name.size());
  Counts counts;
  if (trim_white_space(list).empty()) return counts;
  if (list.starts_with('(')) {
    list.remove_prefix(1);
  } else if (list.starts_with(' ')) {
    list = trim_white_space(list);
  } else {
    return std::nullopt;
  }
  int depth = 0;
  char quote = 0;
  std::size_t start = 0;
  for (std::size_t i = 0; i < list.size(); ++i) {
    const char c = list[i];
    if (quote != 0) {
      if (c == '\\') {
        ++i;
      } else if (c == quote) {
        quote = 0;
      }
      continue;
    }
    if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '(' || c == '[' || c == '{') {
      ++depth;
    } else if (c == ')' || c == ']' || c == '}') {
      if (depth == 0) {
        if (c != ')') return std::nullopt;
        count_parameter(list.substr(start, i - start), counts);
        return counts;
      }
      --depth;
    } else if (c == ',' && depth == 0) {
      count_parameter(list.substr(start, i - start), counts);
      start = i + 1;
    }
  }
  if (depth != 0 || quote != 0) return std::nullopt;
  // A list without parentheses runs to the end of the header.
  if (signature.substr(4 + at + name.size()).starts_with('(')) return std::nullopt;
  count_parameter(list.substr(start), counts);
  return counts;
}

// An accessor's declaration (`attr_reader :a, :b`, the `Struct.new(:x, :y)` of a class made
// so) rather than a `def`: its reader takes no argument, its writer `a=` one.
bool is_accessor_signature(std::string_view signature) {
  while (signature.starts_with("::")) signature.remove_prefix(2);
  for (const std::string_view head : {"attr_reader", "attr_writer", "attr_accessor", "attr"}) {
    if (signature.starts_with(head) && (signature.size() == head.size() || signature[head.size()] == ' ' ||
                                        signature[head.size()] == '(')) {
      return true;
    }
  }
  return signature.starts_with("Struct.new") || signature.starts_with("Data.define");
}

}  // namespace

bool ruby_takes_argument_count(std::string_view signature, std::string_view name, std::uint32_t count) {
  if (is_accessor_signature(signature)) return count == (name.ends_with('=') ? 1U : 0U);
  const std::optional<Counts> counts = read_counts(signature, name);
  if (!counts) return true;
  const auto fits = [&](std::uint32_t n) {
    return n >= counts->required && (counts->rest || n <= counts->required + counts->optional);
  };
  return fits(count) || (counts->keywords && count > 0 && fits(count - 1));
}

}  // namespace qov
