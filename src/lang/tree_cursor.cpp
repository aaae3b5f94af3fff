// The tree cursor of lang/tree_walk.hpp. It steps exactly as the runtime's own cursor does
// (the same nodes, the same hidden levels, the same answers), but keeps on each level what
// the runtime's cursor works out again on every step: a node's alias and whether it is
// visible. This is the one file that reads the runtime's internal node layout; the build
// gives it, and no other file, the runtime's private headers.
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "lang/tree_depth.hpp"
#include "lang/tree_walk.hpp"

#include "language.h"
#include "subtree.h"

namespace qov {
namespace {

const Subtree& subtree_at(const void* p) { return *static_cast<const Subtree*>(p); }

// How many siblings ahead a step asks the memory for. The nodes a parse builds lie scattered
// over the heap, and a walk reading one after the other waits on memory at almost every
// node: the siblings it will reach next are fetched while it is busy below the current one.
constexpr std::uint32_t kLookAhead = 8;

void prefetch(Subtree child) {
  if (child.data.is_inline) return;  // the child lies in its parent's array: already at hand
  // The node's own fields, and the end of its children's array, which lies just before them.
  const char* at = reinterpret_cast<const char*>(child.ptr);
  __builtin_prefetch(at - 64);
  __builtin_prefetch(at);
  __builtin_prefetch(at + 63);
}

// Called on a node the walk is about to be handed: its first child is where the walk goes
// next when it enters the node, and the visitor's own work on the node covers the wait.
void prefetch_first_child(Subtree node) {
  if (node.data.is_inline || node.ptr->child_count == 0) return;
  prefetch(ts_subtree_children(node)[0]);
}

// What a scan needs to know of one child: a child is visible when the grammar shows it or an
// alias names it (extras take no alias), and a branch when it has visible nodes below.
struct ChildShape {
  bool extra;
  TSSymbol alias;
  bool visible;
  bool branch;
};

// Inlined on purpose: called out of line, the four fields went through the stack byte by
// byte and came back as one word, a load that waits for the stores on every child scanned.
[[gnu::always_inline]] inline ChildShape shape_of(Subtree child, const TSSymbol* aliases, std::uint32_t structural) {
  const bool extra = ts_subtree_extra(child);
  const TSSymbol alias = !extra && aliases != nullptr ? aliases[structural] : 0;
  return ChildShape{extra, alias, ts_subtree_visible(child) || alias != 0, ts_subtree_visible_child_count(child) > 0};
}

// Whether a visible child is named, as `ts_node_is_named` answers it.
bool is_named(const TSLanguage* language, Subtree child, TSSymbol alias) {
  return alias != 0 ? ts_language_symbol_metadata(language, alias).named : ts_subtree_named(child);
}

// Whether a scan stops on the child and opens it as a level: a node it looks for, or a
// hidden node with visible nodes below. Looking for branches, a visible leaf is passed over
// like a hidden one, unless it is named and the scan looks for named leaves too.
template <bool kAll, bool kNamed>
bool stops_on(const ChildShape& c, const TSLanguage* language, Subtree child) {
  return c.branch || (kAll && c.visible) || (kNamed && c.visible && is_named(language, child, c.alias));
}

// Whether a level opened by a scan is marked named: a scan for branches never asks.
template <bool kBranches>
bool level_named(const ChildShape& c, const TSLanguage* language, Subtree child) {
  return !kBranches && c.visible && is_named(language, child, c.alias);
}


}  // namespace

TreeCursor::TreeCursor(TSNode root)
    : tree_(root.tree), language_(root.tree == nullptr ? nullptr : ts_tree_language(root.tree)), levels_(inline_) {
  // A root that is an extra shows no alias, as the runtime's cursor has it.
  const bool extra = root.id != nullptr && ts_subtree_extra(subtree_at(root.id));
  const bool has_children = root.id != nullptr && ts_subtree_visible_child_count(subtree_at(root.id)) > 0;
  inline_[0] = Level{root.id, root.context[0], root.context[1], root.context[2], 0, 0,
                     static_cast<std::uint16_t>(extra ? 0 : root.context[3]), true, has_children,
                     root.id != nullptr && ts_node_is_named(root)};
  size_ = 1;
}

TreeCursor::~TreeCursor() {
  if (levels_ != inline_) std::free(levels_);
}

void TreeCursor::grow() {
  const std::uint32_t capacity = capacity_ * 2;
  void* grown = std::malloc(sizeof(Level) * capacity);
  if (grown == nullptr) throw std::bad_alloc();
  std::memcpy(grown, levels_, sizeof(Level) * size_);
  if (levels_ != inline_) std::free(levels_);
  levels_ = static_cast<Level*>(grown);
  capacity_ = capacity;
}

// Both steps scan a parent's children from one of them on, as the runtime's cursor does; a
// hidden child with visible children is opened as a level of its own and entered.

template <TreeCursor::Scan kScan>
bool TreeCursor::first_child_below() {
  const std::uint32_t start = size_;
  for (;;) {
    const Level& top = levels_[size_ - 1];
    const Subtree parent = subtree_at(top.subtree);
    const std::uint32_t count = ts_subtree_child_count(parent);
    if (count == 0) return false;
    const Subtree* children = ts_subtree_children(parent);
    const TSSymbol* aliases = ts_language_alias_sequence(language_, parent.ptr->production_id);
    for (std::uint32_t i = 0; i < count && i < kLookAhead; ++i) prefetch(children[i]);
    Length position = {top.bytes, {top.row, top.column}};
    std::uint32_t structural = 0;
    bool hidden = false;
    for (std::uint32_t i = 0; i < count; ++i) {
      const Subtree child = children[i];
      if (i > 0) position = length_add(position, ts_subtree_padding(child));
      const ChildShape shape = shape_of(child, aliases, structural);
      if (stops_on<kScan == Scan::All, kScan == Scan::Named>(shape, language_, child)) {
        push(Level{&children[i], position.bytes, position.extent.row, position.extent.column, i, structural,
                   shape.alias, shape.visible, shape.branch, level_named<kScan == Scan::Branches>(shape, language_, child)});
        if (shape.visible) {
          prefetch_first_child(child);
          return true;
        }
        hidden = true;  // a hidden level always has visible nodes below: look there
        break;
      }
      if (!shape.extra) ++structural;
      position = length_add(position, ts_subtree_size(child));
    }
    if (hidden) continue;
    if constexpr (kScan != Scan::All) {
      // A hidden level whose visible nodes are all passed over: the search goes on after
      // it, and ends back on the node it began on when nothing follows.
      if (size_ > start) {
        if (next_stop<kScan>()) return true;
        size_ = start;
        return false;
      }
    }
    return false;
  }
}

template <TreeCursor::Scan kScan>
bool TreeCursor::step_to_sibling() {
  const std::uint32_t initial = size_;
  while (size_ > 1) {
    const Level current = levels_[--size_];
    // A visible level above the one the step began on bounds the search: its own siblings
    // are not the node's.
    if (current.visible && size_ + 1 < initial) break;
    const Subtree parent = subtree_at(levels_[size_ - 1].subtree);
    const std::uint32_t count = parent.ptr->child_count;
    const Subtree* children = ts_subtree_children(parent);
    const TSSymbol* aliases = ts_language_alias_sequence(language_, parent.ptr->production_id);
    const Subtree& left = subtree_at(current.subtree);
    Length position = length_add(Length{current.bytes, {current.row, current.column}}, ts_subtree_size(left));
    std::uint32_t structural = current.structural_index + (ts_subtree_extra(left) ? 0 : 1);
    for (std::uint32_t i = current.child_index + 1; i < count; ++i) {
      const Subtree child = children[i];
      if (i + kLookAhead < count) prefetch(children[i + kLookAhead]);
      position = length_add(position, ts_subtree_padding(child));
      const ChildShape shape = shape_of(child, aliases, structural);
      if (stops_on<kScan == Scan::All, kScan == Scan::Named>(shape, language_, child)) {
        push(Level{&children[i], position.bytes, position.extent.row, position.extent.column, i, structural,
                   shape.alias, shape.visible, shape.branch, level_named<kScan == Scan::Branches>(shape, language_, child)});
        if (shape.visible) {
          prefetch_first_child(child);
        } else {
          first_child_below<Scan::All>();
        }
        return true;
      }
      if (!shape.extra) ++structural;
      position = length_add(position, ts_subtree_size(child));
    }
  }
  size_ = initial;
  return false;
}

// The next sibling a scan stops on; a hidden level entered on the way may show a node the
// scan passes over first, and the search goes on from it.
template <TreeCursor::Scan kScan>
bool TreeCursor::next_stop() {
  for (;;) {
    if (!step_to_sibling<kScan>()) return false;
    const Level& at = levels_[size_ - 1];
    if (at.has_children || (kScan == Scan::Named && at.named)) return true;
  }
}

// `first_child`, inline in the header, calls this one from every file that walks.
template bool TreeCursor::first_child_below<TreeCursor::Scan::All>();

bool TreeCursor::next_sibling() { return step_to_sibling<Scan::All>(); }

bool TreeCursor::first_branch() { return levels_[size_ - 1].has_children && first_child_below<Scan::Branches>(); }

bool TreeCursor::next_branch() { return next_stop<Scan::Branches>(); }

bool TreeCursor::first_named() { return levels_[size_ - 1].has_children && first_child_below<Scan::Named>(); }

bool TreeCursor::next_named() { return next_stop<Scan::Named>(); }

bool visible_depth_exceeds(TSNode root, std::uint64_t max_depth) {
  if (root.id == nullptr) return false;
  const Subtree top = subtree_at(root.id);
  if (max_depth < 1) return true;
  if (1 + std::uint64_t{ts_subtree_visible_descendant_count(top)} <= max_depth) return false;
  const TSLanguage* language = ts_tree_language(root.tree);
  // Each subtree still to be looked into, with the depth of the nearest visible node at or
  // above it (a hidden one adds no depth to what lies below it).
  struct Open {
    Subtree subtree;
    std::uint64_t depth;
  };
  std::vector<Open> open{{top, 1}};
  while (!open.empty()) {
    const Open at = open.back();
    open.pop_back();
    const Subtree parent = at.subtree;
    const std::uint32_t count = ts_subtree_child_count(parent);
    const Subtree* children = ts_subtree_children(parent);
    const TSSymbol* aliases = ts_language_alias_sequence(language, parent.ptr->production_id);
    std::uint32_t structural = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
      const Subtree child = children[i];
      const ChildShape shape = shape_of(child, aliases, structural);
      if (!shape.extra) ++structural;
      const std::uint64_t depth = at.depth + (shape.visible ? 1 : 0);
      if (depth > max_depth) return true;
      if (depth + ts_subtree_visible_descendant_count(child) <= max_depth) continue;
      open.push_back({child, depth});
    }
  }
  return false;
}

TSSymbol TreeCursor::symbol() const {
  // What `ts_node_symbol` answers: the alias, else the node's own symbol, mapped to the
  // public symbol that stands for all symbols of one name (the error symbol maps to itself).
  const Level& at = levels_[size_ - 1];
  const TSSymbol symbol = at.alias != 0 ? at.alias : ts_subtree_symbol(subtree_at(at.subtree));
  return symbol == ts_builtin_sym_error ? symbol : language_->public_symbol_map[symbol];
}

bool TreeCursor::parent() {
  for (std::uint32_t i = size_ - 1; i-- > 0;) {
    if (levels_[i].visible) {
      size_ = i + 1;
      return true;
    }
  }
  return false;
}

}  // namespace qov
