#include "resolve/overloads.hpp"

#include <algorithm>
#include <cctype>

#include "core/unicode.hpp"
#include "lang/plugins/char_classes.hpp"
#include "resolve/argument_labels.hpp"
#include "lang/plugins/cpp_visitor.hpp"
#include "lang/plugins/rust_names.hpp"
#include "resolve/language_rules.hpp"
#include "resolve/orderings.hpp"

namespace qov {
namespace {

// One arity group of the candidates: its arity (none when it cannot be counted) and its
// representative, the member with the smallest start byte.
struct ArityGroup {
  std::optional<std::uint32_t> arity;
  Candidate representative = 0;
  std::uint32_t start_byte = 0;
};

bool is_word_code_point(std::int32_t cp) { return is_alphabetic(cp) || is_numeric(cp); }

// The first occurrence of `name` in `text` that stands as a whole word.
std::optional<std::size_t> whole_word_occurrence(std::string_view text, std::string_view name) {
  if (name.empty()) return std::nullopt;
  std::size_t from = 0;
  while (true) {
    const std::size_t at = text.find(name, from);
    if (at == std::string_view::npos) return std::nullopt;
    from = at + name.size();
    if (at > 0) {
      const std::int32_t before = code_point_before(text, at);
      if (is_word_code_point(before) || before == '_' || before == '!' || before == '?') continue;
    }
    if (from < text.size()) {
      std::size_t pos = from;
      const std::int32_t after = decode_utf8(text, pos);
      if (is_word_code_point(after) || after == '_') continue;
    }
    return at;
  }
}

std::vector<ArityGroup> arity_groups(std::span<const Candidate> kept, std::span<const ExtractedCallable> callables,
                                     std::span<const std::optional<std::uint32_t>> arities) {
  std::vector<ArityGroup> groups;
  for (std::size_t i = 0; i < kept.size(); ++i) {
    const std::uint32_t start = callables[kept[i]].start_byte;
    ArityGroup* group = nullptr;
    for (ArityGroup& g : groups) {
      if (g.arity == arities[i]) {
        group = &g;
        break;
      }
    }
    if (group == nullptr) {
      groups.push_back({arities[i], kept[i], start});
    } else if (start < group->start_byte) {
      group->representative = kept[i];
      group->start_byte = start;
    }
  }
  by_start_byte(groups);
  return groups;
}

// ---- Argument types ----

enum class Kind : std::uint8_t {
  None,  // a named type of the program or of a library
  Top,   // object, Object, Any, dynamic: every value fits
  String, Bool, Char, Int8, UInt8, Int16, UInt16, Int32, UInt32, Int64, UInt64, Float32, Float64, Decimal,
};

struct KindName {
  std::string_view name;
  Kind kind;
};

// Built-in type names, as C#, Java and Kotlin spell them (C# `byte` is unsigned, Java's and
// Kotlin's signed: the C# names are looked up first for C#).
constexpr KindName kCSharpKinds[] = {
    {"byte", Kind::UInt8}, {"sbyte", Kind::Int8}, {"Byte", Kind::UInt8}, {"SByte", Kind::Int8},
};
constexpr KindName kKinds[] = {
    {"object", Kind::Top},      {"Object", Kind::Top},      {"dynamic", Kind::Top},     {"Any", Kind::Top},     {"AnyRef", Kind::Top},
    {"string", Kind::String},   {"String", Kind::String},   {"bool", Kind::Bool},       {"boolean", Kind::Bool},
    {"Boolean", Kind::Bool},    {"char", Kind::Char},       {"Char", Kind::Char},       {"Character", Kind::Char},
    {"byte", Kind::Int8},       {"Byte", Kind::Int8},       {"short", Kind::Int16},     {"Short", Kind::Int16},
    {"Int16", Kind::Int16},     {"ushort", Kind::UInt16},   {"UInt16", Kind::UInt16},   {"int", Kind::Int32},
    {"Int", Kind::Int32},       {"Int32", Kind::Int32},     {"Integer", Kind::Int32},   {"uint", Kind::UInt32},
    {"UInt32", Kind::UInt32},   {"UInt", Kind::UInt32},     {"long", Kind::Int64},      {"Long", Kind::Int64},
    {"Int64", Kind::Int64},     {"ulong", Kind::UInt64},    {"UInt64", Kind::UInt64},   {"ULong", Kind::UInt64},
    {"float", Kind::Float32},   {"Float", Kind::Float32},   {"Single", Kind::Float32},  {"double", Kind::Float64},
    {"Double", Kind::Float64},  {"decimal", Kind::Decimal}, {"Decimal", Kind::Decimal},
};

// Interfaces and bases that built-in values have, so that a parameter of such a type may
// take one.
constexpr std::string_view kBuiltinSupertypes[] = {
    "IComparable", "IConvertible", "IFormattable", "IEquatable", "ValueType", "IEnumerable", "ICloneable",
    "CharSequence", "Comparable", "Number", "Serializable", "Comparable", "Nullable", "Enum", "Any",
};

// What an array is besides itself.
constexpr std::string_view kCollectionTypes[] = {
    "IEnumerable", "ICollection", "IList", "Array", "ICloneable", "IStructuralEquatable", "IReadOnlyList",
    "IReadOnlyCollection", "Iterable", "Collection", "List", "Cloneable", "Serializable",
};

bool is_numeric_kind(Kind k) { return k >= Kind::Int8 && k <= Kind::Decimal; }

// Whether a value of built-in kind `from` converts implicitly to `to` (widening).
bool widens(Kind from, Kind to) {
  switch (from) {
    case Kind::Int8: return to == Kind::Int16 || to == Kind::Int32 || to == Kind::Int64 || to >= Kind::Float32;
    case Kind::UInt8: return to >= Kind::Int16 && to <= Kind::Decimal;
    case Kind::Int16: return to == Kind::Int32 || to == Kind::Int64 || to >= Kind::Float32;
    case Kind::UInt16: return to >= Kind::Int32 && to <= Kind::Decimal;
    case Kind::Char: return to >= Kind::UInt16 && to <= Kind::Decimal;
    case Kind::Int32: return to == Kind::Int64 || to >= Kind::Float32;
    case Kind::UInt32: return to == Kind::Int64 || to == Kind::UInt64 || to >= Kind::Float32;
    case Kind::Int64:
    case Kind::UInt64: return to >= Kind::Float32;
    case Kind::Float32: return to == Kind::Float64;
    default: return false;
  }
}

// A type text reduced to its head: modifiers, namespace qualifiers, generic arguments and a
// trailing `?` (a nullable) taken off; `nullable` and `array` report the last two.
std::string_view type_core(std::string_view type, bool& nullable, bool& array) {
  type = trim_white_space(type);
  for (std::string_view word : {"ref ", "out ", "in ", "params ", "this ", "final ", "readonly ", "scoped ",
                                "const ", "vararg ", "inout ", "any ", "some "}) {
    while (type.starts_with(word)) type = trim_white_space(type.substr(word.size()));
  }
  nullable = false;
  array = false;
  while (!type.empty()) {
    if (type.ends_with('?')) {
      nullable = true;
      type.remove_suffix(1);
    } else if (type.ends_with("[]")) {
      array = true;
      type.remove_suffix(2);
    } else if (type.ends_with("...")) {
      array = true;
      type.remove_suffix(3);
    } else if (type.ends_with('*') || type.ends_with('&')) {
      type.remove_suffix(1);
    } else {
      break;
    }
    type = trim_white_space(type);
  }
  type = type.substr(0, type.find('<'));
  // Scala writes type arguments in square brackets (`Class[_]`, `Array[Byte]`); `T[]` and
  // `T[,]` are arrays, read above.
  if (const std::size_t open = type.find('['); open != std::string_view::npos && open + 1 < type.size() &&
                                               type[open + 1] != ']' && type[open + 1] != ',') {
    type = trim_white_space(type.substr(0, open));
  }
  const std::size_t dot = type.find_last_of(".:");
  if (dot != std::string_view::npos) type = type.substr(dot + 1);
  return trim_white_space(type);
}

Kind kind_of(std::string_view language, std::string_view head) {
  if (language == "csharp") {
    for (const KindName& k : kCSharpKinds) {
      if (k.name == head) return k.kind;
    }
  }
  for (const KindName& k : kKinds) {
    if (k.name == head) return k.kind;
  }
  return Kind::None;
}

// A generic parameter's name, as written by convention: T, K, V, TKey, TResult.
bool is_type_parameter_name(std::string_view head) {
  if (head.size() == 1) return head[0] >= 'A' && head[0] <= 'Z';
  return head.size() >= 2 && head[0] == 'T' && head[1] >= 'A' && head[1] <= 'Z' &&
         std::all_of(head.begin(), head.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; });
}

// Whether a value of the language's built-in kind `k` can be null without a `?`.
bool value_kind(std::string_view language, std::string_view head, Kind k) {
  if (k == Kind::None || k == Kind::Top) return false;
  if (language == "java" || language == "groovy") return !head.empty() && head[0] >= 'a' && head[0] <= 'z';
  if (language == "csharp") return k != Kind::String;
  return true;  // Kotlin and the rest: nothing is null without a `?`
}

// ---- C++ argument types ----
//
// C++ chooses by conversion sequences: an exact match (a qualification added to a pointee
// included) over a promotion (a small integer to int, float to double) over a standard
// conversion (between arithmetic types, a pointer to bool or to void* or to a base, null to a
// pointer) over a user-defined one (a converting constructor: `const char*` to std::string or
// to a Slice). A template's parameter matches what it deduces, below a plain exact match.
// Texts are as `cpp_value_type` writes them; a class named without marks is one of unknown
// indirection (the receiver propagation types names by their class alone).

enum class Arith : std::uint8_t {
  None, Bool, Char, SChar, UChar, WChar, Char16, Char32, Short, UShort, Int, UInt, Long, ULong, LongLong,
  ULongLong, Float, Double, LongDouble,
};

struct ArithName {
  std::string_view name;
  Arith kind;
};

// The built-in arithmetic types by every spelling, and the standard typedefs of them as an
// LP64 target has them.
constexpr ArithName kArithNames[] = {
    {"bool", Arith::Bool},
    {"char", Arith::Char},
    {"signed char", Arith::SChar},
    {"unsigned char", Arith::UChar},
    {"char8_t", Arith::UChar},
    {"wchar_t", Arith::WChar},
    {"char16_t", Arith::Char16},
    {"char32_t", Arith::Char32},
    {"short", Arith::Short},
    {"short int", Arith::Short},
    {"signed short", Arith::Short},
    {"signed short int", Arith::Short},
    {"unsigned short", Arith::UShort},
    {"unsigned short int", Arith::UShort},
    {"int", Arith::Int},
    {"signed", Arith::Int},
    {"signed int", Arith::Int},
    {"unsigned", Arith::UInt},
    {"unsigned int", Arith::UInt},
    {"long", Arith::Long},
    {"long int", Arith::Long},
    {"signed long", Arith::Long},
    {"signed long int", Arith::Long},
    {"unsigned long", Arith::ULong},
    {"unsigned long int", Arith::ULong},
    {"long long", Arith::LongLong},
    {"long long int", Arith::LongLong},
    {"signed long long", Arith::LongLong},
    {"signed long long int", Arith::LongLong},
    {"unsigned long long", Arith::ULongLong},
    {"unsigned long long int", Arith::ULongLong},
    {"float", Arith::Float},
    {"double", Arith::Double},
    {"long double", Arith::LongDouble},
    {"size_t", Arith::ULong},
    {"ssize_t", Arith::Long},
    {"ptrdiff_t", Arith::Long},
    {"intptr_t", Arith::Long},
    {"uintptr_t", Arith::ULong},
    {"intmax_t", Arith::Long},
    {"uintmax_t", Arith::ULong},
    {"off_t", Arith::Long},
    {"int8_t", Arith::SChar},
    {"uint8_t", Arith::UChar},
    {"int16_t", Arith::Short},
    {"uint16_t", Arith::UShort},
    {"int32_t", Arith::Int},
    {"uint32_t", Arith::UInt},
    {"int64_t", Arith::Long},
    {"uint64_t", Arith::ULong},
};

struct CppType {
  std::string_view core;    // the class or type name: last segment, template arguments dropped
  std::size_t pointers = 0;
  bool pointee_const = false;
  Arith arith = Arith::None;
  bool void_type = false;
  bool null_type = false;   // std::nullptr_t
  bool type_parameter = false;
};

std::optional<CppType> read_cpp_type(std::string_view text, std::string& storage) {
  std::optional<std::string> value = cpp_value_type(text);
  if (!value) return std::nullopt;
  storage = std::move(*value);
  std::string_view t = storage;
  CppType out;
  while (t.ends_with('*')) {
    ++out.pointers;
    t.remove_suffix(1);
  }
  if (t.starts_with("const ")) {
    out.pointee_const = true;
    t.remove_prefix(6);
  }
  if (t.starts_with("std::")) t.remove_prefix(5);
  for (const ArithName& a : kArithNames) {
    if (a.name == t) out.arith = a.kind;
  }
  // The last segment outside template arguments, without its own.
  std::int32_t depth = 0;
  std::size_t from = 0;
  for (std::size_t i = 0; i + 1 < t.size(); ++i) {
    if (t[i] == '<') ++depth;
    if (t[i] == '>') --depth;
    if (depth == 0 && t[i] == ':' && t[i + 1] == ':') from = i + 2;
  }
  t = t.substr(from);
  out.core = trim_white_space(t.substr(0, t.find('<')));
  out.void_type = out.core == "void";
  out.null_type = out.core == "nullptr_t";
  out.type_parameter = out.arith == Arith::None && is_type_parameter_name(out.core);
  return out;
}

bool promotes(Arith from, Arith to) {
  if (to == Arith::Double) return from == Arith::Float;
  if (to != Arith::Int) return false;
  switch (from) {
    case Arith::Bool: case Arith::Char: case Arith::SChar: case Arith::UChar: case Arith::WChar: case Arith::Char16:
    case Arith::Char32: case Arith::Short: case Arith::UShort: return true;
    default: return false;
  }
}

constexpr int kCppExact = 64;
constexpr int kCppQualified = 62;  // a pointee made const on the way
constexpr int kCppDeduced = 60;    // a template's parameter
constexpr int kCppPack = 56;       // a template's parameter pack
constexpr int kCppPromotion = 56;
constexpr int kCppConversion = 48;
constexpr int kCppUserDefined = 32;
constexpr int kCppUnlikely = 24;   // a class that may convert (an enum to int, a class with a conversion operator)
constexpr int kCppUnknownParameter = 16;
constexpr int kCppEllipsis = 8;

// How well an argument of type `argument` fits a parameter declared `parameter`; none when it
// cannot. `derives` as for `choose_overloads`.
std::optional<int> cpp_fit(std::string_view parameter, std::string_view argument, const DerivesFrom* derives) {
  std::string param_text;
  const std::optional<CppType> p = read_cpp_type(parameter, param_text);
  if (!p) return kCppUnknownParameter;
  const auto relation = [&](std::string_view derived, std::string_view base) {
    return derives != nullptr && *derives ? (*derives)(derived, base) : 0;
  };
  if (argument == kNullArgument) {
    if (p->pointers > 0) return kCppConversion;
    if (p->null_type || p->type_parameter) return kCppExact;
    if (p->arith != Arith::None || p->void_type) return std::nullopt;
    return kCppUnlikely;  // a smart pointer, a function object
  }
  std::string arg_text;
  const std::optional<CppType> a = read_cpp_type(argument, arg_text);
  if (!a) return kCppUnknownParameter;
  const bool a_class = a->arith == Arith::None && !a->void_type && !a->null_type;
  const bool p_class = p->arith == Arith::None && !p->void_type && !p->null_type;
  // A class named alone may be held by pointer: its indirection is not known.
  const bool a_indirection_known = a->pointers > 0 || !a_class;
  if (p->type_parameter) {
    if (a_indirection_known && p->pointers > a->pointers) return std::nullopt;
    return kCppDeduced;
  }
  if (p->pointers == 0 && !p_class) {
    // A built-in value parameter.
    if (a->pointers > 0) return p->arith == Arith::Bool ? std::optional<int>(kCppConversion) : std::nullopt;
    if (a_class) return kCppUnlikely;
    if (a->arith == Arith::None || p->arith == Arith::None) return std::nullopt;
    if (a->arith == p->arith) return kCppExact;
    return promotes(a->arith, p->arith) ? kCppPromotion : kCppConversion;
  }
  if (p->pointers == 0) {
    // A class value (or reference) parameter.
    if (a_class && a->core == p->core) return a->pointers == 0 ? kCppExact : std::optional<int>();
    if (a_class && a->pointers == 0 && relation(a->core, p->core) > 0) return kCppConversion;
    if (a->pointers > 0 && a_class) return std::nullopt;
    return kCppUserDefined;  // a converting constructor of the parameter's class
  }
  // A pointer parameter.
  if (!a_indirection_known) {
    // Perhaps a pointer to the parameter's class.
    if (p_class && a->core == p->core) return kCppPromotion;
    if (p_class && relation(a->core, p->core) > 0) return kCppConversion;
    return p->void_type ? kCppConversion : kCppUnlikely;
  }
  if (a->pointers == 0) return std::nullopt;  // a built-in value (a literal 0 is written unknown)
  if (a->pointee_const && !p->pointee_const) return std::nullopt;
  if (p->void_type && p->pointers == 1) return kCppConversion;
  if (a->pointers != p->pointers) return std::nullopt;
  const int qualified = p->pointee_const && !a->pointee_const ? kCppQualified : kCppExact;
  if (a->arith != Arith::None || p->arith != Arith::None) {
    return a->arith == p->arith ? std::optional<int>(qualified) : std::nullopt;
  }
  if (a->core == p->core) return qualified;
  if (a->pointers != 1) return std::nullopt;
  const int related = relation(a->core, p->core);
  if (related > 0) return kCppConversion;
  return related < 0 ? std::nullopt : std::optional<int>(kCppUnlikely);
}

}  // namespace

bool is_overload_set_language(std::string_view language) { return resolve_rules_for(language).overload_sets; }

bool is_builtin_type_name(std::string_view language, std::string_view name) {
  const Kind k = kind_of(language, name);
  return k != Kind::None && k != Kind::Top;
}
bool is_arity_language(std::string_view language) { return resolve_rules_for(language).arity_clauses; }

bool accepts_argument_count(std::string_view name, std::string_view signature, std::uint32_t count) {
  const auto at = whole_word_occurrence(signature, name);
  if (!at) return true;
  std::size_t pos = *at + name.size();
  if (pos < signature.size() && signature[pos] == '[') {
    // Scala's type parameters (`def product[B](fb: F[B])`) come between the name and the list.
    std::uint32_t brackets = 0;
    for (; pos < signature.size(); ++pos) {
      if (signature[pos] == '[') ++brackets;
      if (signature[pos] == ']' && --brackets == 0) break;
    }
    ++pos;
  }
  if (pos >= signature.size() || signature[pos] != '(') return true;
  std::uint32_t depth = 0;
  std::uint32_t commas = 0;
  std::uint32_t defaults = 0;  // parameters with a default value (`x: Int = 0`): optional
  bool content = false;
  bool varargs = false;
  for (; pos < signature.size(); ++pos) {
    const char c = signature[pos];
    if (c == '(' || c == '[' || c == '{' || c == '<') {
      ++depth;
    } else if (c == ')' || c == ']' || c == '}' || c == '>') {
      // `->` of a function type closes nothing.
      if (c == '>' && pos > 0 && signature[pos - 1] == '-') continue;
      if (--depth == 0) break;
    } else if (c == ',' && depth == 1) {
      ++commas;
    } else if (c == '=' && depth == 1 && signature[pos - 1] != '=' && signature[pos - 1] != '!' &&
               (pos + 1 >= signature.size() || signature[pos + 1] != '=')) {
      ++defaults;
    } else if ((c == '.' && signature.substr(pos).starts_with("...")) ||
               (c == '*' && depth == 1 && pos + 1 < signature.size() &&
                (signature[pos + 1] == ')' || signature[pos + 1] == ',')) ||  // Scala's `xs: A*`
               (c == 'v' && depth == 1 && signature.substr(pos).starts_with("vararg ") &&
                (signature[pos - 1] == '(' || signature[pos - 1] == ' ' || signature[pos - 1] == ','))) {
      varargs = true;
    } else if (c != ' ' && c != '\t' && c != '\n' && c != '\r') {
      content = true;
    }
  }
  if (depth != 0) return true;
  const std::uint32_t parameters = content || varargs ? commas + 1 : 0;
  const std::uint32_t required = parameters - std::min(defaults, parameters);
  if (varargs) return count + 1 >= required;
  return count >= required && count <= parameters;
}

std::optional<std::uint32_t> signature_arity(std::string_view language, const ExtractedCallable& callable) {
  if (resolve_rules_for(language).arity_always_zero) return 0;
  const std::string_view sig = callable.signature;
  const auto at = whole_word_occurrence(sig, callable.name);
  if (!at) return std::nullopt;
  std::size_t pos = *at + callable.name.size();
  if (pos >= sig.size() || sig[pos] != '(') return 0;
  ++pos;
  if (pos >= sig.size()) return std::nullopt;
  std::uint32_t depth = 1;
  std::uint32_t commas = 0;
  bool content = false;
  while (pos < sig.size()) {
    const std::int32_t cp = decode_utf8(sig, pos);
    switch (cp) {
      case '(':
      case '[':
      case '{':
        ++depth;  // brackets alone are no parameter: f(()) declares none
        break;
      case ')':
      case ']':
      case '}':
        if (--depth == 0) return content ? commas + 1 : 0;
        break;
      case ',':
        if (depth == 1) {
          ++commas;
        } else {
          content = true;
        }
        break;
      default:
        if (!is_white_space(cp)) content = true;
    }
  }
  return std::nullopt;
}

OverloadDecision decide_overload_set(std::span<const Candidate> candidates,
                                     std::span<const ExtractedCallable> callables, std::string_view language,
                                     std::optional<std::uint32_t> site_arity, std::uint32_t fanout_cap) {
  OverloadDecision out;
  const ResolveLanguageRules& rules = resolve_rules_for(language);
  if (!rules.overload_sets || candidates.empty()) return out;
  const std::string& qualified = callables[candidates.front()].qualified_name;
  for (Candidate c : candidates) {
    if (callables[c].qualified_name != qualified) return out;
  }
  out.is_overload_set = true;
  if (!rules.arity_clauses) {
    if (candidates.size() > fanout_cap) {
      out.cap_exceeded = static_cast<std::uint32_t>(candidates.size());
    } else {
      out.targets.assign(candidates.begin(), candidates.end());
      out.confidence = Confidence::Medium;
    }
    return out;
  }
  std::vector<std::optional<std::uint32_t>> arities;
  arities.reserve(candidates.size());
  for (Candidate c : candidates) arities.push_back(signature_arity(language, callables[c]));
  std::vector<Candidate> kept;
  std::vector<std::optional<std::uint32_t>> kept_arities;
  if (site_arity) {
    for (std::size_t i = 0; i < candidates.size(); ++i) {
      if (arities[i] == site_arity) {
        kept.push_back(candidates[i]);
        kept_arities.push_back(arities[i]);
      }
    }
  }
  if (kept.empty()) {
    kept.assign(candidates.begin(), candidates.end());
    kept_arities = std::move(arities);
  }
  const std::vector<ArityGroup> groups = arity_groups(kept, callables, kept_arities);
  if (groups.size() == 1) {
    out.targets.push_back(groups.front().representative);
    out.confidence = Confidence::High;
  } else if (groups.size() <= fanout_cap) {
    for (const ArityGroup& g : groups) out.targets.push_back(g.representative);
    out.confidence = Confidence::Medium;
  } else {
    out.cap_exceeded = static_cast<std::uint32_t>(groups.size());
  }
  return out;
}


std::optional<int> argument_fit(std::string_view language, std::string_view parameter, std::string_view argument) {
  if (language == "cpp") {
    const std::optional<int> score = cpp_fit(parameter, argument, nullptr);
    if (!score) return std::nullopt;
    return *score >= kCppDeduced ? 3 : *score >= kCppConversion ? 2 : *score >= kCppUnknownParameter ? 1 : 0;
  }
  bool param_nullable = false;
  bool param_array = false;
  bool arg_nullable = false;
  bool arg_array = false;
  const std::string_view param = type_core(parameter, param_nullable, param_array);
  if (param.empty()) return 1;
  const Kind pk = param_array ? Kind::None : kind_of(language, param);
  if (pk == Kind::Top) {
    const std::string_view core = type_core(argument, arg_nullable, arg_array);
    return !arg_array && kind_of(language, core) == Kind::Top ? 3 : 0;
  }
  if (!param_array && is_type_parameter_name(param)) return 0;
  if (argument == kNullArgument) {
    if (param_array || param_nullable) return 2;
    if (pk != Kind::None) return value_kind(language, param, pk) ? std::nullopt : std::optional<int>(2);
    // A named type: Kotlin's takes null only with its `?`; a C# struct cannot be told here.
    if (language == "kotlin") return std::nullopt;
    return 2;
  }
  const std::string_view arg = type_core(argument, arg_nullable, arg_array);
  if (arg.empty() || (!arg_array && is_type_parameter_name(arg))) return 1;
  const Kind ak = arg_array ? Kind::None : kind_of(language, arg);
  if (ak == Kind::Top) return std::nullopt;  // an `object` goes only where one does, without a cast
  if (param_array && arg_array) {
    const Kind pe = kind_of(language, param);
    const Kind ae = kind_of(language, arg);
    if (pe == ae && (pe != Kind::None || param == arg)) return 3;
    if (pe == Kind::Top) return 1;
    return pe != Kind::None || ae != Kind::None ? std::nullopt : std::optional<int>(1);
  }
  if (param_array != arg_array) {
    // An array goes only where a collection does; a parameter array takes only an array.
    if (arg_array && std::find(std::begin(kCollectionTypes), std::end(kCollectionTypes), param) != std::end(kCollectionTypes)) {
      return 1;
    }
    return std::nullopt;
  }
  if (pk != Kind::None && ak != Kind::None) {
    // A nullable value goes only where a nullable one does (`int?` to `int` needs a cast).
    if (arg_nullable && !param_nullable && language != "java" && value_kind(language, param, pk)) return std::nullopt;
    // Java boxes or unboxes only where no overload takes the value as it is (an Integer goes
    // to a Number before a long): a boxing conversion ranks with `Object`.
    if ((language == "java" || language == "groovy") && pk != Kind::String &&
        value_kind(language, param, pk) != value_kind(language, arg, ak)) {
      if (pk == ak || (is_numeric_kind(ak) && is_numeric_kind(pk) && widens(ak, pk))) return 0;
      return std::nullopt;
    }
    if (pk == ak) return param_nullable == arg_nullable ? 3 : 2;
    if (is_numeric_kind(ak) && is_numeric_kind(pk) && (widens(ak, pk) || language == "kotlin")) return 2;
    // Swift: a floating-point literal is a Float as well as a Double.
    if (language == "swift" && ak == Kind::Float64 && pk == Kind::Float32) return 2;
    return std::nullopt;
  }
  if (pk != Kind::None || ak != Kind::None) {
    // A built-in value and a named type: only the built-in value's own interfaces take it.
    const std::string_view named = pk != Kind::None ? arg : param;
    if (ak != Kind::None &&
        std::find(std::begin(kBuiltinSupertypes), std::end(kBuiltinSupertypes), named) != std::end(kBuiltinSupertypes)) {
      return 1;
    }
    // Swift: a literal is of any type that can be written as one (a CGFloat, a type of the
    // program conforming to ExpressibleByIntegerLiteral), and a String bridges to NSString.
    if (language == "swift" && ak != Kind::None && pk == Kind::None) return -1;
    return std::nullopt;
  }
  if (param == arg) return 3;
  // Two named types: the argument's may derive from the parameter's through base lists the
  // program does not hold. Likely where the names say so (a MemoryStream is a Stream, an
  // interface is implemented anywhere); otherwise rather not, below `object`.
  const bool interface_name = param.size() >= 2 && param[0] == 'I' && param[1] >= 'A' && param[1] <= 'Z';
  // Swift's `any P` and `some P` name a protocol, which any type may conform to.
  const std::string_view written = trim_white_space(parameter);
  const bool protocol = written.starts_with("any ") || written.starts_with("some ");
  return arg.ends_with(param) || interface_name || protocol ? 1 : -1;
}

namespace {

// How many parameters of `list` from `first` on a call of `arity` arguments leaves to their
// defaults or to an empty variadic list; with arguments for the variadic one, it counts too.
int defaulted_from(const ParameterList& list, std::size_t used) {
  int n = 0;
  for (std::size_t q = 0; q < list.parameters.size(); ++q) {
    if (list.parameters[q].variadic) ++n;
    else if (q >= used && list.parameters[q].optional) ++n;
  }
  return n;
}

// How many built-in kinds `k` widens to: the fewer a target can reach, the wider it is, and
// a narrower target is the better conversion (int goes to long before double).
int narrowness(Kind k) {
  int n = 0;
  for (int t = static_cast<int>(Kind::Int8); t <= static_cast<int>(Kind::Decimal); ++t) {
    if (widens(k, static_cast<Kind>(t))) ++n;
  }
  return n;
}

// The score of one argument against one parameter: none when it cannot take it; higher for
// a better fit (the fit's rank first, the narrower of two conversions next, a base of the
// argument's own type over an unrelated type).
std::optional<int> argument_score(std::string_view language, std::string_view parameter, std::string_view argument,
                                  const DerivesFrom* derives) {
  if (language == "cpp") return cpp_fit(parameter, argument, derives);
  const std::optional<int> fit = argument_fit(language, parameter, argument);
  if (!fit) return std::nullopt;
  int score = *fit * 16;
  bool nullable = false;
  bool array = false;
  const std::string_view param = type_core(parameter, nullable, array);
  bool arg_nullable = false;
  bool arg_array = false;
  const std::string_view arg = type_core(argument, arg_nullable, arg_array);
  const Kind pk = array ? Kind::None : kind_of(language, param);
  if (*fit == 2 && is_numeric_kind(pk) && !arg_array && is_numeric_kind(kind_of(language, arg))) score += narrowness(pk);
  if ((*fit == 1 || *fit == -1) && derives != nullptr && *derives && pk == Kind::None && !array && !arg_array &&
      !arg.empty() && param != arg) {
    const int relation = (*derives)(arg, param);
    if (relation < 0) return std::nullopt;
    if (relation > 0) score = 16 + 12;
  }
  return score;
}

// Swift: the parameter each argument fills, by the labels of the call (`labels`, one per
// argument: "_" none, "{" a trailing closure): in order, each the next parameter of its label,
// those with a default value passed over, a trailing closure the next one left, more
// unlabelled arguments the variadic parameter just filled. None when the list does not take
// the labels (a parameter without a default left unfilled among them): the call names
// another function.
std::optional<std::vector<std::size_t>> labelled_positions(const ParameterList& list,
                                                           std::span<const std::string_view> labels) {
  const std::vector<Parameter>& params = list.parameters;
  std::vector<std::size_t> filled;
  std::size_t next = 0;
  for (const std::string_view label : labels) {
    if (label == "_" && next > 0 && params[next - 1].variadic) {
      filled.push_back(next - 1);
      continue;
    }
    const std::string_view wanted = label == "_" ? std::string_view{} : label;
    while (label != "{" && next < params.size() && params[next].name != wanted) {
      if (!params[next].optional && !params[next].variadic) return std::nullopt;
      ++next;
    }
    if (next == params.size()) return std::nullopt;
    filled.push_back(next++);
  }
  for (; next < params.size(); ++next) {
    if (!params[next].optional && !params[next].variadic) return std::nullopt;
  }
  return filled;
}

// C++: a copy or move constructor (`T(const T&)`, `T(T&&)`, its other parameters defaulted)
// takes a value of its own class or of one derived from it, nothing a converting
// constructor would have to make first: `Slice("x")` runs `Slice(const char*)`.
bool fit_own_class(std::string_view name, const ParameterList& list, const Parameter& first, std::string_view argument,
                   const DerivesFrom* derives) {
  if (list.parameters.empty() || &list.parameters.front() != &first) return true;
  for (std::size_t i = 1; i < list.parameters.size(); ++i) {
    if (!list.parameters[i].optional && !list.parameters[i].variadic) return true;
  }
  std::string storage;
  const std::optional<CppType> p = read_cpp_type(first.type, storage);
  if (!p || p->pointers != 0 || p->core != name) return true;
  if (argument == kNullArgument) return false;
  std::string arg_storage;
  const std::optional<CppType> a = read_cpp_type(argument, arg_storage);
  if (!a) return true;
  if (a->pointers != 0 || a->arith != Arith::None || a->void_type || a->null_type) return false;
  if (a->core == name) return true;
  return derives != nullptr && *derives && (*derives)(a->core, name) > 0;
}

}  // namespace

std::vector<std::size_t> choose_overloads(std::string_view language, std::span<const OverloadCandidate> candidates,
                                          const CallSite& site, std::optional<std::size_t> caller,
                                          const DerivesFrom* derives) {
  std::vector<std::size_t> kept;
  kept.reserve(candidates.size());
  if (!reads_parameter_lists(language)) {
    for (std::size_t i = 0; i < candidates.size(); ++i) kept.push_back(i);
    return kept;
  }
  CallShape shape;
  shape.arity = site.arity.value_or(0);
  shape.named = site.tags.span();
  shape.argument_types = site.argument_types.span();
  std::vector<std::optional<ParameterList>> lists;
  lists.reserve(candidates.size());
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    std::optional<ParameterList> list = read_parameter_list(language, candidates[i].name, candidates[i].signature);
    bool takes = !list || (!list->uncallable && (!site.arity || accepts_call(*list, shape)));
    // A variable made with constructor arguments invokes no function-like macro of its type's name.
    if (site.declares_object != 0 && trim_white_space(candidates[i].signature).starts_with('#')) takes = false;
    lists.push_back(std::move(list));
    if (takes) kept.push_back(i);
  }
  const bool by_labels = resolve_rules_for(language).overloads_by_labels;
  // Swift converts no value of a built-in type into another: one function whose parameter of
  // such a type cannot take an argument of another (pow(_: Int, _: Int) for pow(x, 2.4)) is
  // not the one called either. Only built-in types on both sides: a variable's type as the
  // propagation found it may be a shadowed one's.
  if (kept.size() == 1 && by_labels && lists[kept.front()] && !site.argument_types.empty()) {
    const std::optional<std::vector<std::size_t>> positions =
        labelled_positions(*lists[kept.front()], swift_call_labels(site.string_hint.view()));
    const std::span<const std::string> types = site.argument_types.span();
    const auto builtin = [&](std::string_view type) {
      bool nullable = false;
      bool array = false;
      const std::string_view core = type_core(type, nullable, array);
      return !array && is_builtin_type_name(language, core);
    };
    for (std::size_t a = 0; positions && a < types.size() && a < positions->size(); ++a) {
      const std::string_view parameter = lists[kept.front()]->parameters[(*positions)[a]].type;
      if (builtin(types[a]) && builtin(parameter) && !argument_fit(language, parameter, types[a])) return {};
    }
  }
  // One left: it stands, unless it is the caller itself and the known argument types say the
  // call is no recursion (`debounce(Duration)` forwarding to an imported `debounce(Long)`).
  const bool lone_caller = kept.size() == 1 && caller && kept.front() == *caller && !site.argument_types.empty();
  if (kept.size() < 2 && !lone_caller) return kept;
  const auto defaulted = [&](const ParameterList& list, std::size_t first) {
    return defaulted_from(list, first + site.arity.value_or(0));
  };

  // The known types of the positional arguments, against the parameters they bind to. In
  // Swift every argument has its type listed, labelled or not, and its label names the
  // parameter it fills.
  const std::span<const std::string> types = site.argument_types.span();
  const std::vector<std::string_view> labels =
      by_labels ? swift_call_labels(site.string_hint.view()) : std::vector<std::string_view>{};
  const bool cpp = language == "cpp";
  const bool all_known = site.arity && (*site.arity == 0 || (!types.empty() && types.size() + site.tags.size() >= *site.arity &&
                         std::none_of(types.begin(), types.end(), [](const std::string& t) { return t.empty(); })));
  std::vector<int> scores(kept.size(), 0);
  std::vector<std::size_t> fitting;
  std::vector<int> fit_scores;
  for (std::size_t k = 0; k < kept.size(); ++k) {
    const std::optional<ParameterList>& list = lists[kept[k]];
    int score = 0;
    bool fits = true;
    if (list && (!types.empty() || all_known)) {
      // Positional arguments fill the parameters in order, past a receiver parameter when the
      // call is made on an object and the list is one argument longer than the call.
      std::size_t first = 0;
      if (list->receiver_parameter && !site.receiver.empty() && site.arity &&
          list->parameters.size() > *site.arity) {
        first = 1;
      }
      std::size_t p = first;
      std::optional<std::vector<std::size_t>> positions;
      if (by_labels) {
        positions = labelled_positions(*list, labels);
        fits = positions.has_value() && positions->size() == types.size();
      }
      for (std::size_t a = 0; a < types.size() && fits; ++a) {
        if (positions) p = (*positions)[a];
        while (!positions && p < list->parameters.size() && list->parameters[p].named_only) ++p;
        if (p >= list->parameters.size()) break;
        const Parameter& param = list->parameters[p];
        if (!types[a].empty() && cpp && param.variadic) {
          // C's `...` takes anything, worst of all; a pack deduces what it is given.
          const std::string_view t = trim_white_space(param.type);
          score += t.empty() || t == "..." ? kCppEllipsis : kCppPack;
        } else if (!types[a].empty()) {
          std::optional<int> fit = argument_score(language, param.type, types[a], derives);
          if (cpp && a == 0 && !fit_own_class(candidates[kept[k]].name, *list, param, types[a], derives)) fit.reset();
          if (param.variadic) {
            // The list's element, as the expanded form takes it; a plain parameter fits better.
            bool nullable = false;
            bool array = false;
            const std::string_view element = type_core(param.type, nullable, array);
            std::optional<int> as_element = argument_score(language, element, types[a], derives);
            if (as_element) *as_element -= 8;
            if (!fit || (as_element && *as_element > *fit)) fit = as_element;
          }
          if (!fit) {
            fits = false;
          } else {
            score += *fit;
          }
        }
        if (!param.variadic) ++p;
      }
      // With every argument's type known, a list that needs no default value fits better.
      if (fits && all_known) score -= defaulted(*list, first);
    }
    if (fits) {
      fitting.push_back(kept[k]);
      fit_scores.push_back(score);
    }
  }
  if (fitting.empty()) return fitting;
  // Of lists that declare the same parameters for the arguments passed, the one that needs
  // no default value and no variadic expansion (`M(x)` over `M(x, y = 0)`), whatever the
  // arguments' types.
  if (!all_known && site.arity && fitting.size() >= 2) {
    std::vector<std::string> keys(fitting.size());
    std::vector<int> extra(fitting.size(), 0);
    for (std::size_t k = 0; k < fitting.size(); ++k) {
      const std::optional<ParameterList>& list = lists[fitting[k]];
      if (!list) {
        keys[k] = "\x01" + std::to_string(k);  // unread: a group of its own
        continue;
      }
      std::size_t n = 0;
      for (const Parameter& p : list->parameters) {
        if (n >= *site.arity) break;
        if (p.variadic) {
          // The expanded form: the element type once per argument left.
          bool nullable = false;
          bool array = false;
          const std::string_view element = type_core(p.type, nullable, array);
          for (; n < *site.arity; ++n) {
            keys[k] += element;
            keys[k] += ',';
          }
          break;
        }
        keys[k] += p.type;
        keys[k] += ',';
        ++n;
      }
      extra[k] = defaulted(*list, 0);
    }
    std::vector<std::size_t> kept_fitting;
    std::vector<int> kept_scores;
    for (std::size_t k = 0; k < fitting.size(); ++k) {
      bool beaten = false;
      for (std::size_t o = 0; o < fitting.size() && !beaten; ++o) {
        beaten = o != k && keys[o] == keys[k] && extra[o] < extra[k];
      }
      if (!beaten) {
        kept_fitting.push_back(fitting[k]);
        kept_scores.push_back(fit_scores[k]);
      }
    }
    fitting = std::move(kept_fitting);
    fit_scores = std::move(kept_scores);
  }
  const int best = *std::max_element(fit_scores.begin(), fit_scores.end());
  std::vector<std::size_t> chosen;
  for (std::size_t k = 0; k < fitting.size(); ++k) {
    if (fit_scores[k] == best) chosen.push_back(fitting[k]);
  }
  if (cpp && site.const_object != 0 && chosen.size() >= 2) {
    // A const object runs const member functions only; another runs the non-const one of a
    // pair that differs by nothing else (`XMLElement* FirstChildElement(const char*)` and
    // its const twin), and either where there is no twin.
    const auto params_of = [&](std::size_t i) {
      std::vector<std::string_view> types;
      for (const Parameter& p : lists[i]->parameters) types.push_back(p.type);
      return types;
    };
    std::vector<std::size_t> matching;
    for (const std::size_t i : chosen) {
      if (!lists[i]) {
        matching.push_back(i);
      } else if (site.const_object == 1) {
        if (lists[i]->const_method) matching.push_back(i);
      } else if (!lists[i]->const_method ||
                 std::none_of(chosen.begin(), chosen.end(), [&](std::size_t o) {
                   return o != i && lists[o] && !lists[o]->const_method && candidates[o].name == candidates[i].name &&
                          params_of(o) == params_of(i);
                 })) {
        matching.push_back(i);
      }
    }
    if (!matching.empty()) chosen = std::move(matching);
  }
  if (caller && chosen.size() >= 2) std::erase(chosen, *caller);
  return chosen;
}

namespace {

// The A of a candidate named `..<T as From<A>>::from`; none for another callable.
std::optional<std::string> converted_from(std::string_view qualified_name) {
  for (const std::string_view trait : {std::string_view(" as From<"), std::string_view(" as TryFrom<")}) {
    const std::size_t at = qualified_name.rfind(trait);
    if (at == std::string_view::npos) continue;
    const std::size_t open = at + trait.size();
    std::int32_t depth = 1;
    for (std::size_t i = open; i < qualified_name.size(); ++i) {
      if (qualified_name[i] == '<') ++depth;
      if (qualified_name[i] == '>' && qualified_name[i - 1] != '-' && --depth == 0) {
        return plain_rust_type(qualified_name.substr(open, i - open));
      }
    }
    return std::nullopt;
  }
  return std::nullopt;
}

bool takes_rust_literal(std::string_view type, std::string_view literal) {
  static constexpr std::string_view kIntegers[] = {"usize", "isize", "u128", "i128", "u64", "i64",
                                                   "u32",   "i32",   "u16",  "i16",  "u8",  "i8"};
  if (literal == kRustIntegerLiteral) return std::find(std::begin(kIntegers), std::end(kIntegers), type) != std::end(kIntegers);
  if (literal == kRustFloatLiteral) return type == "f64" || type == "f32";
  return false;
}

}  // namespace

std::vector<std::size_t> choose_from_impls(std::span<const std::string_view> qualified_names, const CallSite& site) {
  std::vector<std::size_t> all(qualified_names.size());
  for (std::size_t i = 0; i < all.size(); ++i) all[i] = i;
  if ((site.callee != "from" && site.callee != "try_from") || site.argument_types.empty()) return all;
  const std::string& argument = site.argument_types.span().front();
  if (argument.empty() || argument.starts_with(kArgumentName)) return all;
  const bool literal = argument == kRustIntegerLiteral || argument == kRustFloatLiteral;
  std::vector<std::size_t> exact;
  std::vector<std::size_t> open;
  for (std::size_t i = 0; i < qualified_names.size(); ++i) {
    const std::optional<std::string> from = converted_from(qualified_names[i]);
    if (!from) {
      open.push_back(i);
    } else if (literal ? takes_rust_literal(*from, argument) : *from == argument) {
      exact.push_back(i);
    } else if (is_type_parameter_name(*from)) {
      open.push_back(i);
    }
  }
  if (!exact.empty()) return exact;
  return open.empty() ? all : open;
}

}  // namespace qov
