// Node and text helpers shared by every language plugin: the text of a node, child finders,
// qualified names from a scope list, white-space splitting and collapsing, and small name
// predicates.
//
// Every helper is a pure function of its arguments: any worker thread may call any of them
// at any time. Results are either views into an argument (the argument must outlive them)
// or owned strings; each declaration says which.
//
// Text rules shared by all of them:
// - a node's text is the source between its start and end byte; when those bytes are not
//   valid UTF-8 the text is empty (only `node_text_lossy` replaces instead);
// - trimming, splitting and collapsing use the Unicode White_Space set, never ASCII
//   blanks alone;
// - node kinds are compared as exact, case-sensitive byte strings.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <tree_sitter/api.h>

#include "lang/tree_walk.hpp"  // for_each_descendant

namespace qov {

// ---- Node text ---------------------------------------------------------------------------
// `source` is the text the node's tree was parsed from. A node whose byte range lies
// outside it is a broken invariant (the pair always belongs together).

// Borrowed view of the node's text; empty when the bytes are not valid UTF-8.
std::string_view node_text(TSNode node, std::string_view source);

// `node_text`, and empty for a null node too (an absent child or field).
std::string_view node_text_or_empty(TSNode node, std::string_view source);

// Owned copy of `node_text`.
std::string node_text_owned(TSNode node, std::string_view source);

// Owned copy of the node's bytes with each invalid UTF-8 sequence replaced by U+FFFD.
std::string node_text_lossy(TSNode node, std::string_view source);

// The node's text with white space removed at both ends; empty when not valid UTF-8.
std::string nix_node_text_trimmed(TSNode node, std::string_view source);

// The node's text with every double quote at its start and every one at its end removed
// (runs go entirely); white space is not trimmed. Empty when not valid UTF-8.
std::string zig_node_text_unquoted(TSNode node, std::string_view source);

// The node's start row + 1: the line a fact made at the node is reported on.
inline std::uint32_t node_start_line(TSNode node) { return ts_node_start_point(node).row + 1; }

// (start row + 1, end row + 1).
std::pair<std::uint32_t, std::uint32_t> node_line_span(TSNode node);

// The source byte range of a node as it is checked by the text helpers: broken invariant
// when it does not lie inside `source`.
std::string_view node_bytes(TSNode node, std::string_view source);

// ---- Children ----------------------------------------------------------------------------
// Children are visited through a tree cursor, so a node with many children costs linear
// time. `fn` returns true to stop early. The walk over a whole subtree is
// `for_each_descendant` (lang/tree_walk.hpp).

template <class Fn>
void for_each_child(TSNode node, Fn&& fn) {
  if (ts_node_is_null(node) || ts_node_child_count(node) == 0) return;
  TreeCursor cursor(node);
  if (cursor.first_child()) {
    do {
      if (fn(cursor.node())) break;
    } while (cursor.next_sibling());
  }
}

template <class Fn>
void for_each_named_child(TSNode node, Fn&& fn) {
  for_each_child(node, [&](TSNode child) { return ts_node_is_named(child) ? fn(child) : false; });
}

// The first child, named or anonymous, for which `pred` holds; a null node when none does.
template <class Pred>
TSNode first_child_where(TSNode node, Pred&& pred) {
  TSNode found{};
  for_each_child(node, [&](TSNode child) {
    if (!pred(child)) return false;
    found = child;
    return true;
  });
  return found;
}

// All children (named and anonymous) or all named children, in source order.
std::vector<TSNode> children_of(TSNode node);
std::vector<TSNode> named_children_of(TSNode node);

// The first child, named or anonymous, whose kind is "string"; none when there is none.
std::optional<TSNode> first_string_child(TSNode node);

// The same search over the children from index `next` on (a partly consumed iteration):
// on a hit `next` moves past the child found; otherwise it moves to the end.
std::optional<TSNode> first_string_child(TSNode node, std::uint32_t& next);

// The Zig plugin's name for `first_string_child`.
inline std::optional<TSNode> zig_first_string_child(TSNode node) { return first_string_child(node); }

// The first child, named or anonymous, whose kind equals `kind`; none when there is none.
std::optional<TSNode> child_of_kind(TSNode node, std::string_view kind);

// Whether the node's kind equals `kind`.
inline bool kind_is(TSNode node, std::string_view kind) { return std::string_view(ts_node_type(node)) == kind; }

// ---- Qualified names ---------------------------------------------------------------------
// Scope entries are outermost first and used as they stand: an empty entry still
// contributes its separator. An empty scope gives the bare name. Owned results.

std::string dotted_qualified_name(std::span<const std::string> scope, std::string_view name);
std::string dotted_qualified_name(std::span<const std::string_view> scope, std::string_view name);
std::string colon_qualified_name(std::span<const std::string> scope, std::string_view name);
std::string colon_qualified_name(std::span<const std::string_view> scope, std::string_view name);

// ---- Splitting ---------------------------------------------------------------------------

// The maximal runs of non-white-space characters, in order, as views into `text`. Bytes
// that are not valid UTF-8 count as word characters.
std::vector<std::string_view> split_words(std::string_view text);

// The words of `text` joined with one blank (owned).
std::string collapse_whitespace(std::string_view text);

// `text` cut at every occurrence of `sep`; empty pieces kept (leading and trailing ones
// included); the empty text gives one empty piece. Views into `text`.
std::vector<std::string_view> split_collect_char(std::string_view text, char sep);

// The lazy item sequence of `split_quoted_items`: each `next()` yields the next item, a
// view into the text given to it, until it answers none.
class QuotedItems {
 public:
  QuotedItems(std::string_view text, char a, char b) : text_(text), a_(a), b_(b) {}

  std::optional<std::string_view> next();

  // All remaining items (consumes the sequence).
  std::vector<std::string_view> collect();

 private:
  std::string_view text_;
  char a_;
  char b_;
  std::size_t pos_ = 0;
  bool done_ = false;
};

// Pieces of `text` between the separators `a` and `b`, each trimmed, then stripped of every
// leading and trailing single and double quote; empty pieces and "None" are dropped.
QuotedItems split_quoted_items(std::string_view text, char a, char b);

// ---- Predicates and small conversions ----------------------------------------------------

// True when the first character has the Uppercase property; false for an empty text.
bool starts_with_uppercase(std::string_view text);

// A method-like name: 1 to 100 bytes, first character 'a'..'z' or '_', every character
// alphanumeric or one of "!?_", at least one alphanumeric character.
bool is_method_like_name(std::string_view text);

// "at", "only", "with", "from", "using", "generalizing".
bool is_lean_tactic_modifier(std::string_view text);

// A Lean declaration cut at its body (a ":=" at bracket depth 0, then " where"), with its
// white space collapsed. Owned.
std::string lean_signature_text(std::string_view text);

// The owned string "<unknown>".
std::string unknown_callable_name();

// An owned copy of `text`.
std::string to_owned_string(std::string_view text);

}  // namespace qov
