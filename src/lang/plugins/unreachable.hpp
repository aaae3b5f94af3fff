// Statements that follow a return, throw, break, continue or other jump in the same block
// and so can never run, found over a whole parse tree with per-language node kinds.
#pragma once

#include <span>
#include <string_view>
#include <vector>

#include <tree_sitter/api.h>

#include "core/extraction.hpp"
#include "lang/tree_walk.hpp"

namespace qov {

// Four lists of node kinds, compared as exact strings. The referenced arrays are static.
struct UnreachableConfig {
  std::span<const std::string_view> block_kinds;        // blocks that are examined
  std::span<const std::string_view> jump_kinds;         // statements (or expressions) that leave a block
  std::span<const std::string_view> skip_kinds;         // passed over when listing statements
  std::span<const std::string_view> declaration_kinds;  // not counted as unreachable after a jump
};

// The configurations of the plugins that run the pass. JavaScript and TypeScript share one,
// and so do C and C++.
extern const UnreachableConfig kJavaScriptUnreachableConfig;
extern const UnreachableConfig kCFamilyUnreachableConfig;
extern const UnreachableConfig kGoUnreachableConfig;
extern const UnreachableConfig kJavaUnreachableConfig;
extern const UnreachableConfig kRustUnreachableConfig;
extern const UnreachableConfig kPythonUnreachableConfig;

// The unreachable spans of a tree: for every examined block (one without syntax errors and
// untouched by the preprocessor), the statements after its first jump, declarations left
// out of the count. Sorted by start byte, then end byte (stable); nested spans stay
// separate. Nothing inside a switch body, match block, case statement or when expression
// is examined. Reads the tree only; iterative, so depth costs no call stack; never fails;
// safe on any thread for a tree it owns or shares read-only.
std::vector<UnreachableSpan> unreachable_after_jump(const TSTree* tree, const UnreachableConfig& config);

class UnreachableKinds;

// The same search made by a walk of the caller's own, so that a plugin's extraction walk
// finds the spans on its way instead of a second walk: `enter` and `leave` for every node
// of the tree but its leaves (a walk with `kEntersLeaves = false`), root first, then
// `take_spans`, which answers what `unreachable_after_jump` does. The caller may pass over
// the subtree of a node it has entered where that subtree holds no block and no subtree the
// search never enters (a macro definition, an include). One walk per instance; `tree` (not
// null) is only read, and must outlive the instance.
//
// One walk over the whole tree: a block is judged when it is left, its subtree seen, by
// which time the walk knows whether a node whose kind begins with "preproc" lies in it.
// Such a node marks every open block, innermost first, stopping at the first one already
// marked (its own enclosing blocks were marked with it), so the marking is linear in the
// size of the tree however deep blocks nest. Nothing inside a subtree the search never
// enters is judged, but its preprocessor nodes mark the blocks around it all the same. A
// preprocessor leaf (an argument, a directive's name) lies within a preprocessor node, or
// within an error node, whose blocks are never judged.
class UnreachableWalk {
 public:
  UnreachableWalk(const TSTree* tree, const UnreachableConfig& config);
  void enter(TSNode node, TSSymbol symbol);
  void leave(TSNode node);
  std::vector<UnreachableSpan> take_spans();

 private:
  struct Block {
    bool preprocessed = false;
    bool judged = false;  // outside every subtree the search never enters
  };
  const UnreachableConfig& config_;
  const UnreachableKinds* kinds_;
  const void* root_;
  ScopeStack<Block> blocks_;
  ScopeStack<bool> never_entered_;  // the open subtrees the search never enters
  std::vector<UnreachableSpan> spans_;
};

}  // namespace qov
