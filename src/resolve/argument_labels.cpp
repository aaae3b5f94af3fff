#include "resolve/argument_labels.hpp"

#include <optional>
#include <vector>

#include "core/unicode.hpp"

namespace qov {
namespace {

struct Parameter {
  std::string_view label;  // "_" when the argument is passed without one
  bool has_default = false;
  bool variadic = false;  // `_ items: Any...` takes every unlabelled argument that follows
  std::string_view type;  // as written, without a default value
};

bool opens(char c) { return c == '(' || c == '[' || c == '{' || c == '<'; }
bool closes(char c) { return c == ')' || c == ']' || c == '}' || c == '>'; }

// The parameters of the first parameter list; none when it does not close.
std::optional<std::vector<Parameter>> parameters(std::string_view signature) {
  // After the declaration's keyword: an attribute before it may have parentheses of its own.
  std::size_t from = 0;
  for (std::string_view keyword : {"func ", "init", "subscript"}) {
    const std::size_t at = signature.find(keyword);
    if (at != std::string_view::npos) {
      from = at;
      break;
    }
  }
  const std::size_t open = signature.find('(', from);
  if (open == std::string_view::npos) return std::nullopt;
  std::vector<Parameter> out;
  int depth = 0;
  std::size_t start = open + 1;
  const auto take = [&](std::string_view piece) {
    piece = trim_white_space(piece);
    if (piece.empty()) return;
    const std::size_t colon = piece.find(':');
    const std::string_view names = trim_white_space(piece.substr(0, colon));
    Parameter p;
    p.label = names.substr(0, names.find(' '));
    if (colon != std::string_view::npos) {
      const std::string_view type = piece.substr(colon + 1);
      int d = 0;
      for (char c : type) {
        if (opens(c)) ++d;
        if (closes(c) && d > 0) --d;
        if (c == '=' && d == 0) p.has_default = true;
      }
      p.type = trim_white_space(type.substr(0, type.find('=')));
      p.variadic = p.type.ends_with("...");
    }
    out.push_back(p);
  };
  for (std::size_t i = open + 1; i < signature.size(); ++i) {
    const char c = signature[i];
    if (c == '-' && i + 1 < signature.size() && signature[i + 1] == '>') {
      ++i;  // a function type's arrow is no bracket
      continue;
    }
    if (opens(c)) ++depth;
    if (closes(c)) {
      if (depth == 0) {
        if (c != ')') return std::nullopt;
        take(signature.substr(start, i - start));
        return out;
      }
      --depth;
    }
    if (c == ',' && depth == 0) {
      take(signature.substr(start, i - start));
      start = i + 1;
    }
  }
  return std::nullopt;
}

// A type a string literal can stand for without a conformance of the tree's: the standard
// text types, Any, and a generic parameter (one capital letter).
bool takes_string_literal(std::string_view type) {
  while (type.ends_with("...")) type.remove_suffix(3);
  while (!type.empty() && (type.back() == '?' || type.back() == '!')) type.remove_suffix(1);
  type = trim_white_space(type);
  for (std::string_view t : {"String", "Substring", "Character", "StaticString", "Any", "AnyObject", "NSString"}) {
    if (type == t) return true;
  }
  return type.size() == 1 && type[0] >= 'A' && type[0] <= 'Z';
}

// Matches the call's arguments to the parameters; with `literals`, a string literal must land
// on a parameter of a text type.
bool matches(std::string_view signature, std::string_view labels, bool literals) {
  if (!labels.starts_with('(') || !labels.ends_with(')')) return true;
  const std::optional<std::vector<Parameter>> params = parameters(signature);
  if (!params) return true;
  labels = labels.substr(1, labels.size() - 2);
  std::size_t next = 0;
  while (!labels.empty()) {
    const std::size_t colon = labels.find(':');
    std::string_view label = labels.substr(0, colon);
    labels = colon == std::string_view::npos ? std::string_view{} : labels.substr(colon + 1);
    const bool string_literal = label.ends_with('"');
    if (string_literal) label.remove_suffix(1);
    const bool closure = label == "{";
    // More unlabelled arguments for the variadic parameter just filled.
    if (label == "_" && next > 0 && (*params)[next - 1].variadic) continue;
    while (next < params->size() && !closure && (*params)[next].label != label) {
      if (!(*params)[next].has_default) return false;
      ++next;
    }
    if (next == params->size()) return false;
    if (literals && string_literal && !takes_string_literal((*params)[next].type)) return false;
    ++next;
  }
  for (; next < params->size(); ++next) {
    if (!(*params)[next].has_default) return false;
  }
  return true;
}

}  // namespace

bool swift_takes_labels(std::string_view signature, std::string_view labels) {
  return matches(signature, labels, false);
}

bool swift_fits_literals(std::string_view signature, std::string_view labels) {
  return matches(signature, labels, true);
}

}  // namespace qov
