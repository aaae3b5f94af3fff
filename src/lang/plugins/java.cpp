// The Java plugin: one walk over the tree records methods and constructors (qualified by the
// package and the enclosing types), invocation and `new` call sites with their registrar
// captures, imports and local type bindings; dead-code runs add the unreachable spans and the
// reflective uses. Type declarations are scopes, never callables; anonymous classes and
// lambdas add no scope.
#include <cctype>
#include <optional>
#include <string>
#include <vector>

#include "core/error.hpp"
#include "core/unicode.hpp"
#include "lang/grammar_table.hpp"
#include "lang/plugins/attrs.hpp"
#include "lang/plugins/declaration.hpp"
#include "lang/plugins/dynuse.hpp"
#include "lang/plugins/extractors.hpp"
#include "lang/plugins/node_text.hpp"
#include "lang/plugins/registrar.hpp"
#include "lang/plugins/span_facts.hpp"
#include "lang/plugins/unreachable.hpp"
#include "lang/tree_walk.hpp"

// Entering a node records its facts at once, in source order, and leaving it closes the frames it
// opened. Two stacks carry the context between nodes: one holds the package and the open types and
// supplies qualified names and base types, the other holds the names declared so far with their
// written types. A call site draws on the second stack to describe its arguments, so a type,
// callable or lambda must open its frame before its children are walked. Fields are gathered when
// their type opens, locals as the walk reaches them. The syntax table shared by all extractions
// maps grammar names to the enums used in the switches.
extern "C" const TSLanguage* tree_sitter_java(void);

namespace qov {
namespace {

// The rows of kJavaKinds follow this order from the value 1 on, since Other has no row. A new kind
// must be added at the same position in both, or the static_assert after the table stops the
// build.
enum class JavaKind : std::uint8_t {
  Other,
  ClassDeclaration,
  InterfaceDeclaration,
  EnumDeclaration,
  RecordDeclaration,
  ConstructorDeclaration,
  MethodDeclaration,
  MethodInvocation,
  ObjectCreationExpression,
  LocalVariableDeclaration,
  ImportDeclaration,
  PackageDeclaration,
  ScopedIdentifier,
  Identifier,
  TypeIdentifier,
  GenericType,
  VariableDeclarator,
  Modifiers,
  Native,
  FieldDeclaration,
  EnhancedForStatement,
  CatchFormalParameter,
  CatchType,
  FormalParameter,
  SpreadParameter,
  LambdaExpression,
  InferredParameters,
  DecimalIntegerLiteral,
  HexIntegerLiteral,
  OctalIntegerLiteral,
  BinaryIntegerLiteral,
  DecimalFloatingPointLiteral,
  HexFloatingPointLiteral,
  CharacterLiteral,
  StringLiteral,
  True,
  False,
  NullLiteral,
  This,
  CastExpression,
  ArrayCreationExpression,
  ParenthesizedExpression,
  TernaryExpression,
  BinaryExpression,
  UnaryExpression,
  InstanceofExpression,
  ClassLiteral,
  ArrayAccess,
  FieldAccess,
  ClassBody,
  EnumBody,
  InterfaceBody,
  EnumBodyDeclarations,
};

// Unlike the kinds, the fields have no Other entry, so the table kJavaFields starts at the value 0
// and its static_assert checks from there.
enum class JavaField : std::uint8_t {
  Name,
  Object,
  Type,
  Value,
  Arguments,
  Parameters,
  Declarator,
  Dimensions,
  Left,
  Right,
  Operator,
  Consequence,
  Alternative,
  Array,
  Field,
  Operand,
};

using JavaGrammar = GrammarTable<JavaKind, JavaField>;

constexpr GrammarName<JavaKind> kJavaKinds[] = {
    {JavaKind::ClassDeclaration, "class_declaration"},
    {JavaKind::InterfaceDeclaration, "interface_declaration"},
    {JavaKind::EnumDeclaration, "enum_declaration"},
    {JavaKind::RecordDeclaration, "record_declaration"},
    {JavaKind::ConstructorDeclaration, "constructor_declaration"},
    {JavaKind::MethodDeclaration, "method_declaration"},
    {JavaKind::MethodInvocation, "method_invocation"},
    {JavaKind::ObjectCreationExpression, "object_creation_expression"},
    {JavaKind::LocalVariableDeclaration, "local_variable_declaration"},
    {JavaKind::ImportDeclaration, "import_declaration"},
    {JavaKind::PackageDeclaration, "package_declaration"},
    {JavaKind::ScopedIdentifier, "scoped_identifier"},
    {JavaKind::Identifier, "identifier"},
    {JavaKind::TypeIdentifier, "type_identifier"},
    {JavaKind::GenericType, "generic_type"},
    {JavaKind::VariableDeclarator, "variable_declarator"},
    {JavaKind::Modifiers, "modifiers"},
    {JavaKind::Native, "native"},
    {JavaKind::FieldDeclaration, "field_declaration"},
    {JavaKind::EnhancedForStatement, "enhanced_for_statement"},
    {JavaKind::CatchFormalParameter, "catch_formal_parameter"},
    {JavaKind::CatchType, "catch_type"},
    {JavaKind::FormalParameter, "formal_parameter"},
    {JavaKind::SpreadParameter, "spread_parameter"},
    {JavaKind::LambdaExpression, "lambda_expression"},
    {JavaKind::InferredParameters, "inferred_parameters"},
    {JavaKind::DecimalIntegerLiteral, "decimal_integer_literal"},
    {JavaKind::HexIntegerLiteral, "hex_integer_literal"},
    {JavaKind::OctalIntegerLiteral, "octal_integer_literal"},
    {JavaKind::BinaryIntegerLiteral, "binary_integer_literal"},
    {JavaKind::DecimalFloatingPointLiteral, "decimal_floating_point_literal"},
    {JavaKind::HexFloatingPointLiteral, "hex_floating_point_literal"},
    {JavaKind::CharacterLiteral, "character_literal"},
    {JavaKind::StringLiteral, "string_literal"},
    {JavaKind::True, "true"},
    {JavaKind::False, "false"},
    {JavaKind::NullLiteral, "null_literal"},
    {JavaKind::This, "this"},
    {JavaKind::CastExpression, "cast_expression"},
    {JavaKind::ArrayCreationExpression, "array_creation_expression"},
    {JavaKind::ParenthesizedExpression, "parenthesized_expression"},
    {JavaKind::TernaryExpression, "ternary_expression"},
    {JavaKind::BinaryExpression, "binary_expression"},
    {JavaKind::UnaryExpression, "unary_expression"},
    {JavaKind::InstanceofExpression, "instanceof_expression"},
    {JavaKind::ClassLiteral, "class_literal"},
    {JavaKind::ArrayAccess, "array_access"},
    {JavaKind::FieldAccess, "field_access"},
    {JavaKind::ClassBody, "class_body"},
    {JavaKind::EnumBody, "enum_body"},
    {JavaKind::InterfaceBody, "interface_body"},
    {JavaKind::EnumBodyDeclarations, "enum_body_declarations"},
};
static_assert(names_in_order<JavaKind>(kJavaKinds, 1));

constexpr GrammarName<JavaField> kJavaFields[] = {
    {JavaField::Name, "name"},
    {JavaField::Object, "object"},
    {JavaField::Type, "type"},
    {JavaField::Value, "value"},
    {JavaField::Arguments, "arguments"},
    {JavaField::Parameters, "parameters"},
    {JavaField::Declarator, "declarator"},
    {JavaField::Dimensions, "dimensions"},
    {JavaField::Left, "left"},
    {JavaField::Right, "right"},
    {JavaField::Operator, "operator"},
    {JavaField::Consequence, "consequence"},
    {JavaField::Alternative, "alternative"},
    {JavaField::Array, "array"},
    {JavaField::Field, "field"},
    {JavaField::Operand, "operand"},
};
static_assert(names_in_order<JavaField>(kJavaFields, 0));

// The table is built on the first call and reused by later ones. The language runs the
// initialization of a function-local static once, even when several threads arrive together.
const JavaGrammar& java_grammar() {
  static const JavaGrammar grammar(tree_sitter_java(), kJavaKinds, kJavaFields);
  return grammar;
}

// One open scope: the package (never closed) or a type declaration. A type without a name
// adds nothing to qualified names but still owns its base types; the package always adds
// its entry, even an empty one.
struct JavaScope {
  std::string name;
  // False for a type whose name text is empty; qualified_name then skips the entry and its dot.
  bool named = true;
  // Tells a type from the package, so that the search for the owner of a method or a field passes
  // over the package entry.
  bool is_type = false;
  // Copied into every callable recorded while this type is the innermost one; a nested type has
  // its own list and does not take over the outer one's.
  std::vector<std::string> bases;
};

// The visitor keeps references to the grammar, the context and the output, so these must outlive
// the walk. The two stacks are its own state and must be balanced by enter and leave. Members are
// filled by position in java_extract, so their order here matters.
struct JavaVisitor {
  const JavaGrammar& g;
  const ExtractContext& context;
  std::string_view source;
  FileExtraction& out;
  ScopeStack<JavaScope> scopes;

  Descend enter(TSNode node);
  void leave(TSNode node);

  // A node's text; empty for an absent node and for bytes that are not valid UTF-8.
  std::string_view text(TSNode node) const { return node_text_or_empty(node, source); }

  // Joins the named scopes from the outermost in, with a dot after each: package com.shop, class
  // Cart and nested class Item give "com.shop.Cart.Item.total" for total. Without a named scope
  // the result is the bare name.
  std::string qualified_name(std::string_view name) const {
    std::string q;
    bool any = false;
    for (std::size_t i = 0; i < scopes.size(); ++i) {
      const JavaScope& s = scopes.at(i);
      if (!s.named) continue;
      q += s.name;
      q += '.';
      any = true;
    }
    if (!any) return std::string(name);
    return q + std::string(name);
  }

  void push_callable(TSNode decl, std::string_view name, ExtractedCallableKind kind);
  void visit_type(TSNode node);
  void visit_package(TSNode node);
  void visit_import(TSNode node);
  void visit_method(TSNode node);
  void visit_invocation(TSNode node);
  void visit_creation(TSNode node);
  // The arguments of a call or creation, comments left out; none without an argument list.
  std::optional<std::uint32_t> argument_count(TSNode call) const;
  void visit_local(TSNode node);
  // `for (T x : xs)` and `catch (T e)` (one type, no `A | B`): x and e are of type T.
  void visit_loop_or_catch_variable(TSNode node);

  // ---- What a call's arguments are, for the overload choice ----
  //
  // One frame per type body (its fields), callable (its parameters, then its locals as they
  // are declared) and lambda (its parameters): each name with its type as written (`int`,
  // `byte[]`, `List<String>`), empty where none is written (`var`, a lambda's parameter). A
  // name is looked up from the innermost frame out, the latest declaration first.
  struct Declared {
    bool fields = false;  // a type body's frame
    // In order of declaration, and a name may occur more than once: blocks open no frame, so the
    // locals of two sibling blocks of a method share the method's frame.
    std::vector<std::pair<std::string, std::string>> names;
  };
  ScopeStack<Declared> declared;

  void open_type_frame(TSNode node);
  void open_callable_frame(TSNode node);
  void open_lambda_frame(TSNode node);
  void declare(std::string_view name, std::string type);
  // The declared type of `name` (empty: declared without one); none when no frame has it.
  std::optional<std::string_view> declared_type(std::string_view name, bool fields_only) const;
  // The type a declaration of `type` gives the declarator `declarator` (`int a[]` is an int[]).
  std::string declarator_type(TSNode type, TSNode declarator) const;
  std::string argument_type(TSNode expr) const;
  std::string this_type(TSNode at) const;
  void read_argument_types(TSNode call, CallSite& site) const;
};

// The primitive kinds by the width a binary operation promotes to (byte, short and char to int).
int numeric_rank(std::string_view t) {
  // The text is compared as written, so a boxed type such as Integer has rank 0, like every type
  // that is not listed.
  if (t == "byte" || t == "short" || t == "char" || t == "int") return 1;
  if (t == "long") return 2;
  if (t == "float") return 3;
  if (t == "double") return 4;
  return 0;
}

// Indexed by the result of numeric_rank, so the two must change together. Rank 1 stands for the
// promoted type, which is why a byte comes out as "int".
constexpr std::string_view kRankNames[] = {"", "int", "long", "float", "double"};

void JavaVisitor::declare(std::string_view name, std::string type) {
  // A declaration outside every frame is dropped, because there would be no innermost frame to put
  // it in.
  if (name.empty() || declared.empty()) return;
  // The name is still recorded, with an empty type. A lookup then stops at it instead of finding
  // an outer declaration of the same name whose type does not apply.
  if (type == "var") type.clear();
  declared.innermost().names.emplace_back(std::string(name), std::move(type));
}

// Brackets after the name are added to those of the type, one pair for each opening bracket:
// `int[] a[]` starts as "int[]" and ends as "int[][]".
std::string JavaVisitor::declarator_type(TSNode type, TSNode declarator) const {
  std::string t(text(type));
  const TSNode dims = g.field(declarator, JavaField::Dimensions);
  if (!ts_node_is_null(dims)) {
    for (const char c : text(dims)) {
      if (c == '[') t += "[]";
    }
  }
  return t;
}

// Reads the fields ahead of the walk, so that a method can use a field declared further down in
// the body. Nested types are not searched; they get a frame when the walk enters them.
void JavaVisitor::open_type_frame(TSNode node) {
  Declared frame;
  frame.fields = true;
  std::vector<std::pair<std::string, std::string>>& fields = frame.names;
  TSNode body{};
  for_each_named_child(node, [&](TSNode child) {
    if (g.is(child, JavaKind::ClassBody) || g.is(child, JavaKind::EnumBody) || g.is(child, JavaKind::InterfaceBody)) {
      body = child;
      return true;
    }
    return false;
  });
  const auto read_fields = [&](TSNode holder) {
    for_each_named_child(holder, [&](TSNode member) {
      if (!g.is(member, JavaKind::FieldDeclaration)) return false;
      const TSNode type = g.field(member, JavaField::Type);
      for_each_named_child(member, [&](TSNode d) {
        if (g.is(d, JavaKind::VariableDeclarator)) {
          // One declaration may hold several declarators with types of their own: `int a, b[];`
          // adds a as "int" and b as "int[]".
          fields.emplace_back(std::string(text(g.field(d, JavaField::Name))), declarator_type(type, d));
        }
        return false;
      });
      return false;
    });
  };
  if (!ts_node_is_null(body)) {
    read_fields(body);
    // The fields of an enum come after its constants, in a node of their own inside the enum body,
    // so the pass over the direct members does not reach them.
    for_each_named_child(body, [&](TSNode child) {
      if (g.is(child, JavaKind::EnumBodyDeclarations)) read_fields(child);
      return false;
    });
  }
  // The frame is opened even without a body or fields, because later declarations and lookups work
  // on the stack and leave closes whatever this node opened.
  declared.open(node, std::move(frame));
}

// Runs once for the method or constructor node, before its body is walked, so the parameters are
// known to every call in it. Locals are later added to the same frame, after the parameters, and
// therefore win over them in a lookup.
void JavaVisitor::open_callable_frame(TSNode node) {
  Declared frame;
  std::vector<std::pair<std::string, std::string>>& params = frame.names;
  const TSNode list = g.field(node, JavaField::Parameters);
  if (!ts_node_is_null(list)) {
    for_each_named_child(list, [&](TSNode p) {
      if (g.is(p, JavaKind::FormalParameter)) {
        params.emplace_back(std::string(text(g.field(p, JavaField::Name))), declarator_type(g.field(p, JavaField::Type), p));
      } else if (g.is(p, JavaKind::SpreadParameter)) {
        // `T... xs`: an array of T in the body.
        std::string type;
        std::string_view name;
        // The declarator gives the name, and the first other child that is no modifier gives the
        // type: in `final String... xs` the modifiers are passed over, String becomes "String[]"
        // and xs the name.
        for_each_named_child(p, [&](TSNode c) {
          if (g.is(c, JavaKind::VariableDeclarator)) {
            name = text(g.field(c, JavaField::Name));
          } else if (type.empty() && !g.is(c, JavaKind::Modifiers)) {
            type = std::string(text(c)) + "[]";
          }
          return false;
        });
        params.emplace_back(std::string(name), std::move(type));
      }
      return false;
    });
  }
  declared.open(node, std::move(frame));
}

// Handles three shapes of parameter list: a lone name `x ->`, bare names `(x, y) ->` and typed
// parameters `(int x) ->`. Bare names get an empty type, which hides an outer variable of the same
// name without claiming a type for it.
void JavaVisitor::open_lambda_frame(TSNode node) {
  Declared frame;
  std::vector<std::pair<std::string, std::string>>& params = frame.names;
  const TSNode list = g.field(node, JavaField::Parameters);
  if (g.is(list, JavaKind::Identifier)) {
    params.emplace_back(std::string(text(list)), std::string{});
  } else if (g.is(list, JavaKind::InferredParameters)) {
    for_each_named_child(list, [&](TSNode p) {
      params.emplace_back(std::string(text(p)), std::string{});
      return false;
    });
  } else if (!ts_node_is_null(list)) {
    for_each_named_child(list, [&](TSNode p) {
      if (g.is(p, JavaKind::FormalParameter)) {
        params.emplace_back(std::string(text(g.field(p, JavaField::Name))), declarator_type(g.field(p, JavaField::Type), p));
      }
      return false;
    });
  }
  declared.open(node, std::move(frame));
}

// The result has three meanings: a type, an empty view for a name declared without one, and
// nullopt for a name no frame holds. The view points into a frame's string, so callers must copy
// it before that frame changes or closes.
std::optional<std::string_view> JavaVisitor::declared_type(std::string_view name, bool fields_only) const {
  // The index is tested before it is decremented, so the unsigned counter runs from size - 1 down
  // to 0 and an empty stack gives no pass.
  for (std::size_t i = declared.size(); i-- > 0;) {
    const Declared& frame = declared.at(i);
    // Used for `this.x`, where a parameter or a local called x must not hide the field.
    if (fields_only && !frame.fields) continue;
    // Backwards, so that of two entries with the same name the later declaration is found.
    for (auto it = frame.names.rbegin(); it != frame.names.rend(); ++it) {
      if (it->first == name) return std::string_view(it->second);
    }
  }
  return std::nullopt;
}

// The class `this` is an object of at `at`: the declared type whose body holds it, or the
// type an anonymous class extends (an object of a subclass, which the overload choice reads
// as one of that class).
std::string JavaVisitor::this_type(TSNode at) const {
  // Climbs from the expression to the nearest type. A lambda on the way is passed through, as
  // `this` inside a lambda is the object of the enclosing class.
  for (TSNode n = ts_node_parent(at); !ts_node_is_null(n); n = ts_node_parent(n)) {
    if (g.is(n, JavaKind::ObjectCreationExpression)) {
      // Past the argument list means inside the anonymous body. In class Shop, the argument of
      // `new Task(this)` ends before the list does, so the climb goes on to "Shop"; a `this` in
      // the body of `new Task() { ... }` gives "Task".
      if (ts_node_end_byte(at) > ts_node_end_byte(g.field(n, JavaField::Arguments))) {
        const std::string_view type = text(g.field(n, JavaField::Type));
        // Type arguments are cut off: "Comparator<String>" becomes "Comparator". Without a `<`,
        // find returns npos and substr keeps the whole name.
        return std::string(type.substr(0, type.find('<')));
      }
    } else if (g.is(n, JavaKind::ClassDeclaration) || g.is(n, JavaKind::EnumDeclaration) ||
               g.is(n, JavaKind::RecordDeclaration) || g.is(n, JavaKind::InterfaceDeclaration)) {
      return std::string(text(g.field(n, JavaField::Name)));
    }
  }
  return {};
}

// Returns a type as text, kNullArgument for a null literal, kArgumentName followed by source text
// for a name, chain or call that cannot be typed here, or an empty string when nothing is known.
// Compound expressions recurse into their operands and must cope with all four results.
std::string JavaVisitor::argument_type(TSNode expr) const {
  switch (g.kind(expr)) {
    case JavaKind::DecimalIntegerLiteral:
    case JavaKind::HexIntegerLiteral:
    case JavaKind::OctalIntegerLiteral:
    case JavaKind::BinaryIntegerLiteral: {
      const std::string_view t = text(expr);
      // `42` is an int and `42L` a long. The node kind is settled first, so the final letter of
      // `0xF` is a digit here and not a float suffix.
      return t.ends_with('l') || t.ends_with('L') ? "long" : "int";
    }
    case JavaKind::DecimalFloatingPointLiteral:
    case JavaKind::HexFloatingPointLiteral: {
      const std::string_view t = text(expr);
      // `1.5f` is a float, while `1.5` and `1.5d` are doubles.
      return t.ends_with('f') || t.ends_with('F') ? "float" : "double";
    }
    case JavaKind::CharacterLiteral: return "char";
    case JavaKind::StringLiteral: return "String";  // a text block too
    case JavaKind::True:
    case JavaKind::False:
    case JavaKind::InstanceofExpression: return "boolean";
    case JavaKind::NullLiteral: return std::string(kNullArgument);
    case JavaKind::ClassLiteral: return "Class";
    case JavaKind::This: return this_type(expr);
    case JavaKind::ObjectCreationExpression: return std::string(text(g.field(expr, JavaField::Type)));
    case JavaKind::CastExpression: return std::string(text(g.field(expr, JavaField::Type)));
    case JavaKind::ArrayCreationExpression: {
      std::string t(text(g.field(expr, JavaField::Type)));
      if (t.empty()) return {};
      // One pair of brackets per dimension, whether sized (`[n]`) or not (`[]`).
      for_each_child(expr, [&](TSNode c) {
        // Sized and unsized dimensions are nodes of different kinds whose names share this prefix:
        // `new int[3][]` has one of each and becomes "int[][]".
        if (std::string_view(ts_node_type(c)).starts_with("dimensions")) {
          for (const char ch : text(c)) {
            if (ch == '[') t += "[]";
          }
        }
        return false;
      });
      return t;
    }
    case JavaKind::ParenthesizedExpression: {
      std::string t;
      for_each_named_child(expr, [&](TSNode c) {
        t = argument_type(c);
        return true;
      });
      return t;
    }
    case JavaKind::TernaryExpression: {
      std::string a = argument_type(g.field(expr, JavaField::Consequence));
      std::string b = argument_type(g.field(expr, JavaField::Alternative));
      // A side that is null or unknown leaves the decision to the other: `c ? null : "x"` is a
      // String. Two nulls give an empty result, not the null marker.
      if (a.empty() || a == kNullArgument) return b == kNullArgument ? std::string{} : b;
      if (b.empty() || b == kNullArgument || a == b) return a;
      // A reference type on one side and a name or a call on the other: most often the same
      // type (a primitive would promote, so it is not taken).
      const auto reference = [](const std::string& t) { return !t.empty() && !std::islower(static_cast<unsigned char>(t[0])) && !std::string_view(t).starts_with(kArgumentName); };
      // With an undeclared name, `c ? "x" : title` is taken as String. For `c ? 1 : title` the
      // known side is a primitive, so neither test holds and the result is empty.
      if (reference(a) && std::string_view(b).starts_with(kArgumentName)) return a;
      if (reference(b) && std::string_view(a).starts_with(kArgumentName)) return b;
      // Two different known types are not merged, not even numeric ones: `c ? 1 : 2.0` ends here
      // with an empty result.
      return {};
    }
    case JavaKind::UnaryExpression: {
      const std::string_view op = text(g.field(expr, JavaField::Operator));
      if (op == "!") return "boolean";
      const std::string t = argument_type(g.field(expr, JavaField::Operand));
      const int rank = numeric_rank(t);
      // Unary operators promote, so `-b` for a byte b is an "int". An operand of rank 0 leaves the
      // type unknown.
      return rank == 0 ? std::string{} : std::string(kRankNames[rank]);
    }
    case JavaKind::BinaryExpression: {
      const std::string_view op = text(g.field(expr, JavaField::Operator));
      // Comparisons and logical operators are boolean whatever their operands are, so they are
      // settled before the operands are examined.
      if (op == "==" || op == "!=" || op == "<" || op == ">" || op == "<=" || op == ">=" || op == "&&" || op == "||") {
        return "boolean";
      }
      const std::string a = argument_type(g.field(expr, JavaField::Left));
      const std::string b = argument_type(g.field(expr, JavaField::Right));
      // One String operand is enough, even if the other is unknown: `"n=" + count()` is a String.
      // This must precede the rank test, which would reject it because a String has rank 0.
      if (op == "+" && (a == "String" || b == "String")) return "String";
      // These operators also work on integers, so the result is boolean just when both sides are
      // known to be; otherwise the ranks decide.
      if ((op == "&" || op == "|" || op == "^") && a == "boolean" && b == "boolean") return "boolean";
      const int ra = numeric_rank(a);
      const int rb = numeric_rank(b);
      if (ra == 0 || rb == 0) return {};
      // A shift is of its left operand's promoted type; any other operation of the wider.
      if (op == "<<" || op == ">>" || op == ">>>") return std::string(kRankNames[ra]);
      // `i + 2L` with an int i has ranks 1 and 2, and the larger names "long". Two chars, each of
      // rank 1, add up to an "int".
      return std::string(kRankNames[std::max(ra, rb)]);
    }
    case JavaKind::ArrayAccess: {
      std::string t = argument_type(g.field(expr, JavaField::Array));
      // An element has one dimension less than its array: for `int[][] m`, `m[0]` is "int[]" and
      // `m[0][1]` is "int". An array whose type is not known to end in brackets gives nothing.
      if (!t.ends_with("[]")) return {};
      t.resize(t.size() - 2);
      return t;
    }
    case JavaKind::Identifier: {
      const std::string_view name = text(expr);
      // A name declared without a type returns an empty string from here. It must not go on to the
      // name marker below, which is for names that no frame declares.
      if (const auto t = declared_type(name, false)) return std::string(*t);
      // An inherited field, say: the receiver propagation may know it.
      return name.empty() ? std::string{} : std::string(kArgumentName) + std::string(name);
    }
    case JavaKind::FieldAccess:
      if (g.is(g.field(expr, JavaField::Object), JavaKind::This)) {
        // Just the frames of type bodies are searched; a field found in none of them gives an
        // empty result rather than a name marker.
        const auto t = declared_type(text(g.field(expr, JavaField::Field)), true);
        return t ? std::string(*t) : std::string{};
      }
      [[fallthrough]];
    case JavaKind::MethodInvocation: {
      // A member chain or a call's result: the receiver propagation reads its declared type.
      const std::string_view chain = text(expr);
      // The text of a chain is stored with the call site, so one longer than 200 bytes is treated
      // as unknown to bound what is kept.
      if (chain.empty() || chain.size() > 200) return {};
      return std::string(kArgumentName) + std::string(chain);
    }
    // A lambda ends here, as do all expressions without a case above; its argument position then
    // carries an empty type.
    default: return {};
  }
}

// What each leading positional argument's syntax and declarations tell of its type.
void JavaVisitor::read_argument_types(TSNode call, CallSite& site) const {
  const TSNode arguments = g.field(call, JavaField::Arguments);
  if (ts_node_is_null(arguments)) return;
  std::vector<std::string> types;
  for_each_named_child(arguments, [&](TSNode arg) {
    // An unknown argument still adds an empty entry, so that later types keep their position.
    // Comments are skipped by the same test as in argument_count, which keeps positions and arity
    // in step.
    if (!std::string_view(ts_node_type(arg)).ends_with("comment")) types.push_back(argument_type(arg));
    return false;
  });
  while (!types.empty() && types.back().empty()) types.pop_back();
  // Trailing unknowns have been removed: `f(1, x -> x)` stores just "int", while `f(x -> x, 1)`
  // stores an empty entry and then "int". If nothing is known, the site keeps its default.
  if (!types.empty()) site.argument_types = SparseList<std::string>(std::move(types));
}

// Needs a non-empty name and the enclosing type already open, since both the qualified name and
// the base types are read from the scope stack.
void JavaVisitor::push_callable(TSNode decl, std::string_view name, ExtractedCallableKind kind) {
  ExtractedCallable c = declaration_callable(decl, source, std::string(name), qualified_name(name));
  // Package-private (internal) unless a modifier keyword says otherwise; annotations excluded.
  c.vis = visibility_from_keywords(modifier_keywords(decl, source), Visibility::Internal);
  bool native = false;
  for_each_child(decl, [&](TSNode child) {
    if (!g.is(child, JavaKind::Modifiers)) return false;
    // The assignment is also the stop condition: the search ends at the first native keyword, and
    // the outer loop then ends through the same flag.
    for_each_child(child, [&](TSNode m) { return native = g.is(m, JavaKind::Native); });
    return native;
  });
  if (native) c.attributes.emplace_back("native");
  if (const JavaScope* owner = scopes.innermost_where([](const JavaScope& s) { return s.is_type; })) {
    c.implemented_traits = owner->bases;
  }
  c.kind = kind;
  out.callables.push_back(std::move(c));
}

// Opens a frame on both stacks for the same node, and leave closes both. A type without a name is
// opened as well, so that its methods take their bases from it and not from an outer type.
void JavaVisitor::visit_type(TSNode node) {
  JavaScope frame;
  frame.name = text(g.field(node, JavaField::Name));
  frame.named = !frame.name.empty();
  frame.is_type = true;
  frame.bases = base_type_list(node, source);
  scopes.open(node, std::move(frame));
  open_type_frame(node);
}

void JavaVisitor::visit_package(TSNode node) {
  TSNode name = g.field(node, JavaField::Name);
  // When the name field is absent, the first plain or scoped identifier among the children is
  // used. If there is none either, no scope is opened and names begin at the type.
  if (ts_node_is_null(name)) {
    for_each_named_child(node, [&](TSNode child) {
      if (!g.is(child, JavaKind::ScopedIdentifier) && !g.is(child, JavaKind::Identifier)) return false;
      name = child;
      return true;
    });
  }
  if (ts_node_is_null(name)) return;
  std::string package;
  for (const char ch : text(name)) {
    if (ch != ';') package += ch;
  }
  // Never closed: every later name of the file starts with the package.
  scopes.open_unbound(JavaScope{std::string(trim_white_space(package)), true, false, {}});
}

void JavaVisitor::visit_import(TSNode node) {
  TSNode target_node{};
  bool found = false;
  for_each_child(node, [&](TSNode child) {
    // Overwritten at each child, with the loop stopping at the first match; after the loop it
    // therefore tells whether a target was found.
    found = g.is(child, JavaKind::ScopedIdentifier) || g.is(child, JavaKind::Identifier);
    if (found) target_node = child;
    return found;
  });
  if (!found) return;
  const std::string_view target = text(target_node);
  if (target.empty()) return;
  // A static import names a member of a type: it binds like a "from" import.
  const bool is_static = text(node).find("static ") != std::string_view::npos;
  // The alias is the last segment: `import static java.lang.Math.max;` gives the target
  // "java.lang.Math.max", the alias "max" and the kind "from-import". A target without a dot is
  // its own alias.
  const std::size_t dot = target.rfind('.');
  ImportFact fact;
  fact.kind = is_static ? "from-import" : "import";
  fact.target = std::string(target);
  fact.alias = std::string(dot == std::string_view::npos ? target : target.substr(dot + 1));
  fact.line = node_start_line(node);
  fact.byte = ts_node_start_byte(node);
  out.imports.push_back(std::move(fact));
}

void JavaVisitor::visit_method(TSNode node) {
  const std::string_view name = text(g.field(node, JavaField::Name));
  if (name.empty()) return;
  bool is_static = false;
  // Modifiers may come in any order, so the flag is accumulated over all keywords.
  for (const std::string_view w : modifier_keywords(node, source)) is_static = is_static || w == "static";
  push_callable(node, name, is_static ? ExtractedCallableKind::StaticMethod : ExtractedCallableKind::InherentMethod);
}

void JavaVisitor::visit_invocation(TSNode node) {
  const std::string name(text(g.field(node, JavaField::Name)));
  if (name.empty()) return;
  // An unqualified call has no object node and so gets an empty receiver.
  CallSite site = call_site_at(node, std::string(name), std::string(text(g.field(node, JavaField::Object))));
  site.arity = argument_count(node);
  read_argument_types(node, site);
  // Must be built before the site is moved into the output, because it reads the receiver.
  // `cart.add(1)` gives "cart.add", an unqualified `add(1)` just "add".
  const std::string full = site.receiver.empty() ? name : site.receiver + "." + name;
  out.calls.push_back(std::move(site));
  // Sites captured by the registrar rules are added after the invocation's own site and do not
  // replace it.
  for (CallSite& c : capture_registrar_call(context, node, source, full)) out.calls.push_back(std::move(c));
}

// The created type, as written, serves as the callee name, and no receiver is set. The walk then
// goes on into the arguments and any anonymous body, so calls and methods inside are recorded too.
void JavaVisitor::visit_creation(TSNode node) {
  const std::string_view type = text(g.field(node, JavaField::Type));
  if (type.empty()) return;
  CallSite site = call_site_at(node, std::string(type));
  site.arity = argument_count(node);
  read_argument_types(node, site);
  out.calls.push_back(std::move(site));
}

std::optional<std::uint32_t> JavaVisitor::argument_count(TSNode call) const {
  const TSNode arguments = g.field(call, JavaField::Arguments);
  if (ts_node_is_null(arguments)) return std::nullopt;
  std::uint32_t count = 0;
  for_each_child(arguments, [&](TSNode child) {
    if (ts_node_is_named(child) && !std::string_view(ts_node_type(child)).ends_with("comment")) ++count;
    return false;
  });
  return count;
}

void JavaVisitor::visit_local(TSNode node) {
  // This first part feeds the lookup of argument types and covers all declarators. Fields are left
  // out because open_type_frame has already read them; the second part, for type bindings, handles
  // both and uses the first declarator.
  if (g.is(node, JavaKind::LocalVariableDeclaration)) {
    const TSNode type = g.field(node, JavaField::Type);
    for_each_named_child(node, [&](TSNode d) {
      if (!g.is(d, JavaKind::VariableDeclarator)) return false;
      std::string t = declarator_type(type, d);
      // `var x = <literal, creation, cast>`: of the initializer's type.
      if (t == "var") {
        t = argument_type(g.field(d, JavaField::Value));
        // Null tells no type, and a name marker is not one either, so the variable is declared
        // without a type. `var n = 5L` is kept as "long".
        if (t == kNullArgument || std::string_view(t).starts_with(kArgumentName)) t.clear();
      }
      declare(text(g.field(d, JavaField::Name)), std::move(t));
      return false;
    });
  }
  TSNode type_node{};
  TSNode declarator{};
  bool have_type = false;
  bool have_declarator = false;
  for_each_child(node, [&](TSNode child) {
    // Other type nodes, such as those of primitives and arrays, leave have_type false; such a
    // declaration can still bind through a `new` initializer below.
    if (!have_type && (g.is(child, JavaKind::TypeIdentifier) || g.is(child, JavaKind::GenericType))) {
      type_node = child;
      have_type = true;
    } else if (!have_declarator && g.is(child, JavaKind::VariableDeclarator)) {
      declarator = child;
      have_declarator = true;
    }
    return have_type && have_declarator;
  });
  if (!have_declarator) return;
  const std::string_view variable = text(g.field(declarator, JavaField::Name));
  if (variable.empty()) return;
  // A field is also a member of its class, which the classes deriving from it inherit.
  const JavaScope* owner = g.is(node, JavaKind::FieldDeclaration)
                               ? scopes.innermost_where([](const JavaScope& s) { return s.is_type; })
                               : nullptr;
  const auto bind = [&](std::string_view type) {
    out.type_bindings.push_back({std::string(variable), std::string(type), ts_node_start_byte(node)});
    // Recorded under the simple name of the innermost type, so a field of a nameless type gets its
    // type binding but no field entry.
    if (owner != nullptr && owner->named) out.field_types.push_back({owner->name, std::string(variable), std::string(type)});
  };
  if (have_type) {
    std::string_view type;
    if (g.is(type_node, JavaKind::TypeIdentifier)) {
      type = text(type_node);
    } else if (ts_node_child_count(type_node) > 0) {
      type = text(ts_node_child(type_node, 0));  // the bare name of a generic type
    }
    // A capital first letter is taken as the sign of a class name. `List<String> xs` has been
    // reduced to "List" and binds xs to that.
    if (starts_with_uppercase(type)) {
      bind(type);
      return;
    }
  }
  // `var x = new T(...)` and a lower-case declared type bind through the initializer.
  const TSNode value = g.field(declarator, JavaField::Value);
  if (!g.is(value, JavaKind::ObjectCreationExpression)) return;
  const std::string_view created = text(g.field(value, JavaField::Type));
  if (starts_with_uppercase(created)) bind(created);
}

void JavaVisitor::visit_loop_or_catch_variable(TSNode node) {
  TSNode type_node = g.field(node, JavaField::Type);
  if (g.is(node, JavaKind::CatchFormalParameter)) {
    // A zeroed TSNode is the null node. It stays so when the catch lists several types, and the
    // variable is then declared without a type and not bound.
    type_node = TSNode{};
    for_each_child(node, [&](TSNode child) {
      if (g.is(child, JavaKind::CatchType) && ts_node_named_child_count(child) == 1) type_node = ts_node_named_child(child, 0);
      return g.is(child, JavaKind::CatchType);
    });
  }
  std::string_view type;
  if (g.is(type_node, JavaKind::TypeIdentifier)) {
    type = text(type_node);
  } else if (g.is(type_node, JavaKind::GenericType) && ts_node_child_count(type_node) > 0) {
    type = text(ts_node_child(type_node, 0));
  }
  const std::string_view variable = text(g.field(node, JavaField::Name));
  // Declared before the tests for a binding, so that `for (int x : xs)` still types x as an
  // argument and an untyped variable still hides an outer one.
  declare(variable, ts_node_is_null(type_node) ? std::string{} : declarator_type(type_node, node));
  if (variable.empty() || !starts_with_uppercase(type)) return;
  out.type_bindings.push_back({std::string(variable), std::string(type), ts_node_start_byte(node)});
}

// Runs before the children are visited. A local is thus declared before the calls in the
// statements after it are read, and a callable's parameters before its body.
Descend JavaVisitor::enter(TSNode node) {
  switch (g.kind(node)) {
    case JavaKind::ClassDeclaration:
    case JavaKind::InterfaceDeclaration:
    case JavaKind::EnumDeclaration:
    case JavaKind::RecordDeclaration: visit_type(node); break;
    case JavaKind::ConstructorDeclaration: {
      const std::string_view name = text(g.field(node, JavaField::Name));
      // Without a name no callable is recorded, but the frame is opened all the same, so that the
      // parameters and locals do not land in the frame of the enclosing type.
      if (!name.empty()) push_callable(node, name, ExtractedCallableKind::Constructor);
      open_callable_frame(node);
      break;
    }
    case JavaKind::MethodDeclaration:
      visit_method(node);
      open_callable_frame(node);
      break;
    case JavaKind::LambdaExpression: open_lambda_frame(node); break;
    case JavaKind::MethodInvocation: visit_invocation(node); break;
    case JavaKind::ObjectCreationExpression: visit_creation(node); break;
    // A field's declared type holds in the methods of the file as a local's does in its
    // method (a local of the method still comes first).
    case JavaKind::LocalVariableDeclaration:
    case JavaKind::FieldDeclaration: visit_local(node); break;
    case JavaKind::EnhancedForStatement:
    case JavaKind::CatchFormalParameter: visit_loop_or_catch_variable(node); break;
    // The visit has read all it needs from the node, and skipping keeps the identifiers below it
    // out of the walk.
    case JavaKind::ImportDeclaration: visit_import(node); return Descend::Skip;
    case JavaKind::PackageDeclaration: visit_package(node); return Descend::Skip;
    default: break;
  }
  return Descend::Children;
}

void JavaVisitor::leave(TSNode node) {
  // Most nodes open no frame, so the top is closed just when this node opened it. That one test
  // covers types, callables and lambdas.
  if (declared.opened_by(node)) declared.close();
  switch (g.kind(node)) {
    case JavaKind::ClassDeclaration:
    case JavaKind::InterfaceDeclaration:
    case JavaKind::EnumDeclaration:
    case JavaKind::RecordDeclaration:
      // A package declaration met inside a broken type body sits above the type's frame;
      // it goes with it, so that the frames stay balanced.
      while (!scopes.empty()) {
        // Asked before the close, which removes the entry the question is about.
        const bool own = scopes.opened_by(node);
        scopes.close();
        if (own) break;
      }
      break;
    default: break;
  }
}

}  // namespace

// Builds a separate table for the language passed in and asks it for its gaps, without touching
// the shared one.
std::vector<std::string> java_grammar_gaps(const TSLanguage* language) {
  return JavaGrammar(language, kJavaKinds, kJavaFields).gaps();
}

FileExtraction java_extract(const ExtractContext& ctx, FileId file, std::string_view path, const TSTree* tree,
                            std::string_view source) {
  FileExtraction out = new_file_extraction(std::string(path), "java", file);
  // Without a tree the result still carries the path, the language and the file id, with no facts
  // added by the walk.
  if (tree == nullptr) return out;
  const TSNode root = ts_tree_root_node(tree);
  if (ts_node_is_null(root)) invariant_failed("java_extract: parse tree without a root node");
  // The visitor writes into `out` through a reference, so the walk needs no result of its own. The
  // last two initializers are the empty scope and declaration stacks.
  JavaVisitor v{java_grammar().checked(), ctx, source, out, {}, {}};
  walk_tree(root, v);
  // These passes go over the tree separately and set their own fields of the result; an ordinary
  // run does not pay for them.
  if (ctx.dead_code) {
    out.unreachable = unreachable_after_jump(tree, kJavaUnreachableConfig);
    out.dynamic_uses = find_dynamic_uses(tree, source, "java");
  }
  return out;
}

}  // namespace qov
