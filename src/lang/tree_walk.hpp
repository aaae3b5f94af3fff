// The one walk over a parse tree that every plugin and every tree pass uses: it owns the
// tree cursor, calls the visitor's `enter` on the way down and its `leave` on the way up,
// and keeps the open scopes of a walk as frames on one stack.
//
// The walk is iterative (a tree of any depth costs no call stack) and frees its cursor on
// every way out, an exception thrown by the visitor included. It reads the tree only:
// several walks may run over one tree at once on different threads.
#pragma once

#include <cstdint>
#include <span>
#include <type_traits>
#include <utility>
#include <vector>

#include <tree_sitter/api.h>

namespace qov {

// What `enter` asks of the walk for the node it was given.
enum class Descend : std::uint8_t {
  Children,  // visit the node's children, then leave it
  Skip,      // leave it at once: its children are not visited
  Stop,      // end the walk now: nothing more is entered or left
  NamedLeaves,  // visit the node's children with children and its named leaves (see `walk_tree`)
};

// A cursor over the visible nodes of one subtree, in the runtime's own order and with its
// own answers (tree_cursor.cpp reads the runtime's node layout; a test holds it to the
// runtime's public cursor on every plugin's fixtures). Each open level remembers where it
// stands among its siblings, so a step costs a few loads: the runtime's cursor rebuilds its
// place among the siblings on every step. The first levels live in the object itself: a
// cursor over a node's children allocates nothing.
//
// The cursor reads the tree only; it never moves outside the subtree it was made for.
class TreeCursor {
 public:
  explicit TreeCursor(TSNode root);
  ~TreeCursor();
  TreeCursor(const TreeCursor&) = delete;
  TreeCursor& operator=(const TreeCursor&) = delete;

  TSNode node() const {
    const Level& at = levels_[size_ - 1];
    return TSNode{{at.bytes, at.row, at.column, at.alias}, at.subtree, tree_};
  }
  // The node's public symbol, as `ts_node_symbol(node())` answers it, from what the cursor
  // holds of the node.
  TSSymbol symbol() const;
  // Each answers false and leaves the cursor where it was when there is no such node; at
  // the cursor's root `next_sibling` and `parent` answer false.
  bool first_child() { return levels_[size_ - 1].has_children && first_child_below<Scan::All>(); }
  bool next_sibling();
  bool parent();
  // Whether the node has no children to step to: `ts_node_child_count(node()) == 0`.
  bool at_leaf() const { return !levels_[size_ - 1].has_children; }
  // The next sibling that is not a leaf, as `next_sibling` repeated past the leaves would
  // reach it; false, with the cursor on the node it was on or on a later leaf among its
  // siblings, when there is none.
  bool next_branch();
  // The first child that is not a leaf, as `first_child` and then `next_branch` would reach
  // it; false, with the cursor where it was, when there is none.
  bool first_branch();
  // As `next_branch` and `first_branch`, stopping on named leaves too (`ts_node_is_named`):
  // only the leaves the grammar does not name (punctuation, keywords) are passed over.
  bool next_named();
  bool first_named();

 private:
  // One open level: a node, visible or one the grammar hides, and its place in its parent.
  struct Level {
    const void* subtree;
    std::uint32_t bytes, row, column;  // where the node starts
    std::uint32_t child_index;         // among the parent's children
    std::uint32_t structural_index;    // among the parent's children that are not extras
    std::uint16_t alias;
    bool visible : 1;
    bool has_children : 1;  // visible nodes below; false for a leaf (most nodes): `first_child` costs no call
    bool named : 1;         // visible and named (an alias decides); unset by scans for branches alone
  };
  // Which children a scan stops on: every visible one, those with children, or those with
  // children and the named leaves.
  enum class Scan : std::uint8_t { All, Branches, Named };
  static constexpr std::uint32_t kInlineLevels = 32;

  void push(const Level& level) {
    if (size_ == capacity_) grow();
    levels_[size_++] = level;
  }
  void grow();
  template <Scan kScan>
  bool first_child_below();
  template <Scan kScan>
  bool step_to_sibling();
  template <Scan kScan>
  bool next_stop();

  const TSTree* tree_;
  const TSLanguage* language_;
  Level* levels_;
  std::uint32_t size_ = 0;
  std::uint32_t capacity_ = kInlineLevels;
  Level inline_[kInlineLevels];
};

// Walks the subtree at `root` (the root first, then pre-order). For every node the visitor
// gets `Descend enter(TSNode)` (or `Descend enter(TSNode, TSSymbol)`, with the node's
// public symbol at hand, when it has that member), then, unless that answered Stop, the node's children (when
// it answered Children) and `void leave(TSNode)` once they are done. A visitor without a
// `leave` member gets none. A null root is not walked.
//
// A visitor that reads no leaves says so with a member `static constexpr bool kEntersLeaves
// = false`: then a node below the root without children (`ts_node_child_count` 0: a token,
// most of a tree's nodes) is passed over, neither entered nor left, which spares the walk
// most of its steps. Such a visitor may still read the named leaves of a few nodes (the
// names among a call's arguments): it declares `static constexpr bool kAsksForLeaves = true`
// and answers NamedLeaves for those, whose named leaves are then entered beside their
// children with children (the leaves the grammar does not name never are). To any other
// visitor NamedLeaves means Children.
template <class Visitor>
void walk_tree(TSNode root, Visitor&& visitor) {
  if (ts_node_is_null(root)) return;
  constexpr bool kSkipLeaves = [] {
    if constexpr (requires { std::remove_cvref_t<Visitor>::kEntersLeaves; }) {
      return !std::remove_cvref_t<Visitor>::kEntersLeaves;
    } else {
      return false;
    }
  }();
  constexpr bool kMixed = kSkipLeaves && [] {
    if constexpr (requires { std::remove_cvref_t<Visitor>::kAsksForLeaves; }) {
      return std::remove_cvref_t<Visitor>::kAsksForLeaves;
    } else {
      return false;
    }
  }();
  TreeCursor cursor(root);
  // With leaves asked for node by node: for every open node from the root down, whether its
  // children are walked with their named leaves (the bottom entry stands for the root's own
  // siblings, which the walk never steps to).
  std::vector<std::uint8_t> with_leaves;
  if constexpr (kMixed) with_leaves.push_back(0);
  // Every node below the root is handed over as the cursor makes it, straight into the call:
  // a node kept in a variable across the steps was stored piece by piece and read back
  // whole for each call, which waits on the pieces.
  const auto enter = [&](const TSNode& node) {
    if constexpr (requires { visitor.enter(node, cursor.symbol()); }) {
      return visitor.enter(node, cursor.symbol());
    } else {
      return visitor.enter(node);
    }
  };
  Descend descend = enter(root);
  for (;;) {
    if (descend == Descend::Stop) return;
    if (descend != Descend::Skip) {
      bool down;
      if constexpr (kMixed) {
        const bool leaves = descend == Descend::NamedLeaves;
        down = leaves ? cursor.first_named() : cursor.first_branch();
        if (down) with_leaves.push_back(leaves);
      } else {
        down = kSkipLeaves ? cursor.first_branch() : cursor.first_child();
      }
      if (down) {
        descend = enter(cursor.node());
        continue;
      }
    }
    // The cursor's node is done: leave it, then every ancestor that has no next sibling to
    // visit.
    for (;;) {
      if constexpr (requires { visitor.leave(cursor.node()); }) visitor.leave(cursor.node());
      bool next;
      if constexpr (kMixed) {
        next = with_leaves.back() != 0 ? cursor.next_named() : cursor.next_branch();
      } else {
        next = kSkipLeaves ? cursor.next_branch() : cursor.next_sibling();
      }
      if (next) break;
      if (!cursor.parent()) return;  // the root was left
      if constexpr (kMixed) with_leaves.pop_back();
    }
    descend = enter(cursor.node());
  }
}

// Every node of the subtree at `root`, the root first, in pre-order. `fn` returns true to
// stop the walk.
template <class Fn>
void for_each_descendant(TSNode root, Fn&& fn) {
  struct Visitor {
    Fn& fn;
    Descend enter(TSNode node) { return fn(node) ? Descend::Stop : Descend::Children; }
  };
  walk_tree(root, Visitor{fn});
}

// The open scopes of a walk, innermost last: one frame per scope, each remembering the node
// that opened it, so that `leave` closes exactly the frames its own node opened. A frame
// opened without a node (the file's own scope) is closed by no node.
template <class Frame>
class ScopeStack {
 public:
  // Opens a frame for `node`; the reference stays valid until the next `open`.
  Frame& open(TSNode node, Frame frame) {
    entries_.push_back({node.id, std::move(frame)});
    return entries_.back().frame;
  }
  Frame& open_unbound(Frame frame) {
    entries_.push_back({nullptr, std::move(frame)});
    return entries_.back().frame;
  }

  // Whether the innermost frame was opened by `node`.
  bool opened_by(TSNode node) const { return !entries_.empty() && entries_.back().opener == node.id; }

  // Removes the innermost frame and hands it back.
  Frame close() {
    Frame frame = std::move(entries_.back().frame);
    entries_.pop_back();
    return frame;
  }

  bool empty() const { return entries_.empty(); }
  std::size_t size() const { return entries_.size(); }
  Frame& innermost() { return entries_.back().frame; }
  const Frame& innermost() const { return entries_.back().frame; }
  // Outermost first.
  const Frame& at(std::size_t i) const { return entries_[i].frame; }
  Frame& at(std::size_t i) { return entries_[i].frame; }

  // The innermost frame for which `pred` holds, or null.
  template <class Pred>
  Frame* innermost_where(Pred&& pred) {
    for (auto it = entries_.rbegin(); it != entries_.rend(); ++it) {
      if (pred(it->frame)) return &it->frame;
    }
    return nullptr;
  }
  template <class Pred>
  const Frame* innermost_where(Pred&& pred) const {
    for (auto it = entries_.rbegin(); it != entries_.rend(); ++it) {
      if (pred(it->frame)) return &it->frame;
    }
    return nullptr;
  }

 private:
  struct Entry {
    const void* opener;
    Frame frame;
  };
  std::vector<Entry> entries_;
};

}  // namespace qov
