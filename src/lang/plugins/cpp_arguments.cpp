// What a C++ call passes: its argument count and, per argument, the type its syntax shows (a
// literal, a cast, `new`, a name declared in reach with its type, `&x` and `*p` of such a
// name), or a name or a chain of members and calls for the receiver propagation to type
// (resolve/overloads.hpp says what the texts mean). Constructors are called by `T x(a, b)`,
// `T x{a, b}` and `T{a, b}` as by `T(a, b)` and `new T(a, b)`.
#include <algorithm>
#include <string>
#include <utility>

#include "core/unicode.hpp"
#include "lang/plugins/cpp_visitor.hpp"
#include "lang/plugins/node_text.hpp"
#include "lang/plugins/span_facts.hpp"

namespace qov {
namespace {

bool is_word_byte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// The words that say how a variable is stored or declared, not what its values are.
constexpr std::string_view kStorageWords[] = {
    "static",   "extern",   "inline", "constexpr", "consteval", "constinit", "mutable", "thread_local", "register",
    "volatile", "typename", "struct", "class",     "enum",      "union",     "explicit", "virtual",     "friend",
    "__restrict", "restrict", "__inline", "__forceinline"};

// The variable a declarator declares and the pointer marks it adds to its type (an array
// decays to a pointer; a reference adds none). None for a function pointer, a structured
// binding and the like; `function_ok` takes `T x(a)` in a body as the variable x.
std::optional<std::pair<std::string, std::string>> declared_name(const CppVisitor& v, TSNode d, bool function_ok) {
  const CppGrammar& g = v.g;
  std::string marks;
  for (int depth = 0; depth < 16 && !ts_node_is_null(d); ++depth) {
    switch (g.kind(d)) {
      case CppKind::Identifier:
      case CppKind::FieldIdentifier: {
        const std::string_view name = trim_white_space(v.text(d));
        if (name.empty()) return std::nullopt;
        return std::pair{std::string(name), std::move(marks)};
      }
      case CppKind::PointerDeclarator:
      case CppKind::ArrayDeclarator:
        marks += '*';
        d = g.field(d, CppField::Declarator);
        break;
      case CppKind::InitDeclarator:
      case CppKind::AttributedDeclarator: d = g.field(d, CppField::Declarator); break;
      case CppKind::ReferenceDeclarator: {
        TSNode inner = g.field(d, CppField::Declarator);
        if (ts_node_is_null(inner)) inner = ts_node_named_child(d, 0);
        d = inner;
        break;
      }
      case CppKind::FunctionDeclarator:
        if (!function_ok) return std::nullopt;
        function_ok = false;
        d = g.field(d, CppField::Declarator);
        break;
      default: return std::nullopt;
    }
  }
  return std::nullopt;
}

// The type text a declaration writes before its first declarator (`static const char`).
std::string_view written_type(const CppVisitor& v, TSNode declaration, TSNode first_declarator) {
  const std::uint32_t from = ts_node_start_byte(declaration);
  const std::uint32_t to = ts_node_is_null(first_declarator) ? ts_node_end_byte(declaration)
                                                             : ts_node_start_byte(first_declarator);
  if (to <= from || to > v.source.size()) return {};
  return v.source.substr(from, to - from);
}

const std::string* local_type(const CppVisitor& v, std::string_view name) {
  for (auto it = v.locals.rbegin(); it != v.locals.rend(); ++it) {
    if (const auto found = it->types.find(std::string(name)); found != it->types.end()) return &found->second;
  }
  return nullptr;
}

// Whether a type text is one `cpp_value_type` wrote (not a marker for the propagation).
bool concrete(std::string_view type) { return !type.empty() && !type.starts_with(kArgumentName) && type != kNullArgument; }

std::string number_type(std::string_view text) {
  std::string t;
  for (const char c : text) {
    if (c != '\'') t += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  }
  // `0` is also the null pointer: its type does not tell a pointer parameter from an integer.
  if (t == "0") return {};
  const bool hex = t.starts_with("0x");
  const bool floating = hex ? t.find('p') != std::string::npos
                            : t.find_first_of(".e") != std::string::npos;
  if (floating) {
    if (!hex && t.ends_with('f')) return "float";
    if (t.ends_with('l')) return "long double";
    return "double";
  }
  std::size_t longs = 0;
  bool is_unsigned = false;
  for (std::size_t i = t.size(); i-- > 0 && (t[i] == 'u' || t[i] == 'l' || t[i] == 'z');) {
    if (t[i] == 'u') is_unsigned = true;
    if (t[i] == 'l') ++longs;
    if (t[i] == 'z') return is_unsigned ? "unsigned long" : "long";
  }
  std::string type = longs >= 2 ? "long long" : longs == 1 ? "long" : "int";
  if (is_unsigned) type = (type == "int" ? std::string("unsigned int") : "unsigned " + type);
  return type;
}

// The element of a string or character literal by its prefix (L"..", u8"..", U'x').
std::string_view char_type_of_prefix(std::string_view text) {
  if (text.starts_with("u8")) return "char";
  if (text.starts_with('L')) return "wchar_t";
  if (text.starts_with('u')) return "char16_t";
  if (text.starts_with('U')) return "char32_t";
  return "char";
}

bool is_arithmetic_name(std::string_view type) {
  static constexpr std::string_view kNames[] = {"int", "unsigned int", "long", "unsigned long", "long long",
                                                "unsigned long long", "float", "double", "long double", "char",
                                                "short", "unsigned short", "bool"};
  return std::find(std::begin(kNames), std::end(kNames), type) != std::end(kNames);
}

}  // namespace

std::optional<std::string> cpp_value_type(std::string_view written, std::string_view marks) {
  std::string text(written);
  text += marks;
  // Words and marks outside template arguments; "const" before the first '*' is the pointee's.
  std::vector<std::string> words;
  std::size_t pointers = 0;
  bool pointee_const = false;
  std::int32_t depth = 0;
  std::string word;
  const auto flush = [&] {
    if (word.empty()) return;
    if (word == "const") {
      if (pointers == 0) pointee_const = true;
    } else if (std::find(std::begin(kStorageWords), std::end(kStorageWords), word) == std::end(kStorageWords)) {
      words.push_back(word);
    }
    word.clear();
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '(' || c == '[') return std::nullopt;  // a function type, an array of unknown use
    if (c == '<') ++depth;
    if (c == '>') --depth;
    if (depth > 0 || c == '<' || c == '>') {
      word += c;
      continue;
    }
    if (c == '*') {
      flush();
      ++pointers;
    } else if (c == '&') {
      flush();
    } else if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
      flush();
    } else if (c == '.') {
      return std::nullopt;  // a pack
    } else {
      if (!word.empty() && word.back() == '>' && is_word_byte(c)) flush();
      word += c;
    }
  }
  flush();
  if (words.empty() || depth != 0) return std::nullopt;
  std::string base;
  for (const std::string& w : words) {
    if (!base.empty()) base += ' ';
    base += w;
  }
  if (base == "auto" || base.starts_with("decltype") || (base == "void" && pointers == 0)) return std::nullopt;
  std::string out = pointee_const && pointers > 0 ? "const " + base : base;
  out.append(pointers, '*');
  return out;
}

namespace {

// The type of one argument expression, as `CallSite::argument_types` holds it.
std::string expression_type(const CppVisitor& v, TSNode e, int depth = 0) {
  const CppGrammar& g = v.g;
  if (ts_node_is_null(e) || depth > 8) return {};
  switch (g.kind(e)) {
    case CppKind::NumberLiteral: return number_type(v.text(e));
    case CppKind::StringLiteral:
    case CppKind::RawStringLiteral:
      return "const " + std::string(char_type_of_prefix(v.text(e))) + "*";
    case CppKind::ConcatenatedString: return "const char*";
    case CppKind::CharLiteral: return std::string(char_type_of_prefix(v.text(e)));
    case CppKind::True:
    case CppKind::False: return "bool";
    case CppKind::Null: return std::string(kNullArgument);
    case CppKind::This: return std::string(kArgumentName) + "this";
    case CppKind::SizeofExpression: return "unsigned long";
    case CppKind::Identifier: {
      const std::string_view name = trim_white_space(v.text(e));
      if (name.empty()) return {};
      if (const std::string* t = local_type(v, name); t != nullptr && !t->empty()) return *t;
      return std::string(kArgumentName) + std::string(name);
    }
    case CppKind::ParenthesizedExpression: return expression_type(v, ts_node_named_child(e, 0), depth + 1);
    case CppKind::CastExpression: return cpp_value_type(v.text(g.field(e, CppField::Type))).value_or(std::string{});
    case CppKind::NewExpression:
      return cpp_value_type(v.text(g.field(e, CppField::Type)), "*").value_or(std::string{});
    case CppKind::CompoundLiteralExpression:
      return cpp_value_type(v.text(g.field(e, CppField::Type))).value_or(std::string{});
    case CppKind::PointerExpression: {
      const std::string_view op = v.text(g.field(e, CppField::Operator));
      const std::string inner = expression_type(v, g.field(e, CppField::Argument), depth + 1);
      if (!concrete(inner)) return {};
      if (op == "&") return inner + "*";
      if (op == "*" && inner.ends_with('*')) {
        std::string t = inner.substr(0, inner.size() - 1);
        if (!t.ends_with('*') && t.starts_with("const ")) t = t.substr(6);
        return t;
      }
      return {};
    }
    case CppKind::UnaryExpression: {
      const std::string_view op = v.text(g.field(e, CppField::Operator));
      if (op == "!") return "bool";
      const std::string inner = expression_type(v, g.field(e, CppField::Argument), depth + 1);
      return (op == "-" || op == "+" || op == "~") && is_arithmetic_name(inner) ? inner : std::string{};
    }
    case CppKind::BinaryExpression: {
      const std::string_view op = v.text(g.field(e, CppField::Operator));
      if (op == "==" || op == "!=" || op == "<" || op == ">" || op == "<=" || op == ">=" || op == "&&" || op == "||") {
        return "bool";
      }
      const std::string a = expression_type(v, g.field(e, CppField::Left), depth + 1);
      const std::string b = expression_type(v, g.field(e, CppField::Right), depth + 1);
      // A pointer moved by a number (`sep + 1`, `end - n`) is a pointer of its type.
      const auto offset = [&](const std::string& t, TSNode n) {
        return is_arithmetic_name(t) || g.is(n, CppKind::NumberLiteral);
      };
      if ((op == "+" || op == "-") && concrete(a) && a.ends_with('*') && offset(b, g.field(e, CppField::Right))) return a;
      if (op == "+" && concrete(b) && b.ends_with('*') && offset(a, g.field(e, CppField::Left))) return b;
      return a == b && is_arithmetic_name(a) ? a : std::string{};
    }
    case CppKind::ConditionalExpression: {
      const std::string a = expression_type(v, ts_node_child_by_field_name(e, "consequence", 11), depth + 1);
      const std::string b = expression_type(v, ts_node_child_by_field_name(e, "alternative", 11), depth + 1);
      return a == b && concrete(a) ? a : std::string{};
    }
    case CppKind::CallExpression: {
      const TSNode f = g.field(e, CppField::Function);
      if (g.is(f, CppKind::TemplateFunction)) {
        std::string_view name = v.text(g.field(f, CppField::Name));
        name = name.substr(name.rfind("::") == std::string_view::npos ? 0 : name.rfind("::") + 2);
        if (name == "static_cast" || name == "reinterpret_cast" || name == "const_cast" || name == "dynamic_cast") {
          const std::string_view args = v.text(ts_node_child_by_field_name(f, "arguments", 9));
          if (args.size() < 2) return {};
          return cpp_value_type(args.substr(1, args.size() - 2)).value_or(std::string{});
        }
        return {};
      }
      const std::string_view callee = trim_white_space(v.text(f));
      if (callee == "std::string" || callee == "string") return "std::string";
      [[fallthrough]];
    }
    case CppKind::FieldExpression:
    case CppKind::QualifiedIdentifier: {
      // A member, a chain or a call's result: the receiver propagation reads it.
      const std::string chain = collapse_whitespace(v.text(e));
      if (chain.empty() || chain.size() > 200) return {};
      return std::string(kArgumentName) + chain;
    }
    default: return {};
  }
}

// The named children of an argument list or a braced list, comments passed over.
std::vector<TSNode> arguments_of(const CppVisitor& v, TSNode list) {
  std::vector<TSNode> out;
  if (ts_node_is_null(list)) return out;
  for_each_named_child(list, [&](TSNode a) {
    if (!v.g.is(a, CppKind::Comment)) out.push_back(a);
    return false;
  });
  return out;
}

void set_arguments(const CppVisitor& v, CallSite& site, const std::vector<TSNode>& args) {
  site.arity = static_cast<std::uint32_t>(args.size());
  std::vector<std::string> types;
  types.reserve(args.size());
  for (const TSNode a : args) {
    // `T x(a, b)` read as a function declaration has its arguments as parameters.
    if (v.g.is(a, CppKind::ParameterDeclaration)) {
      const std::string_view t = trim_white_space(v.text(a));
      const bool plain = !t.empty() && std::all_of(t.begin(), t.end(), is_word_byte);
      const std::string* known = plain ? local_type(v, t) : nullptr;
      types.push_back(known != nullptr && !known->empty() ? *known
                      : plain                           ? std::string(kArgumentName) + std::string(t)
                                                        : std::string{});
      continue;
    }
    types.push_back(expression_type(v, a));
  }
  while (!types.empty() && types.back().empty()) types.pop_back();
  if (!types.empty()) site.argument_types = SparseList<std::string>(std::move(types));
}

// The class a constructor call names: the last segment of the type, template arguments
// dropped; only a name that begins with an upper-case letter, as for `new`.
std::optional<std::string> constructed_class(std::string_view type) {
  type = trim_white_space(type);
  if (type.starts_with("const ")) type = trim_white_space(type.substr(6));
  // Past a class that qualifies a nested one, with its own template arguments.
  std::int32_t depth = 0;
  std::size_t last = 0;
  for (std::size_t i = 0; i + 1 < type.size(); ++i) {
    if (type[i] == '<') ++depth;
    if (type[i] == '>') --depth;
    if (depth == 0 && type[i] == ':' && type[i + 1] == ':') last = i + 2;
  }
  std::string_view name = type.substr(last);
  name = trim_white_space(name.substr(0, name.find('<')));
  if (name.empty() || !(name.front() >= 'A' && name.front() <= 'Z') ||
      !std::all_of(name.begin(), name.end(), is_word_byte)) {
    return std::nullopt;
  }
  return std::string(name);
}

}  // namespace

void cpp_read_call_arguments(const CppVisitor& v, CallSite& site, TSNode list) {
  set_arguments(v, site, arguments_of(v, list));
}

void cpp_visit_constructed_variables(CppVisitor& v, TSNode declaration) {
  const CppGrammar& g = v.g;
  if (!g.is(ts_node_parent(declaration), CppKind::CompoundStatement)) return;
  const std::optional<std::string> cls = constructed_class(v.text(g.field(declaration, CppField::Type)));
  if (!cls) return;
  for (const TSNode d : declarator_field_children(g, declaration)) {
    TSNode list{};
    if (g.is(d, CppKind::InitDeclarator) && g.is(g.field(d, CppField::Declarator), CppKind::Identifier)) {
      const TSNode value = g.field(d, CppField::Value);
      if (g.is(value, CppKind::ArgumentList) || g.is(value, CppKind::InitializerList)) list = value;
    } else if (g.is(d, CppKind::FunctionDeclarator) && g.is(g.field(d, CppField::Declarator), CppKind::Identifier)) {
      list = g.field(d, CppField::Parameters);
    }
    if (ts_node_is_null(list)) continue;
    CallSite site = call_site_at(d, *cls);
    site.declares_object = 1;
    set_arguments(v, site, arguments_of(v, list));
    v.out->calls.push_back(std::move(site));
  }
}

void cpp_visit_compound_literal(CppVisitor& v, TSNode node) {
  const std::optional<std::string> cls = constructed_class(v.text(v.g.field(node, CppField::Type)));
  if (!cls) return;
  CallSite site = call_site_at(node, *cls);
  site.declares_object = 1;
  set_arguments(v, site, arguments_of(v, v.g.field(node, CppField::Value)));
  v.out->calls.push_back(std::move(site));
}

namespace {

// Whether a declaration's written type makes its object const (1), not (2), or leaves it
// unknown (0: `auto`, `decltype`); a pointer's object is its pointee.
std::uint8_t written_constness(std::string_view written) {
  std::int32_t depth = 0;
  std::string word;
  bool deduced = false;
  bool is_const = false;
  const auto flush = [&] {
    if (word == "const") is_const = true;
    if (word == "auto" || word.starts_with("decltype")) deduced = true;
    word.clear();
  };
  for (const char c : written) {
    if (c == '<') ++depth;
    if (c == '>') --depth;
    if (depth == 0 && is_word_byte(c)) {
      word += c;
    } else {
      flush();
    }
  }
  flush();
  if (is_const) return 1;
  return deduced ? 0 : 2;
}

// Whether a function declarator is a const member function's: `const` after its parameters.
std::uint8_t declarator_constness(const CppVisitor& v, TSNode declarator) {
  if (ts_node_is_null(declarator)) return 0;
  bool past_parameters = false;
  std::uint8_t out = 2;
  for_each_child(declarator, [&](TSNode c) {
    if (ts_node_eq(c, v.g.field(declarator, CppField::Parameters))) {
      past_parameters = true;
    } else if (past_parameters && std::string_view(ts_node_type(c)) == "type_qualifier" && v.text(c) == "const") {
      out = 1;
      return true;
    }
    return false;
  });
  return out;
}

}  // namespace

std::uint8_t cpp_object_constness(const CppVisitor& v, TSNode argument) {
  const auto method = [&]() -> std::uint8_t {
    for (auto it = v.locals.rbegin(); it != v.locals.rend(); ++it) {
      if (it->const_method != 0) return it->const_method;
    }
    return 0;
  };
  if (ts_node_is_null(argument) || v.g.is(argument, CppKind::This)) return method();
  if (!v.g.is(argument, CppKind::Identifier)) return 0;
  const std::string name(trim_white_space(v.text(argument)));
  for (auto it = v.locals.rbegin(); it != v.locals.rend(); ++it) {
    if (!it->types.contains(name)) continue;
    const auto found = it->objects.find(name);
    return found == it->objects.end() ? 0 : found->second;
  }
  return 0;
}

void cpp_open_locals(CppVisitor& v, TSNode owner, TSNode function_declarator) {
  CppVisitor::Locals frame{owner.id, {}, {}, 0};
  // A lambda's `this` is the enclosing function's.
  if (!v.g.is(owner, CppKind::LambdaExpression)) frame.const_method = declarator_constness(v, function_declarator);
  const TSNode params = ts_node_is_null(function_declarator) ? TSNode{} : v.g.field(function_declarator, CppField::Parameters);
  if (!ts_node_is_null(params)) {
    for_each_named_child(params, [&](TSNode p) {
      if (!v.g.is(p, CppKind::ParameterDeclaration) && !v.g.is(p, CppKind::OptionalParameterDeclaration)) return false;
      const TSNode d = v.g.field(p, CppField::Declarator);
      if (ts_node_is_null(d)) return false;
      const auto named = declared_name(v, d, false);
      if (!named) return false;
      frame.objects.insert_or_assign(named->first, written_constness(written_type(v, p, d)));
      frame.types.insert_or_assign(named->first,
                                   cpp_value_type(written_type(v, p, d), named->second).value_or(std::string{}));
      return false;
    });
  }
  v.locals.push_back(std::move(frame));
}

void cpp_declare_locals(CppVisitor& v, TSNode declaration) {
  const CppGrammar& g = v.g;
  const std::vector<TSNode> declarators = declarator_field_children(g, declaration);
  if (declarators.empty()) return;
  const std::string_view written = written_type(v, declaration, declarators.front());
  const bool in_body = g.is(ts_node_parent(declaration), CppKind::CompoundStatement);
  for (const TSNode d : declarators) {
    const auto named = declared_name(v, d, in_body);
    if (!named) continue;
    std::string type = cpp_value_type(written, named->second).value_or(std::string{});
    if (type.empty() && named->second.empty() && g.is(d, CppKind::InitDeclarator)) {
      // `auto n = 4;`: what the initialiser shows, when it shows a type outright.
      std::string t = expression_type(v, g.field(d, CppField::Value));
      if (concrete(t)) type = std::move(t);
    }
    v.locals.back().objects.insert_or_assign(named->first, written_constness(written));
    v.locals.back().types.insert_or_assign(named->first, std::move(type));
  }
}

}  // namespace qov
