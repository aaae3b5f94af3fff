// Framework registrar capture: the arguments of a call that registers a handler (a route
// and a function handed to app.get, a listener handed to on, a controller class and method
// name handed to Route::get) become reference facts on the file's call-site list, so that
// the handlers are not left without a caller.
//
// A value reference names a handler handed over as a value; a string reference names one
// inside a string (or a class and method joined as "{}::{}"). Every reference carries the
// registrar's callee text as `consumer` and the call's context string (as a rule its route)
// as `string_hint`.
//
// All operations are pure functions of the tree, the source and the extraction context:
// any worker thread may call them at any time. Nothing here reports an error: text that is
// not valid UTF-8 simply yields no reference. Walks over argument trees are iterative or
// bounded by a small fixed depth, so a deeply nested argument costs no call stack.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <tree_sitter/api.h>

#include "core/extraction.hpp"

namespace qov {

inline constexpr std::array<std::string_view, 12> kInlineFunctionKinds = {
    "block",          "lambda",          "function",           "do_block",
    "func_literal",   "arrow_function",  "lambda_literal",     "lambda_expression",
    "closure_expression", "anonymous_function", "function_expression", "anonymous_function_creation_expression"};

inline constexpr std::array<std::string_view, 13> kRegistrarContainerKinds = {
    "set",    "list",     "pair",       "hash",             "array",
    "tuple",  "object",   "argument",   "dictionary",       "keyword_argument",
    "boolean_operator", "parenthesized_expression", "array_creation_expression"};

inline constexpr std::array<std::string_view, 7> kRegistrarCallKinds = {
    "call", "method_call", "call_expression", "method_invocation", "invocation_expression",
    "scoped_call_expression", "function_call_expression"};

inline constexpr std::array<std::string_view, 18> kRegistrarNameKinds = {
    "name",          "symbol",          "constant",            "attribute",           "identifier",
    "variable_name", "simple_symbol",   "qualified_name",      "field_expression",    "scope_resolution",
    "scoped_identifier", "member_expression", "simple_identifier", "selector_expression", "qualified_identifier",
    "reference_expression", "navigation_expression", "class_constant_access_expression"};

inline constexpr std::array<std::string_view, 11> kStringLiteralKinds = {
    "string",          "char_literal",       "line_str_text",         "string_literal",
    "string_content",  "encapsed_string",    "template_string",       "raw_string_literal",
    "quoted_attribute_value", "verbatim_string_literal", "interpreted_string_literal"};

inline constexpr std::array<std::string_view, 3> kStringWrapperKinds = {"argument", "spread_element",
                                                                        "array_element_initializer"};

inline constexpr std::array<std::string_view, 3> kArgumentListFields = {"arguments", "argument_list",
                                                                        "parameters"};

inline constexpr std::array<std::string_view, 4> kArgumentListKinds = {
    "arguments", "argument_list", "parenthesized_expression", "argument_list_with_parens"};

inline constexpr std::array<std::string_view, 2> kClassReferenceKinds = {"class_constant_access_expression",
                                                                         "scoped_property_access_expression"};

// A reference record (`marker` is the value- or string-reference marker) of `callee`,
// passed to `consumer`, with the string the enclosing call carries and its place.
CallSite make_reference(std::string_view marker, std::string callee, std::string_view consumer,
                        std::string_view context_string, std::uint32_t line, std::uint32_t byte);

// The references implied by one registrar call, in production order; empty unless the last
// segment of `callee` is a registrar name of the context's language and the call has an
// argument list. `callee` is the call's callee as the visitor spells it (receiver, '.',
// member); it becomes every reference's `consumer`. The visitor appends the result.
std::vector<CallSite> capture_registrar_call(const ExtractContext& ctx, TSNode call, std::string_view source,
                                             std::string_view callee);

// Appends the references of one argument node: containers are searched, nested calls are
// followed (only under a non-empty context string, at most three levels), names become
// value references. `depth` is 0 for a top-level argument (and for a plugin that walks a
// value of its own, such as a right-hand side); `line` is that argument's line.
void walk_registrar_argument(const ExtractContext& ctx, TSNode node, std::string_view source, std::string_view callee,
                             std::string_view context_string, std::uint32_t line, std::vector<CallSite>& out,
                             std::uint8_t depth = 0);

// The value references alone of one argument node walked without a context string, in the
// order `walk_registrar_argument` makes them: the same walk, but the string references it
// would make (and a caller would drop) are never built.
void walk_value_references(const ExtractContext& ctx, TSNode node, std::string_view source, std::string_view callee,
                           std::uint32_t line, std::vector<CallSite>& out);

// The steps of the argument walk, for a visitor that takes them itself as its own walk meets
// the nodes (in the order the argument walk would, so the references come out the same):
// - the part a node plays: a container (its named children are walked, a string literal
//   among them naming nothing), a conditional expression (the same, all but its second
//   named child), a call (followed only under a context string), a name (a value
//   reference, see `append_name_reference`), or none (nothing below it is walked);
// - whether the language can name a class and method pair in a container (then a
//   container where `class_method_pair` finds both gives one string reference and its
//   children are not walked);
// - the value reference of a name node, if its text makes one (`value_reference_name`: the
//   name it references, a view into `source`, empty when none).
enum class ArgumentRole : std::uint8_t { None, Container, Conditional, Call, Name };
ArgumentRole argument_role(TSNode node);
// The part of a container's child: none for a string literal with text, else its role.
ArgumentRole container_child_role(TSNode node, std::string_view source);
bool language_pairs_class_and_method(TSNode node);
std::string_view value_reference_name(TSNode node, std::string_view source);
void append_name_reference(TSNode node, std::string_view source, std::string_view callee,
                           std::string_view context_string, std::uint32_t line, std::vector<CallSite>& out);

// The route of a call that receives an inline function: its first argument when that is a
// string literal, else the empty text; none when no inline handler is handed over or the
// call has no argument list, no argument or more than four.
std::optional<std::string> inline_handler_route(TSNode call, std::string_view source);

// The inline function nodes handed to a call (also as members of an object argument), then
// its block argument.
std::vector<TSNode> inline_handler_arguments(TSNode call);

// The call's own first string argument, else that of the nearest one or two enclosing calls
// within the same function; empty when there is none.
std::string enclosing_string_argument(TSNode node, std::string_view source);
// The same for a walk that keeps the node's ancestors (outermost first, the parent last), so
// that no search from the root is needed: the cost stays with the node's depth.
std::string enclosing_string_argument(TSNode node, std::span<const TSNode> ancestors, std::string_view source);

// Another name for `enclosing_string_argument`, used by some visitors.
inline std::string enclosing_call_route(TSNode call, std::string_view source) {
  return enclosing_string_argument(call, source);
}

// The first named argument of the call whose string-literal text is present.
std::optional<std::string> first_string_argument(TSNode call, std::string_view source);

// The unquoted, non-empty text of a string literal node (looking through argument wrapper
// nodes); none for any other node or text that is not valid UTF-8.
std::optional<std::string> string_literal_text(TSNode node, std::string_view source);

// Whether `string_literal_text` finds a text (without copying it).
bool names_string_literal(TSNode node, std::string_view source);

// `text` trimmed, its string prefix (ASCII letters, '@', '#') dropped before the first quote,
// and one pair of equal quote characters (", ', `) around it removed. Owned.
std::string strip_quote_chars(std::string_view text);

// Searches a container argument (down to depth 4) for a class reference written "X::class"
// (the last such one wins) and a method name string (the first one wins).
void class_method_pair(TSNode node, std::string_view source, std::uint32_t depth, std::optional<std::string>& class_slot,
                       std::optional<std::string>& method_slot);

// The call's argument-list node: field "arguments", "argument_list" or "parameters", else
// its first named child of an argument-list kind.
std::optional<TSNode> find_argument_list(TSNode call);

// The call's child in field "block" when it is an inline function.
std::optional<TSNode> block_inline_function(TSNode call);

bool is_inline_function_kind(TSNode node);

// The last segment of a callee text (trimmed): after the later of the last "::" and the
// last '.', '/', '\' or '>'; the whole trimmed text when neither occurs or the separator
// ends it. A view into `text`.
std::string_view callee_last_segment(std::string_view text);

// The segment before the last '.', ':' or '>' separator run: the middle name of a dotted
// chain, the variable of an arrow call, the name before "::". None when empty.
std::optional<std::string_view> receiver_last_segment(std::string_view text);

// The first character of a non-empty text is an ASCII letter, '_', or an Alphabetic
// character from U+00AA up.
bool is_identifier_start(std::string_view text);

}  // namespace qov
