#include "resolve/parameter_lists.hpp"

#include <algorithm>
#include <cctype>
#include <array>

#include "core/unicode.hpp"
#include "lang/plugins/extractors.hpp"
#include "lang/plugins/char_classes.hpp"

namespace qov {
namespace {

enum class Syntax : std::uint8_t {
  CSharp,      // Type name = default; this / params / ref / out / in
  Java,        // Type name; Type... name
  Kotlin,      // name: Type = default; vararg
  Cpp,         // Type name = default; ... and packs
  Swift,       // label name: Type = default; Type...
  Scala,       // name: Type = default; Type*; implicit / using lists
  Dart,        // Type name; [optional positional]; {named, required named}
  TypeScript,  // name?: Type = default; ...rest; a `this` parameter
};

struct LanguageSyntax {
  std::string_view language;
  Syntax syntax;
};

// JavaScript is absent on purpose: a function there takes any number of arguments.
constexpr std::array<LanguageSyntax, 9> kSyntaxes = {{
    {"cpp", Syntax::Cpp},
    {"csharp", Syntax::CSharp},
    {"dart", Syntax::Dart},
    {"groovy", Syntax::Java},
    {"java", Syntax::Java},
    {"kotlin", Syntax::Kotlin},
    {"scala", Syntax::Scala},
    {"swift", Syntax::Swift},
    {"typescript", Syntax::TypeScript},
}};

std::optional<Syntax> syntax_of(std::string_view language) {
  for (const LanguageSyntax& s : kSyntaxes) {
    if (s.language == language) return s.syntax;
  }
  return std::nullopt;
}

bool is_ident_byte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$' ||
         (static_cast<unsigned char>(c) & 0x80) != 0;
}

bool is_word_code_point(std::int32_t cp) { return is_alphabetic(cp) || is_numeric(cp); }

// Whether `name` stands as a whole word at `at` of `text`.
bool whole_word_at(std::string_view text, std::size_t at, std::string_view name) {
  if (at > 0) {
    const std::int32_t before = code_point_before(text, at);
    if (is_word_code_point(before) || before == '_' || before == '$') return false;
  }
  const std::size_t end = at + name.size();
  if (end < text.size()) {
    std::size_t pos = end;
    const std::int32_t after = decode_utf8(text, pos);
    if (is_word_code_point(after) || after == '_' || after == '$') return false;
  }
  return true;
}

std::size_t skip_blanks(std::string_view text, std::size_t at) {
  while (at < text.size() && (text[at] == ' ' || text[at] == '\t' || text[at] == '\n' || text[at] == '\r')) ++at;
  return at;
}

// Whether the '>' or '<' at `at` is part of an arrow or a comparison rather than a bracket.
// Scala's bounds (`B >: A`, `T <: Actor`) are operators too; C++'s `Vec<T>::iterator` is no bound.
bool is_operator_angle(std::string_view text, std::size_t at) {
  const char c = text[at];
  const char next = at + 1 < text.size() ? text[at + 1] : ' ';
  const bool bound = next == ':' && (at + 2 >= text.size() || text[at + 2] != ':');
  if (c == '>') return (at > 0 && (text[at - 1] == '-' || text[at - 1] == '=')) || bound;
  return next == '=' || bound;  // "<=", "<:"
}

// The position just past the bracket that closes the one at `open` ('(', '<', '[' or '{'),
// string and character literals skipped; npos when it does not close.
std::size_t past_closing(std::string_view text, std::size_t open) {
  std::uint32_t depth = 0;
  for (std::size_t i = open; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '"' || c == '\'' || c == '`') {
      const std::size_t end = text.find(c, i + 1);
      if (end == std::string_view::npos) return std::string_view::npos;
      i = end;
      continue;
    }
    if (c == '(' || c == '[' || c == '{' || (c == '<' && !is_operator_angle(text, i))) {
      ++depth;
    } else if (c == ')' || c == ']' || c == '}' || (c == '>' && !is_operator_angle(text, i))) {
      if (depth == 0 || --depth == 0) return i + 1;
    }
  }
  return std::string_view::npos;
}

// The text between the parentheses of the parameter list of `name`, or none; `name_at`
// set to where that `name` stands.
// Scala writes a method's type parameters in square brackets (`def f[B >: A](x: B)`).
std::optional<std::string_view> list_text(std::string_view signature, std::string_view name, std::size_t& name_at,
                                          bool square_generics = false) {
  if (name.empty()) return std::nullopt;
  for (std::size_t at = signature.find(name); at != std::string_view::npos; at = signature.find(name, at + 1)) {
    if (!whole_word_at(signature, at, name)) continue;
    std::size_t pos = skip_blanks(signature, at + name.size());
    if (pos < signature.size() && (signature[pos] == '<' || (square_generics && signature[pos] == '['))) {
      pos = past_closing(signature, pos);
      if (pos == std::string_view::npos) return std::nullopt;
      pos = skip_blanks(signature, pos);
    }
    if (pos >= signature.size() || signature[pos] != '(') continue;
    const std::size_t end = past_closing(signature, pos);
    if (end == std::string_view::npos) return std::nullopt;
    name_at = at;
    return signature.substr(pos + 1, end - pos - 2);
  }
  return std::nullopt;
}

// The pieces of `text` between its commas outside brackets and literals, trimmed; a last
// empty piece (a trailing comma) is dropped.
std::vector<std::string_view> split_top_level(std::string_view text, char separator = ',') {
  std::vector<std::string_view> pieces;
  std::uint32_t depth = 0;
  std::size_t from = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '"' || c == '\'' || c == '`') {
      const std::size_t end = text.find(c, i + 1);
      if (end == std::string_view::npos) break;
      i = end;
    } else if (c == '(' || c == '[' || c == '{' || (c == '<' && !is_operator_angle(text, i))) {
      ++depth;
    } else if (c == ')' || c == ']' || c == '}' || (c == '>' && !is_operator_angle(text, i))) {
      if (depth > 0) --depth;
    } else if (c == separator && depth == 0) {
      pieces.push_back(trim_white_space(text.substr(from, i - from)));
      from = i + 1;
    }
  }
  pieces.push_back(trim_white_space(text.substr(from)));
  if (!pieces.empty() && pieces.back().empty()) pieces.pop_back();
  return pieces;
}

// The words of `text` (blank-separated outside brackets).
std::vector<std::string_view> words_of(std::string_view text) {
  std::vector<std::string_view> words;
  std::uint32_t depth = 0;
  std::size_t from = std::string_view::npos;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    const bool end = i == text.size();
    const char c = end ? ' ' : text[i];
    if (!end && (c == '(' || c == '[' || c == '{' || (c == '<' && !is_operator_angle(text, i)))) {
      ++depth;
    } else if (!end && (c == ')' || c == ']' || c == '}' || (c == '>' && !is_operator_angle(text, i)))) {
      if (depth > 0) --depth;
    }
    const bool blank = c == ' ' || c == '\t' || c == '\n' || c == '\r';
    if (blank && (depth == 0 || end)) {
      if (from != std::string_view::npos) words.push_back(text.substr(from, i - from));
      from = std::string_view::npos;
    } else if (from == std::string_view::npos) {
      from = i;
    }
  }
  return words;
}

// `text` before its default value (an '=' outside brackets that is no part of "==", "=>",
// "<=", ">=" or "!="), and whether it has one.
std::string_view before_default(std::string_view text, bool& has_default) {
  std::uint32_t depth = 0;
  has_default = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '"' || c == '\'' || c == '`') {
      const std::size_t end = text.find(c, i + 1);
      if (end == std::string_view::npos) break;
      i = end;
    } else if (c == '(' || c == '[' || c == '{' || (c == '<' && !is_operator_angle(text, i))) {
      ++depth;
    } else if (c == ')' || c == ']' || c == '}' || (c == '>' && !is_operator_angle(text, i))) {
      if (depth > 0) --depth;
    } else if (c == '=' && depth == 0) {
      const char next = i + 1 < text.size() ? text[i + 1] : ' ';
      const char prev = i > 0 ? text[i - 1] : ' ';
      if (next == '=' || next == '>' || prev == '!' || prev == '<' || prev == '>' || prev == '=') continue;
      has_default = true;
      return trim_white_space(text.substr(0, i));
    }
  }
  return text;
}

// `text` without its leading attribute lists (`[Attr(...)]`) and annotations (`@Name`,
// `@Name(...)`, `@a.b.Name`).
std::string_view drop_annotations(std::string_view text) {
  while (true) {
    text = trim_white_space(text);
    if (text.starts_with('[')) {
      const std::size_t end = past_closing(text, 0);
      if (end == std::string_view::npos) return text;
      text = text.substr(end);
    } else if (text.starts_with('@')) {
      std::size_t at = 1;
      while (at < text.size() && (is_ident_byte(text[at]) || text[at] == '.')) ++at;
      if (at < text.size() && text[at] == '(') {
        const std::size_t end = past_closing(text, at);
        if (end == std::string_view::npos) return text;
        at = end;
      }
      text = text.substr(at);
    } else {
      return text;
    }
  }
}

bool is_identifier(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), is_ident_byte) && !(text[0] >= '0' && text[0] <= '9');
}

// The type of a `name: Type` piece's right-hand side, and whether it ends in `suffix`
// (a variadic marker), which is then removed.
std::string_view type_without_suffix(std::string_view type, std::string_view suffix, bool& found) {
  type = trim_white_space(type);
  found = !suffix.empty() && type.ends_with(suffix);
  if (found) type = trim_white_space(type.substr(0, type.size() - suffix.size()));
  return type;
}

// `name: Type` with leading modifier words: the name is the word before the colon.
bool read_colon_piece(std::string_view decl, Parameter& p, std::span<const std::string_view> modifiers,
                      std::string_view variadic_modifier, std::string_view variadic_suffix) {
  const std::size_t colon = decl.find(':');
  std::string_view left = trim_white_space(colon == std::string_view::npos ? decl : decl.substr(0, colon));
  std::vector<std::string_view> words = words_of(left);
  std::size_t i = 0;
  for (; i + 1 < words.size(); ++i) {
    if (!variadic_modifier.empty() && words[i] == variadic_modifier) {
      p.variadic = true;
    } else if (std::find(modifiers.begin(), modifiers.end(), words[i]) == modifiers.end()) {
      break;
    }
  }
  if (i + 1 != words.size()) return false;
  std::string_view name = words[i];
  if (name.starts_with("...")) {  // TypeScript's rest parameter
    p.variadic = true;
    name.remove_prefix(3);
  }
  if (name.ends_with('?')) {
    p.optional = true;
    name.remove_suffix(1);
  }
  p.name = name;
  if (colon != std::string_view::npos) {
    bool suffixed = false;
    p.type = type_without_suffix(decl.substr(colon + 1), variadic_suffix, suffixed);
    if (suffixed) p.variadic = true;
  }
  return true;
}

// `modifiers Type name`: the name is the last word, the type the words between.
bool read_typed_piece(std::string_view decl, Parameter& p, std::span<const std::string_view> modifiers,
                      bool& receiver, bool java_varargs) {
  std::vector<std::string_view> words = words_of(decl);
  std::size_t first = 0;
  while (first < words.size()) {
    const std::string_view w = words[first];
    if (w == "this") {
      receiver = true;
    } else if (w == "params") {
      p.variadic = true;
    } else if (std::find(modifiers.begin(), modifiers.end(), w) == modifiers.end()) {
      break;
    }
    ++first;
  }
  if (first >= words.size()) return false;
  if (java_varargs) {
    // `String... args`, `String ...args`, `String ... args`
    for (std::string_view& w : words) {
      if (w.find("...") != std::string_view::npos) p.variadic = true;
    }
  }
  if (words.size() - first == 1) {
    p.type = words[first];  // a type alone (an unnamed parameter)
  } else {
    std::string_view name = words.back();
    if (name.starts_with("...")) name.remove_prefix(3);
    p.name = name;
    const std::size_t type_start = static_cast<std::size_t>(words[first].data() - decl.data());
    const std::size_t type_end = static_cast<std::size_t>(words[words.size() - 2].data() - decl.data()) +
                                 words[words.size() - 2].size();
    p.type = trim_white_space(decl.substr(type_start, type_end - type_start));
  }
  if (p.type.ends_with("...")) p.type = trim_white_space(p.type.substr(0, p.type.size() - 3));
  return true;
}

constexpr std::array<std::string_view, 6> kCSharpModifiers = {"ref", "out", "in", "scoped", "readonly", "final"};
constexpr std::array<std::string_view, 1> kJavaModifiers = {"final"};
constexpr std::array<std::string_view, 7> kKotlinModifiers = {"noinline", "crossinline", "val", "var",
                                                             "private", "protected", "internal"};
constexpr std::array<std::string_view, 6> kTypeScriptModifiers = {"public", "private", "protected",
                                                                 "readonly", "override", "declare"};
constexpr std::array<std::string_view, 4> kScalaModifiers = {"val", "var", "private", "protected"};
constexpr std::array<std::string_view, 0> kNoModifiers = {};
constexpr std::array<std::string_view, 4> kDartModifiers = {"final", "covariant", "var", "const"};

// C++: a C variadic `...`, a pack (`Args&&... args`, `Ts...`), a type with an optional name.
bool read_cpp_piece(std::string_view decl, Parameter& p) {
  if (decl == "...") {
    p.variadic = true;
    return true;
  }
  if (decl.find("...") != std::string_view::npos) p.variadic = true;
  std::vector<std::string_view> words = words_of(decl);
  if (words.empty()) return false;
  std::string_view last = words.back();
  while (!last.empty() && (last.front() == '*' || last.front() == '&')) last.remove_prefix(1);
  if (last.starts_with("...")) last.remove_prefix(3);
  // The name ends the declaration; a declaration of one word (or one ending in a pointer or
  // a bracket) names no parameter.
  if (words.size() >= 2 && is_identifier(last) && last != "const" && last != "int" && last != "long" &&
      last != "char" && last != "short" && last != "double" && last != "unsigned") {
    p.name = last;
    p.type = trim_white_space(decl.substr(0, static_cast<std::size_t>(words.back().data() - decl.data())));
  } else {
    p.type = decl;
  }
  return true;
}

// Swift: `label name: Type`, `_ name: Type`, `name: Type`; `Type...` is variadic.
bool read_swift_piece(std::string_view decl, Parameter& p) {
  const std::size_t colon = decl.find(':');
  if (colon == std::string_view::npos) return false;
  const std::vector<std::string_view> words = words_of(trim_white_space(decl.substr(0, colon)));
  if (words.empty() || words.size() > 2) return false;
  const std::string_view label = words.front();
  if (label != "_") {
    p.name = label;
    p.named_only = true;
  }
  bool suffixed = false;
  std::string_view type = type_without_suffix(decl.substr(colon + 1), "...", suffixed);
  if (type.starts_with("inout ")) type = trim_white_space(type.substr(6));
  p.type = type;
  p.variadic = suffixed;
  return true;
}

// Dart: `Type name`, `this.name`, `required Type name`, a function-typed `void f(int x)`.
bool read_dart_piece(std::string_view decl, Parameter& p) {
  bool required = false;
  std::vector<std::string_view> words = words_of(decl);
  std::size_t first = 0;
  while (first < words.size()) {
    if (words[first] == "required") {
      required = true;
    } else if (std::find(kDartModifiers.begin(), kDartModifiers.end(), words[first]) == kDartModifiers.end()) {
      break;
    }
    ++first;
  }
  if (first >= words.size()) return false;
  std::string_view last = words.back();
  std::string_view type;
  if (last.ends_with(')')) {
    // A function-typed parameter: the name stands before its own list.
    const std::size_t open = last.find('(');
    if (open == std::string_view::npos) return false;
    last = last.substr(0, open);
    type = "Function";
  } else if (words.size() - first >= 2) {
    const std::size_t type_start = static_cast<std::size_t>(words[first].data() - decl.data());
    type = trim_white_space(decl.substr(type_start, static_cast<std::size_t>(words.back().data() - decl.data()) - type_start));
  }
  for (std::string_view prefix : {std::string_view("this."), std::string_view("super.")}) {
    if (last.starts_with(prefix)) last.remove_prefix(prefix.size());
  }
  if (!is_identifier(last)) return false;
  p.name = last;
  p.type = type;
  if (p.named_only && !required) p.optional = true;
  return true;
}

bool read_piece(Syntax syntax, std::string_view piece, Parameter& p, bool& receiver) {
  bool has_default = false;
  std::string_view decl = before_default(drop_annotations(piece), has_default);
  // Dart's old form of a named parameter's default: `{int a: 0}`.
  if (syntax == Syntax::Dart && !has_default && p.named_only) {
    const std::size_t colon = decl.find(':');
    if (colon != std::string_view::npos) {
      decl = trim_white_space(decl.substr(0, colon));
      has_default = true;
    }
  }
  if (decl.empty()) return false;
  p.optional = p.optional || has_default;
  switch (syntax) {
    case Syntax::CSharp:
      if (decl == "__arglist") {
        p.variadic = true;
        return true;
      }
      return read_typed_piece(decl, p, kCSharpModifiers, receiver, false);
    case Syntax::Java: return read_typed_piece(decl, p, kJavaModifiers, receiver, true) && !receiver;
    case Syntax::Kotlin: return read_colon_piece(decl, p, kKotlinModifiers, "vararg", {});
    case Syntax::Cpp: return read_cpp_piece(decl, p);
    case Syntax::Swift: return read_swift_piece(decl, p);
    case Syntax::Scala: return read_colon_piece(decl, p, kScalaModifiers, {}, "*");
    case Syntax::Dart: return read_dart_piece(decl, p);
    case Syntax::TypeScript: return read_colon_piece(decl, p, kTypeScriptModifiers, {}, {});
  }
  return false;
}

// Which of `params` each argument fills, named ones first, then the positional ones in
// order; false when some argument finds no parameter or a required parameter stays empty.
bool binds(std::span<const Parameter> params, const CallShape& shape) {
  std::vector<bool> filled(params.size(), false);
  for (const std::string& n : shape.named) {
    const auto it = std::find_if(params.begin(), params.end(), [&](const Parameter& p) { return p.name == n; });
    if (it == params.end()) return false;
    const auto at = static_cast<std::size_t>(it - params.begin());
    if (filled[at] && !it->variadic) return false;
    filled[at] = true;
  }
  const std::uint32_t named = static_cast<std::uint32_t>(std::min<std::size_t>(shape.named.size(), shape.arity));
  std::uint32_t positional = shape.arity - named;
  for (std::size_t i = 0; i < params.size() && positional > 0; ++i) {
    if (filled[i] || params[i].named_only) continue;
    filled[i] = true;
    if (params[i].variadic) {
      positional = 0;
    } else {
      --positional;
    }
  }
  if (positional > 0) return false;
  for (std::size_t i = 0; i < params.size(); ++i) {
    if (!filled[i] && !params[i].optional && !params[i].variadic) return false;
  }
  return true;
}

// Whether a Scala `def name` (its type parameters skipped) is followed by its result type, its
// body or nothing: a def without a parameter list.
bool scala_parameterless(std::string_view signature, std::string_view name) {
  if (name.empty()) return false;
  for (std::size_t at = signature.find(name); at != std::string_view::npos; at = signature.find(name, at + 1)) {
    if (!whole_word_at(signature, at, name)) continue;
    const std::size_t def = signature.rfind("def ", at);
    if (def == std::string_view::npos || !trim_white_space(signature.substr(def + 4, at - def - 4)).empty()) continue;
    std::size_t pos = skip_blanks(signature, at + name.size());
    if (pos < signature.size() && signature[pos] == '[') {
      pos = past_closing(signature, pos);
      if (pos == std::string_view::npos) return false;
      pos = skip_blanks(signature, pos);
    }
    return pos >= signature.size() || signature[pos] == ':' || signature[pos] == '=' || signature[pos] == '{';
  }
  return false;
}

}  // namespace

bool reads_parameter_lists(std::string_view language) { return syntax_of(language).has_value(); }

std::optional<ParameterList> read_parameter_list(std::string_view language, std::string_view name,
                                                 std::string_view signature) {
  const std::optional<Syntax> syntax = syntax_of(language);
  if (!syntax) return std::nullopt;
  std::size_t name_at = 0;
  const std::optional<std::string_view> text = list_text(signature, name, name_at, *syntax == Syntax::Scala);
  if (!text) {
    // Scala: a def declared without a parameter list (`def stop = Stop`, `def size: Int`)
    // takes no arguments.
    if (*syntax == Syntax::Scala && scala_parameterless(signature, name)) return ParameterList{};
    return std::nullopt;
  }
  ParameterList list;
  // A C# static constructor, `static T()`: only modifiers before the name, no return type.
  if (*syntax == Syntax::CSharp && trim_white_space(*text).empty()) {
    bool is_static = false;
    bool only_modifiers = true;
    for (const std::string_view w : words_of(drop_annotations(signature.substr(0, name_at)))) {
      is_static = is_static || w == "static";
      only_modifiers = only_modifiers && (w == "static" || w == "public" || w == "private" || w == "protected" ||
                                          w == "internal" || w == "extern" || w == "unsafe");
    }
    list.uncallable = is_static && only_modifiers;
  }
  if (*syntax == Syntax::Cpp) {
    // A function-like macro's parameters are names of no type, and its arguments are token
    // runs the parser may split otherwise: any call of its name may be one of it.
    if (trim_white_space(signature).starts_with('#')) return std::nullopt;
    // A deleted function is never what a call that compiles runs (`T(const T&) = delete`).
    std::string_view tail = signature.substr(static_cast<std::size_t>(text->data() - signature.data()) + text->size());
    tail = tail.substr(0, tail.find('{'));
    const std::size_t eq = tail.rfind('=');
    list.uncallable = eq != std::string_view::npos && trim_white_space(tail.substr(eq + 1)).starts_with("delete");
    // `) const {`, `) const override;`, `) const noexcept -> T`: the word before any body,
    // initialiser or trailing return.
    std::string_view qualifiers = tail.substr(0, std::min(tail.find("->"), tail.find('=')));
    qualifiers = qualifiers.substr(0, qualifiers.find(':'));
    for (std::size_t at = qualifiers.find("const"); at != std::string_view::npos; at = qualifiers.find("const", at + 1)) {
      const auto word_byte = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_'; };
      const std::size_t end = at + 5;
      if ((at == 0 || !word_byte(qualifiers[at - 1])) && (end == qualifiers.size() || !word_byte(qualifiers[end]))) {
        list.const_method = true;
      }
    }
  }
  std::vector<std::string_view> pieces = split_top_level(*text);
  if (*syntax == Syntax::Cpp && pieces.size() == 1 && pieces.front() == "void") pieces.clear();
  bool all_implicit = false;
  if (*syntax == Syntax::Scala && !pieces.empty()) {
    for (std::string_view word : {std::string_view("implicit "), std::string_view("using ")}) {
      if (pieces.front().starts_with(word)) {
        pieces.front() = trim_white_space(pieces.front().substr(word.size()));
        all_implicit = true;
      }
    }
  }
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    std::string_view piece = pieces[i];
    if (piece.empty()) return std::nullopt;
    // Dart's groups: `[a, b]` optional positional, `{a, required b}` named.
    if (*syntax == Syntax::Dart && (piece.front() == '[' || piece.front() == '{') && piece.size() >= 2) {
      const bool named = piece.front() == '{';
      if (piece.back() != (named ? '}' : ']')) return std::nullopt;
      for (std::string_view inner : split_top_level(piece.substr(1, piece.size() - 2))) {
        Parameter p;
        p.named_only = named;
        p.optional = !named;
        bool receiver = false;
        if (!read_piece(*syntax, inner, p, receiver)) return std::nullopt;
        list.parameters.push_back(p);
      }
      continue;
    }
    Parameter p;
    bool receiver = false;
    if (!read_piece(*syntax, piece, p, receiver)) return std::nullopt;
    p.optional = p.optional || all_implicit;
    if (receiver) {
      if (i != 0) return std::nullopt;
      list.receiver_parameter = true;
    }
    // TypeScript's `this: T` types the object a call is made on; it takes no argument.
    if (*syntax == Syntax::TypeScript && i == 0 && p.name == "this") continue;
    list.parameters.push_back(p);
  }
  if (*syntax == Syntax::Cpp && trim_white_space(signature.substr(0, name_at)).ends_with("::")) {
    // A member defined outside its class (`Iterator* TableCache::NewIterator(..)`): the
    // declaration in the class body gives the default values, and this text does not repeat
    // them, so any of its parameters may have one.
    for (Parameter& p : list.parameters) p.optional = true;
  }
  return list;
}

namespace {

// A C# type text by the name its values are called by: a predefined keyword by its CLR name,
// with its `?` and `[]` kept; any other as written; empty for `dynamic`, `var` and `void`.
std::string value_type_name(std::string_view language, std::string_view type) {
  std::string_view core = type;
  std::size_t cut = core.size();
  while (cut > 0 && (core[cut - 1] == '?' || core[cut - 1] == '[' || core[cut - 1] == ']')) --cut;
  const std::string_view suffix = core.substr(cut);
  core = core.substr(0, cut);
  if (core == "dynamic" || core == "var" || core == "void") return {};
  if (language == "csharp") {
    const std::string_view clr = csharp_clr_name(core);
    if (!clr.empty()) return std::string(clr) + std::string(suffix);
  }
  return std::string(type);
}

constexpr std::array<std::string_view, 16> kCSharpMemberModifiers = {
    "public", "private", "protected", "internal", "static", "virtual", "override", "abstract",
    "sealed", "async", "extern", "unsafe", "new", "partial", "readonly", "implicit"};

}  // namespace

std::string declared_result_type(std::string_view language, std::string_view name, std::string_view signature) {
  if (language != "csharp") return {};
  std::size_t name_at = 0;
  if (!list_text(signature, name, name_at)) return {};
  const std::vector<std::string_view> words = words_of(drop_annotations(signature.substr(0, name_at)));
  if (words.empty()) return {};
  std::string_view last = words.back();
  // An explicit interface implementation (`IEnumerable<T>.GetEnumerator`) ends in a dot.
  if (last.ends_with('.') && words.size() >= 2) last = words[words.size() - 2];
  if (std::find(kCSharpMemberModifiers.begin(), kCSharpMemberModifiers.end(), last) != kCSharpMemberModifiers.end()) {
    return {};
  }
  return value_type_name(language, last);
}

std::vector<std::pair<std::string_view, std::string>> declared_parameter_types(std::string_view language,
                                                                               const ParameterList& list) {
  std::vector<std::pair<std::string_view, std::string>> out;
  for (const Parameter& p : list.parameters) {
    if (p.name.empty() || p.type.empty()) continue;
    std::string type = value_type_name(language, p.type);
    if (!type.empty()) out.emplace_back(p.name, std::move(type));
  }
  return out;
}

bool accepts_call(const ParameterList& list, const CallShape& shape) {
  if (list.uncallable) return false;
  const std::span<const Parameter> params(list.parameters);
  if (binds(params, shape)) return true;
  return list.receiver_parameter && !params.empty() && binds(params.subspan(1), shape);
}

}  // namespace qov
