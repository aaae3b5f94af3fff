#include "resolve/argument_labels.hpp"

#include <algorithm>
#include <optional>
#include <vector>

#include "core/unicode.hpp"

namespace qov {
namespace {

struct Parameter {
  std::string_view label;  // "_" when the argument is passed without one
  std::string_view name;   // the name the body uses: the second word, else the label
  bool has_default = false;
  bool variadic = false;  // `_ items: Any...` takes every unlabelled argument that follows
  std::string_view type;  // as written, without a default value
};

bool opens(char c) { return c == '(' || c == '[' || c == '{' || c == '<'; }
bool closes(char c) { return c == ')' || c == ']' || c == '}' || c == '>'; }

// Where a Swift declaration's keyword stands: an attribute before it may have parentheses of
// its own, which are no parameter list. 0 when no keyword is found.
std::size_t after_attributes(std::string_view signature) {
  for (std::string_view keyword : {"func ", "init", "subscript"}) {
    const std::size_t at = signature.find(keyword);
    if (at != std::string_view::npos) return at;
  }
  return 0;
}

// The parameters of the first parameter list; none when it does not close.
std::optional<std::vector<Parameter>> parameters(std::string_view signature) {
  const std::size_t from = after_attributes(signature);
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
    p.name = names.find(' ') == std::string_view::npos ? p.label : trim_white_space(names.substr(names.find(' ') + 1));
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

// One argument of a call's label list: its label ("_" for none, "{" for a trailing closure)
// and whether it is a string literal.
struct Argument {
  std::string_view label;
  bool string_literal = false;
};

struct CallLabels {
  std::vector<Argument> arguments;
  std::string_view result;  // the declared type the call's result is given to; empty: none
};

// Reads `(a":_:{:)->R`; none when the text is no label list.
std::optional<CallLabels> read_labels(std::string_view labels) {
  const std::size_t close = labels.find(')');
  if (!labels.starts_with('(') || close == std::string_view::npos) return std::nullopt;
  CallLabels out;
  const std::string_view after = labels.substr(close + 1);
  if (after.starts_with("->")) {
    out.result = after.substr(2);
  } else if (!after.empty()) {
    return std::nullopt;
  }
  std::string_view list = labels.substr(1, close - 1);
  while (!list.empty()) {
    const std::size_t colon = list.find(':');
    std::string_view piece = list.substr(0, colon);
    list = colon == std::string_view::npos ? std::string_view{} : list.substr(colon + 1);
    Argument a;
    a.string_literal = piece.ends_with('"');
    a.label = a.string_literal ? piece.substr(0, piece.size() - 1) : piece;
    out.arguments.push_back(a);
  }
  return out;
}

// The parameter each argument of `call` fills, by position; none when the parameters do not
// take the call's labels.
std::optional<std::vector<std::size_t>> fill(const std::vector<Parameter>& params, const CallLabels& call) {
  std::vector<std::size_t> filled;
  std::size_t next = 0;
  for (const Argument& a : call.arguments) {
    const bool closure = a.label == "{";
    // More unlabelled arguments for the variadic parameter just filled.
    if (a.label == "_" && next > 0 && params[next - 1].variadic) {
      filled.push_back(next - 1);
      continue;
    }
    while (next < params.size() && !closure && params[next].label != a.label) {
      if (!params[next].has_default) return std::nullopt;
      ++next;
    }
    if (next == params.size()) return std::nullopt;
    filled.push_back(next++);
  }
  for (; next < params.size(); ++next) {
    if (!params[next].has_default) return std::nullopt;
  }
  return filled;
}

// Matches the call's arguments to the parameters; with `literals`, a string literal must land
// on a parameter of a text type.
bool matches(std::string_view signature, std::string_view labels, bool literals) {
  const std::optional<CallLabels> call = read_labels(labels);
  if (!call) return true;
  const std::optional<std::vector<Parameter>> params = parameters(signature);
  if (!params) return true;
  const std::optional<std::vector<std::size_t>> filled = fill(*params, *call);
  if (!filled) return false;
  for (std::size_t i = 0; literals && i < filled->size(); ++i) {
    if (call->arguments[i].string_literal && !takes_string_literal((*params)[(*filled)[i]].type)) return false;
  }
  return true;
}

// A parameter's type as it names one: without `inout`, attributes, a variadic's dots or an
// optional's mark (which `optional` then tells).
std::string_view bare_type(std::string_view type, bool* optional = nullptr) {
  type = trim_white_space(type);
  for (bool again = true; again;) {
    again = false;
    for (std::string_view word : {"inout ", "borrowing ", "consuming ", "__owned ", "sending "}) {
      if (type.starts_with(word)) {
        type = trim_white_space(type.substr(word.size()));
        again = true;
      }
    }
    if (type.starts_with('@')) {
      const std::size_t blank = type.find(' ');
      type = blank == std::string_view::npos ? std::string_view{} : trim_white_space(type.substr(blank));
      again = true;
    }
  }
  while (type.ends_with("...")) type.remove_suffix(3);
  bool wrapped = false;
  while (!type.empty() && (type.back() == '?' || type.back() == '!')) {
    type.remove_suffix(1);
    wrapped = true;
  }
  if (optional != nullptr) *optional = wrapped;
  type = trim_white_space(type);
  // A module's type by its own name (`Turf.Feature`).
  if (type.find_first_of("<[(") == std::string_view::npos && type.rfind('.') != std::string_view::npos) {
    type = type.substr(type.rfind('.') + 1);
  }
  return type;
}

// The declared result of a declaration: the type after its parameter list's "->"; empty for
// none.
std::string_view result_type(std::string_view signature) {
  const std::size_t from = after_attributes(signature);
  int depth = 0;
  for (std::size_t i = signature.find('(', from); i != std::string_view::npos && i < signature.size(); ++i) {
    const char c = signature[i];
    if (c == '-' && i + 1 < signature.size() && signature[i + 1] == '>' && depth == 0) {
      std::string_view type = trim_white_space(signature.substr(i + 2));
      return type.substr(0, type.find(" where "));
    }
    if (c == '-' && i + 1 < signature.size() && signature[i + 1] == '>') {
      ++i;
      continue;
    }
    if (opens(c)) ++depth;
    if (closes(c) && depth > 0) --depth;
  }
  return {};
}

}  // namespace

bool swift_takes_labels(std::string_view signature, std::string_view labels) {
  return matches(signature, labels, false);
}

bool swift_fits_literals(std::string_view signature, std::string_view labels) {
  return matches(signature, labels, true);
}

std::vector<std::string_view> swift_call_labels(std::string_view labels) {
  std::vector<std::string_view> out;
  if (const std::optional<CallLabels> call = read_labels(labels)) {
    for (const Argument& a : call->arguments) out.push_back(a.label);
  }
  return out;
}

std::optional<std::size_t> swift_defaulted(std::string_view signature, std::string_view labels) {
  const std::optional<CallLabels> call = read_labels(labels);
  if (!call) return std::nullopt;
  const std::optional<std::vector<Parameter>> params = parameters(signature);
  if (!params) return std::nullopt;
  const std::optional<std::vector<std::size_t>> filled = fill(*params, *call);
  if (!filled) return std::nullopt;
  std::vector<bool> used(params->size(), false);
  for (std::size_t at : *filled) used[at] = true;
  return static_cast<std::size_t>(std::count(used.begin(), used.end(), false));
}

bool swift_returns_expected(std::string_view signature, std::string_view labels) {
  const std::optional<CallLabels> call = read_labels(labels);
  if (!call || call->result.empty()) return true;
  return bare_type(result_type(signature)) == call->result;
}

bool swift_type_level(std::string_view signature) {
  const std::size_t at = signature.find("func ");
  if (at == std::string_view::npos) return false;
  const std::string_view head = signature.substr(0, at);
  for (std::string_view word : {"static", "class"}) {
    for (std::size_t w = head.find(word); w != std::string_view::npos; w = head.find(word, w + 1)) {
      const bool starts = w == 0 || head[w - 1] == ' ';
      const bool ends = w + word.size() < head.size() && head[w + word.size()] == ' ';
      if (starts && ends) return true;
    }
  }
  return false;
}

std::optional<std::string_view> swift_parameter_type(std::string_view signature, std::string_view name) {
  const std::optional<std::vector<Parameter>> params = parameters(signature);
  if (!params) return std::nullopt;
  for (const Parameter& p : *params) {
    if (p.name != name) continue;
    if (p.variadic) return std::nullopt;  // an array of the type inside the body
    // An optional without its mark: what the body passes on is most often the value a
    // `guard let x = x` or an `if let x` unwrapped, under the parameter's own name.
    const std::string_view type = bare_type(p.type);
    if (type.empty() || type.find_first_of("<[( ") != std::string_view::npos) return std::nullopt;
    return type;
  }
  return std::nullopt;
}

SwiftReceiver swift_receiver_kind(const FileExtraction& file, const CallSite& site) {
  const std::string_view r = site.receiver;
  if (r.empty() || site.is_reference()) return SwiftReceiver::None;
  if (r == "Self") return SwiftReceiver::Type;
  if (r.front() < 'A' || r.front() > 'Z' || r.find_first_not_of(
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_") != std::string_view::npos) {
    return SwiftReceiver::Value;
  }
  // The propagation records the receivers it wrote in call-site order, so by byte.
  const auto& hinted = file.hinted_calls;
  auto at = std::lower_bound(hinted.begin(), hinted.end(), site.byte,
                             [](const HintedCall& h, std::uint32_t byte) { return h.byte < byte; });
  for (; at != hinted.end() && at->byte == site.byte; ++at) {
    if (at->callee == site.callee) return SwiftReceiver::Value;
  }
  return SwiftReceiver::Type;
}

}  // namespace qov
