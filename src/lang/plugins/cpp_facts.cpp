// C++ call sites and type facts: ordinary, qualified and member calls, calls through
// member-function pointers, `new` of a class type, and the variables, data members,
// aliases and macros from which receivers get their types.
#include <algorithm>
#include <iterator>
#include <string>
#include <utility>

#include "core/name_text.hpp"
#include "core/unicode.hpp"
#include "lang/plugins/cpp_visitor.hpp"
#include "lang/plugins/node_text.hpp"
#include "lang/plugins/registrar.hpp"
#include "lang/plugins/span_facts.hpp"

namespace qov {
namespace {

// An empty callee adds nothing. Callers that want to touch `calls.back()` afterwards must
// therefore know that a site was really pushed, by comparing the size or by passing a name that
// can't be empty.
void push_site(CppVisitor& v, TSNode at, std::string_view callee, std::string_view receiver) {
  if (callee.empty()) return;
  v.out->calls.push_back(call_site_at(at, std::string(callee), std::string(receiver)));
}

// Peels at most eight pairs of parentheses, so `((f))` answers the node of `f`. With more pairs
// the node returned is still a parenthesized expression, and the callers that switch on its kind
// take their default branch.
TSNode unwrap_parenthesized(const CppGrammar& g, TSNode node) {
  for (int moves = 0; moves < 8 && g.is(node, CppKind::ParenthesizedExpression); ++moves) {
    const TSNode inner = ts_node_named_child(node, 0);
    if (ts_node_is_null(inner)) break;
    node = inner;
  }
  return node;
}

// Answers the name when the node is itself a variable or an array of pointers. For any other kind
// it answers nullopt, which tells the walk in member_pointer_call to look deeper rather than to
// give up.
std::optional<std::string> member_pointer_variable(const CppVisitor& v, TSNode node, bool after_dot_star) {
  node = unwrap_parenthesized(v.g, node);
  switch (v.g.kind(node)) {
    case CppKind::Identifier: {
      std::string name = nix_node_text_trimmed(node, v.source);
      if (name.empty()) return std::nullopt;
      return name;
    }
    // The linked grammar reads the right operand of `.*` as a field name: there it is the
    // pointer variable all the same.
    case CppKind::FieldIdentifier: {
      // A field name counts just where it directly follows `.*`. After `->*`, or inside a
      // subscript, it could be an ordinary member access, so it is refused.
      if (!after_dot_star) return std::nullopt;
      std::string name = nix_node_text_trimmed(node, v.source);
      if (name.empty()) return std::nullopt;
      return name;
    }
    case CppKind::SubscriptExpression: {
      // For `table[i]` the pointer's name is `table`: the array operand is asked first, through
      // its field, then the first named child as a fallback. The recursion passes false because
      // the operand of a subscript no longer stands right after `.*`.
      if (auto name = member_pointer_variable(v, v.g.field(node, CppField::Argument), false)) return name;
      const TSNode first = ts_node_named_child(node, 0);
      if (ts_node_is_null(first) || ts_node_eq(first, node)) return std::nullopt;
      return member_pointer_variable(v, first, false);
    }
    default: return std::nullopt;
  }
}

// Step 1 of a call: the pointer variable of a call through `->*` or `.*`, searched in the
// callee's subtree (argument lists skipped) after the operator token.
std::optional<std::string> member_pointer_call(const CppVisitor& v, TSNode call) {
  const CppGrammar& g = v.g;
  // The operator tokens stand in the callee's text, so a callee whose text holds neither is
  // not walked: in a chain `a.b().c().d()...` every call's callee holds the calls before it,
  // and walking each would cost the square of the chain's length.
  const TSNode callee = g.field(call, CppField::Function);
  if (ts_node_is_null(callee)) return std::nullopt;
  // Both ends are clamped to the source because `substr` throws when its start lies past the end.
  // The `to > from` test keeps the unsigned difference from wrapping.
  const std::size_t from = std::min<std::size_t>(ts_node_start_byte(callee), v.source.size());
  const std::size_t to = std::min<std::size_t>(ts_node_end_byte(callee), v.source.size());
  const std::string_view callee_text = v.source.substr(from, to > from ? to - from : 0);
  // This is just a filter: `.*` may also stand in a comment or a string inside the callee. The
  // walk below decides by the operator tokens themselves.
  if (callee_text.find("->*") == std::string_view::npos && callee_text.find(".*") == std::string_view::npos) {
    return std::nullopt;
  }
  bool seen = false;
  bool dot_star = false;
  std::optional<std::string> found;
  // The walk's state lives in the locals above and is reached by reference, so `found` still holds
  // the answer once walk_tree has returned.
  struct Walk {
    const CppGrammar& g;
    const CppVisitor& v;
    bool& seen;
    bool& dot_star;
    std::optional<std::string>& found;
    Descend enter(TSNode n) {
      const CppKind k = g.kind(n);
      // The walk starts at the call, not at the callee, so this skip is what keeps a `->*` among
      // the arguments from being taken for the operator of this call.
      if (k == CppKind::ArgumentList) return Descend::Skip;
      // Tested before the operator check, so the operator token never serves as its own operand.
      // In `(obj->*handler)(x)`, `obj` is passed while `seen` is false, `->*` sets it, and
      // `handler` is the next node to give a name, which stops the walk.
      if (seen) {
        found = member_pointer_variable(v, n, dot_star);
        if (found) return Descend::Stop;
      }
      if (k == CppKind::ArrowStar || k == CppKind::DotStar) {
        seen = true;
        dot_star = k == CppKind::DotStar;
      }
      return Descend::Children;
    }
  };
  walk_tree(call, Walk{g, v, seen, dot_star, found});
  return found;
}

}  // namespace

// Records at most one site for the call itself, reads its arguments into that site, then appends
// whatever sites the registrar capture finds. The member-pointer form is tried first, since its
// parenthesized callee matches none of the name cases further down.
void cpp_visit_call(CppVisitor& v, TSNode call) {
  const CppGrammar& g = v.g;
  const TSNode function = g.field(call, CppField::Function);
  // Taken before any push: comparing with it later shows whether this call added a site. Without
  // that check `back()` could be the site of an earlier call, or be read from an empty vector.
  const std::size_t before = v.out->calls.size();
  if (std::optional<std::string> pointer = member_pointer_call(v, call)) {
    // Calls through `.*` are recorded under `->*` as well. The receiver slot carries the pointer
    // variable, not the object; cpp_visit_pointer_expression records which member such a variable
    // was initialised with.
    push_site(v, call, "->*", *pointer);
  } else if (!ts_node_is_null(function)) {
    const TSNode n = unwrap_parenthesized(g, function);
    switch (g.kind(n)) {
      case CppKind::Identifier:
        push_site(v, call, v.text(n), "");
        // An unqualified call has no object expression, hence the null node.
        if (v.out->calls.size() > before) v.out->calls.back().const_object = cpp_object_constness(v, TSNode{});
        break;
      case CppKind::FieldExpression: {
        const std::string_view argument = v.text(g.field(n, CppField::Argument));
        const std::string_view field = v.text(g.field(n, CppField::Field));
        // An explicitly qualified member, `obj.Base::run()`, gives callee `run` and receiver
        // `Base`. The object's own text is dropped and its constness is not looked up.
        if (const std::size_t cut = field.rfind("::"); cut != std::string_view::npos) {
          push_site(v, call, field.substr(cut + 2), field.substr(0, cut));
        } else {
          push_site(v, call, field, argument);
          if (v.out->calls.size() > before) {
            v.out->calls.back().const_object = cpp_object_constness(v, g.field(n, CppField::Argument));
          }
        }
        break;
      }
      case CppKind::QualifiedIdentifier: {
        // detail::copy_str<Char>(..): the template's arguments are no part of its name.
        const TSNode leaf = g.field(n, CppField::Name);
        const bool template_leaf = g.is(leaf, CppKind::TemplateFunction);
        std::string_view t = v.text(n);
        // Cuts the text where the template's name begins, so that a `::` among the template
        // arguments can't be taken for the scope separator. For `a::f<b::C>(x)` this leaves `a::`:
        // the receiver is `a`, and the callee `f` is read from the leaf.
        if (template_leaf) t = t.substr(0, ts_node_start_byte(g.field(leaf, CppField::Name)) - ts_node_start_byte(n));
        if (const std::size_t cut = t.rfind("::"); cut != std::string_view::npos) {
          push_site(v, call, template_leaf ? v.text(g.field(leaf, CppField::Name)) : t.substr(cut + 2), t.substr(0, cut));
        } else {
          push_site(v, call, t, "");
        }
        break;
      }
      // copy_str<Char>(..): a call of the template by its name.
      case CppKind::TemplateFunction: push_site(v, call, v.text(g.field(n, CppField::Name)), ""); break;
      default: break;  // a lambda, a subscript, the result of a call
    }
  }
  // Must run before the registrar sites are appended, because `back()` has to be the site of this
  // very call.
  if (v.out->calls.size() > before) cpp_read_call_arguments(v, v.out->calls.back(), g.field(call, CppField::Arguments));
  if (!ts_node_is_null(function)) {
    // Runs even when no site was pushed above, so a callee of a kind the switch ignores is still
    // offered to the registrar capture.
    for (CallSite& captured : capture_registrar_call(v.context, call, v.source, v.text(function))) {
      v.out->calls.push_back(std::move(captured));
    }
  }
}

// Records a constructor call: the class name is the callee and the receiver stays empty. Types for
// which cpp_type_name has no answer, such as `int`, leave no site.
void cpp_visit_new(CppVisitor& v, TSNode node) {
  const TSNode type = v.g.field(node, CppField::Type);
  if (ts_node_is_null(type)) return;
  // `new T*[n]` makes pointers: no constructor of T runs. The grammar ends the expression
  // at T and reads the `*` as a product, so the mark is looked for after it.
  if (ts_node_is_null(v.g.field(node, CppField::Arguments))) {
    // Skips spaces and tabs, at most 64 of them, and looks at one character. A line break ends the
    // search. With an argument list present the check is not made, since a `*` after `new T(a)`
    // can't be part of the type.
    const std::size_t after = std::min<std::size_t>(ts_node_end_byte(node), v.source.size());
    std::size_t at = after;
    while (at < v.source.size() && at < after + 64 && (v.source[at] == ' ' || v.source[at] == '\t')) ++at;
    if (at < v.source.size() && v.source[at] == '*') return;
  }
  // A name from cpp_type_name is never empty, so push_site is certain to add a site and `back()`
  // is the one for this `new`.
  if (const std::optional<std::string> name = cpp_type_name(v.text(type))) {
    push_site(v, node, *name, "");
    // `new T` without arguments runs the default constructor.
    cpp_read_call_arguments(v, v.out->calls.back(), v.g.field(node, CppField::Arguments));
  }
}

// Ties a variable to the member whose address initialises it: `auto f = &net::Conn::close;`
// records `f`, `Conn`, `close`. Just the last scope segment is kept as the owner. An operand
// without `::` is an ordinary address and is ignored.
void cpp_visit_pointer_expression(CppVisitor& v, TSNode node) {
  const CppGrammar& g = v.g;
  if (!g.is(g.field(node, CppField::Operator), CppKind::Ampersand)) return;
  const TSNode argument = g.field(node, CppField::Argument);
  if (ts_node_is_null(argument)) return;
  const std::string_view t = trim_white_space(v.text(argument));
  const std::size_t cut = t.rfind("::");
  if (cut == std::string_view::npos) return;
  std::string_view left = t.substr(0, cut);
  if (const std::size_t c = left.rfind("::"); c != std::string_view::npos) left = left.substr(c + 2);
  const std::string_view owner = trim_white_space(left);
  const std::string_view member = trim_white_space(t.substr(cut + 2));
  auto ascii_letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  if (owner.empty() || member.empty()) return;
  // The text is split without parsing, so the first characters are checked to drop operands that
  // aren't a plain `Owner::member`: `&(Foo::bar)` leaves the owner `(Foo`, which fails here. A `~`
  // is accepted for a destructor's name.
  if (!(owner.front() == '_' || ascii_letter(owner.front()))) return;
  if (!(ascii_letter(member.front()) || member.front() == '~' || member.front() == '_')) return;
  TSNode up = node;
  // Climbs at most 16 ancestors to the nearest declaration that yields a name. The init declarator
  // lies below its declaration and is met first, so in `auto f = &A::x, g = &A::y;` each variable
  // gets its own member. An assignment with no declaration above it within that range records
  // nothing.
  for (int i = 0; i < 16; ++i) {
    up = ts_node_parent(up);
    if (ts_node_is_null(up)) return;
    const CppKind k = g.kind(up);
    if (k != CppKind::Declaration && k != CppKind::InitDeclarator && k != CppKind::FieldDeclaration) continue;
    std::vector<TSNode> candidates = declarator_field_children(g, up);
    candidates.push_back(g.field(up, CppField::Declarator));
    // A declaration of a fitting kind whose declarators yield no name doesn't end the search; the
    // climb goes on from there.
    for (const TSNode c : candidates) {
      if (std::optional<std::string> name = declarator_variable_name(g, c, v.source)) {
        v.out->member_pointers.push_back({std::move(*name), std::string(owner), std::string(member)});
        return;
      }
    }
  }
}

namespace {

// The type an `auto` variable's initialiser gives it: `T(..)`, `T{..}`, `new T(..)`,
// `std::make_unique<T>(..)`, a cast to T, or a call of a template `f<A>(..)` or a name that
// may be a class (marked, for the propagation to decide).
std::optional<std::string> auto_initializer_type(const CppVisitor& v, TSNode declarator) {
  const CppGrammar& g = v.g;
  if (!g.is(declarator, CppKind::InitDeclarator)) return std::nullopt;
  TSNode value = g.field(declarator, CppField::Value);
  value = unwrap_parenthesized(g, value);
  if (ts_node_is_null(value)) return std::nullopt;
  // Both forms carry the type as a field of their own, so it is read like a declared type, with
  // qualifiers and scope reduced in the same way.
  if (g.is(value, CppKind::NewExpression) || g.is(value, CppKind::CompoundLiteralExpression)) {
    return cpp_declared_type(v.text(g.field(value, CppField::Type)));
  }
  if (!g.is(value, CppKind::CallExpression)) return std::nullopt;
  const TSNode f = g.field(value, CppField::Function);
  std::string_view name;
  if (g.is(f, CppKind::TemplateFunction)) {
    name = v.text(g.field(f, CppField::Name));
    std::string_view leaf = name.substr(name.rfind("::") == std::string_view::npos ? 0 : name.rfind("::") + 2);
    static constexpr std::string_view kMakers[] = {"make_unique", "make_shared", "static_cast", "dynamic_cast",
                                                   "reinterpret_cast", "const_cast", "bit_cast"};
    if (std::find(std::begin(kMakers), std::end(kMakers), leaf) != std::end(kMakers)) {
      // The field's text includes its angle brackets: `<const Foo*>` loses the first and last
      // character and is then reduced to `Foo`. The size test keeps the subtraction from wrapping
      // on a null or empty field.
      std::string_view args = v.text(ts_node_child_by_field_name(f, "arguments", 9));
      if (args.size() < 2) return std::nullopt;
      return cpp_declared_type(args.substr(1, args.size() - 2));
    }
  } else if (g.is(f, CppKind::Identifier) || g.is(f, CppKind::QualifiedIdentifier)) {
    name = v.text(f);
  } else {
    return std::nullopt;
  }
  if (const std::size_t cut = name.rfind("::"); cut != std::string_view::npos) name = name.substr(cut + 2);
  name = trim_white_space(name);
  if (name.empty()) return std::nullopt;
  // The syntax alone can't tell a constructor from a function here. `auto w = net::Widget(1)`
  // gives the marker followed by `Widget`, the scope being dropped.
  return std::string(kCppCallResultMarker) + std::string(name);
}

}  // namespace

// Adds one binding for each declarator that names a variable: `Foo a, *b;` binds both `a` and `b`
// to `Foo`, as pointer marks are dropped on both sides. The bindings of one declaration share its
// start byte as their position.
void cpp_visit_type_bindings(CppVisitor& v, TSNode declaration) {
  const TSNode type = v.g.field(declaration, CppField::Type);
  if (ts_node_is_null(type)) return;
  const std::string_view written = trim_white_space(v.text(type));
  // `auto` is kept apart because its type comes from each declarator's own initialiser, whereas a
  // written type is computed once for the whole declaration. A written type that names no class
  // ends the visit.
  const bool is_auto = written == "auto" || written == "const auto";
  const std::optional<std::string> t = is_auto ? std::nullopt : cpp_declared_type(written);
  if (!t && !is_auto) return;
  const std::uint32_t position = ts_node_start_byte(declaration);
  // In a body, `utf8_to_utf16 u(unit);` reads to the parser as a function declaration: it
  // declares the variable u, constructed from its arguments.
  const bool in_body = v.g.is(ts_node_parent(declaration), CppKind::CompoundStatement);
  for (const TSNode d : declarator_field_children(v.g, declaration)) {
    std::optional<std::string> name = declarator_variable_name(v.g, d, v.source);
    // declarator_variable_name refuses a function declarator, so its inner declarator is asked for
    // the name instead. Outside a body this isn't tried, and the declaration stays a function's.
    if (!name && in_body && v.g.is(d, CppKind::FunctionDeclarator)) {
      name = declarator_variable_name(v.g, v.g.field(d, CppField::Declarator), v.source);
    }
    if (!name) continue;
    if (is_auto) {
      if (std::optional<std::string> from = auto_initializer_type(v, d)) {
        v.out->type_bindings.push_back({std::move(*name), std::move(*from), position});
      }
    } else {
      // The type is copied, not moved, since later declarators of the same declaration need it
      // too.
      v.out->type_bindings.push_back({std::move(*name), *t, position});
    }
  }
}

// Records data members under the innermost open class. Member functions drop out without a test of
// their own: the declarator in `Foo* make();` leads to a function declarator, for which
// declarator_variable_name has no answer.
void cpp_visit_field_types(CppVisitor& v, TSNode declaration) {
  if (v.classes.empty()) return;
  const TSNode type = v.g.field(declaration, CppField::Type);
  if (ts_node_is_null(type)) return;
  const std::optional<std::string> t = cpp_declared_type(v.text(type));
  if (!t) return;
  for (const TSNode d : declarator_field_children(v.g, declaration)) {
    if (std::optional<std::string> name = declarator_variable_name(v.g, d, v.source)) {
      // `class RE2::Set { ... }` holds the members of Set.
      std::string_view owner = v.classes.back();
      if (const std::size_t cut = owner.rfind("::"); cut != std::string_view::npos) owner = owner.substr(cut + 2);
      v.out->field_types.push_back({std::string(owner), std::move(*name), *t});
    }
  }
}

void cpp_visit_type_alias(CppVisitor& v, TSNode node) {
  const CppGrammar& g = v.g;
  std::string_view alias;
  std::string_view type_text;
  if (g.is(node, CppKind::TypeDefinition)) {
    const TSNode type = g.field(node, CppField::Type);
    const TSNode declarator = g.field(node, CppField::Declarator);
    // A typedef whose declarator is more than a name is skipped, because part of the type then
    // sits in the declarator: in `typedef Foo* P;` the type field holds just `Foo`.
    if (ts_node_is_null(type) || !g.is(declarator, CppKind::TypeIdentifier)) return;
    alias = v.text(declarator);
    type_text = v.text(type);
  } else {
    const TSNode name = g.field(node, CppField::Name);
    const TSNode type = g.field(node, CppField::Type);
    if (ts_node_is_null(name) || ts_node_is_null(type)) return;
    alias = v.text(name);
    type_text = v.text(type);
  }
  std::string collapsed = collapse_whitespace(type_text);
  // An alias that expands to its own name says nothing new, and following it would lead back to
  // the same name.
  if (alias.empty() || collapsed.empty() || collapsed == alias) return;
  v.out->type_aliases.push_back({std::string(alias), std::move(collapsed)});
}

void cpp_visit_macro_alias(CppVisitor& v, TSNode node) {
  const std::string name = std::string(trim_white_space(v.text(v.g.field(node, CppField::Name))));
  if (name.empty()) return;
  const TSNode value = v.g.field(node, CppField::Value);
  if (ts_node_is_null(value)) return;
  std::string collapsed = collapse_whitespace(v.text(value));
  // `text` is a view into `collapsed`, so `collapsed` must stay alive and unchanged until the copy
  // at the end.
  std::string_view text = trim_white_space(collapsed);
  // Strips one outer pair, and just when the first parenthesis closes at the last character:
  // `(Foo)` becomes `Foo`. In `(a)+(b)` the depth is back at zero at index 2, not 6, so the text
  // stays whole and is then refused for its first character.
  if (text.size() >= 2 && text.front() == '(' && text.back() == ')') {
    int depth = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '(') ++depth;
      if (text[i] == ')' && --depth == 0) {
        if (i == text.size() - 1) text = trim_white_space(text.substr(1, text.size() - 2));
        break;
      }
    }
  }
  if (text.empty()) return;
  const char first = text.front();
  // A value must begin like an identifier, so `42` or a string literal is no alias. The rest isn't
  // checked: `Foo + 1` is recorded in full.
  if (!(first == '_' || (first >= 'a' && first <= 'z') || (first >= 'A' && first <= 'Z'))) return;
  v.out->macro_aliases.push_back({name, std::string(text)});
}

namespace {

// `text` without the words before a type's name: const, volatile, typename and, where
// `elaborated`, struct or class.
std::string_view without_leading_qualifiers(std::string_view text, bool elaborated) {
  text = trim_white_space(text);
  for (;;) {
    text = trim_start_white_space(text);
    // Each word is matched with the space after it, so a type called `constant` keeps its name.
    // The lengths removed include that space, and the loop accepts the words in any order and
    // number.
    if (text.starts_with("const ")) {
      text.remove_prefix(6);
    } else if (text.starts_with("volatile ") || text.starts_with("typename ")) {
      text.remove_prefix(9);
    } else if (elaborated && (text.starts_with("struct ") || text.starts_with("class "))) {
      text.remove_prefix(text.front() == 's' ? 7 : 6);
    } else {
      return text;
    }
  }
}

}  // namespace

// Reduces a written type to the class a receiver would have, or nullopt. `const
// std::unique_ptr<net::Conn>&` loses `const` and `&`, splits into `std::unique_ptr` and
// `net::Conn`, loses `std::`, is recognised as a wrapper, and the recursion on the argument
// answers `Conn`.
std::optional<std::string> cpp_declared_type(std::string_view text) {
  text = without_leading_qualifiers(text, true);
  while (!text.empty() && (text.back() == '&' || text.back() == '*' || text.back() == ' ')) text.remove_suffix(1);
  while (text.ends_with(" const")) text.remove_suffix(6);
  std::string_view args;
  // Arguments are split off just when they end the text. `SkipList<K, C>::Iterator` doesn't end in
  // `>`, so its arguments stay in place for the scope handling below.
  if (const std::size_t lt = text.find('<'); lt != std::string_view::npos && text.ends_with('>')) {
    args = text.substr(lt + 1, text.size() - lt - 2);
    text = text.substr(0, lt);
  }
  text = trim_white_space(text);
  // A class that names a nested one (`SkipList<K, C>::Iterator`) stays, without its arguments:
  // `Iterator` alone would be any class of that name.
  std::string outer;
  if (const std::size_t cut = text.rfind("::"); cut != std::string_view::npos) {
    std::string_view before = text.substr(0, cut);
    if (before.ends_with('>')) {
      std::int32_t depth = 0;
      // Walks back from the final `>` to the `<` that balances it, so nested arguments as in
      // `Map<K, Set<V>>` are removed whole. The decrement inside the condition lets the unsigned
      // index reach 0 without wrapping.
      for (std::size_t i = before.size(); i-- > 0;) {
        if (before[i] == '>') ++depth;
        if (before[i] == '<' && --depth == 0) {
          before = before.substr(0, i);
          break;
        }
      }
    }
    if (const std::size_t c = before.rfind("::"); c != std::string_view::npos) before = before.substr(c + 2);
    before = trim_white_space(before);
    // A capital first letter is what marks the scope as a class. `SkipList::Iterator` keeps its
    // outer name, while `net::Conn` becomes `Conn`, the lowercase scope being taken for a
    // namespace.
    if (!before.empty() && before.front() >= 'A' && before.front() <= 'Z' &&
        std::all_of(before.begin(), before.end(), [](char c) {
          return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
        })) {
      outer = std::string(before) + "::";
    }
    text = text.substr(cut + 2);
  }
  static constexpr std::string_view kPointers[] = {"unique_ptr", "shared_ptr", "weak_ptr", "optional",
                                                   "reference_wrapper", "scoped_ptr", "intrusive_ptr"};
  // Tested after the scope is gone, so the wrapper is recognised whatever namespace it is written
  // with. Other templates keep their own name: `vector<Foo>` answers `vector`.
  if (!args.empty() && std::find(std::begin(kPointers), std::end(kPointers), text) != std::end(kPointers)) {
    // The first argument, up to a comma outside brackets.
    std::int32_t depth = 0;
    // Stays at the full length when there is no outer comma. For `Foo<A, B>, Del` the comma at
    // index 5 has depth 1 and is passed, the one at index 9 has depth 0, and `Foo<A, B>` goes into
    // the recursion.
    std::size_t end = args.size();
    for (std::size_t i = 0; i < args.size(); ++i) {
      if (args[i] == '<' || args[i] == '(') ++depth;
      if (args[i] == '>' || args[i] == ')') --depth;
      if (args[i] == ',' && depth == 0) {
        end = i;
        break;
      }
    }
    return cpp_declared_type(args.substr(0, end));
  }
  static constexpr std::string_view kNoClass[] = {"auto", "decltype", "void", "bool", "char", "int", "long", "short",
                                                  "float", "double", "unsigned", "signed", "size_t", "wchar_t"};
  if (text.empty() || std::find(std::begin(kNoClass), std::end(kNoClass), text) != std::end(kNoClass)) {
    return std::nullopt;
  }
  for (const char c : text) {
    // Refuses whatever isn't a single identifier by now, for instance `unsigned long`, which has a
    // space and so isn't caught by the list above.
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) return std::nullopt;
  }
  return outer + std::string(text);
}

// Stricter than cpp_declared_type: the name must start with a capital, and `struct` or `class` in
// front is not removed, so such a text gives nullopt.
std::optional<std::string> cpp_type_name(std::string_view text) {
  text = without_leading_qualifiers(text, false);
  // Trimming and stripping expose each other's work, so both repeat until nothing changes: `Foo *
  // &` becomes `Foo *`, then `Foo`.
  auto strip_marks = [](std::string_view t) {
    for (;;) {
      const std::string_view before = t;
      t = trim_white_space(t);
      while (!t.empty() && (t.front() == '&' || t.front() == '*')) t.remove_prefix(1);
      while (!t.empty() && (t.back() == '&' || t.back() == '*')) t.remove_suffix(1);
      if (t == before) return t;
    }
  };
  text = strip_marks(text);
  if (const std::size_t cut = text.rfind("::"); cut != std::string_view::npos) text = text.substr(cut + 2);
  text = trim_white_space(text);
  // A first argument that itself passes as a type name wins over the template. In `Box<int>` the
  // argument fails the capital test, so the code goes on and answers `Box`.
  if (const std::optional<std::string_view> first = split_generic_args(text)) {
    if (std::optional<std::string> inner = cpp_type_name(*first)) return inner;
  }
  // Without a `<`, `find` gives `npos` and the minimum keeps the whole text.
  text = text.substr(0, std::min(text.find('<'), text.size()));
  text = trim_white_space(text);
  while (!text.empty() && (text.front() == '&' || text.front() == '*')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == '&' || text.back() == '*')) text.remove_suffix(1);
  if (text.empty() || !starts_with_uppercase(text)) return std::nullopt;
  return std::string(text);
}

}  // namespace qov
