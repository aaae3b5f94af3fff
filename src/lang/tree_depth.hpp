// How deep a parse tree reaches, answered from the runtime's own counts (tree_cursor.cpp,
// the one file that reads its node layout).
#pragma once

#include <cstdint>

#include <tree_sitter/api.h>

namespace qov {

// Whether a node lies deeper than `max_depth` in the subtree at `root`, which is at depth 1.
// A subtree is passed over whole where its depth plus its count of visible descendants,
// which the runtime keeps in every node, stays within the bound; the nodes the grammar hides
// are looked at too, so a long run of small declarations, held by the hidden nodes of a
// repetition, is passed over a few at a time rather than stepped through one by one.
// Iterative, whatever the depth.
bool visible_depth_exceeds(TSNode root, std::uint64_t max_depth);

}  // namespace qov
