// Statements that follow a return, throw, break, continue or other jump in the same block
// and so can never run, found over a whole parse tree with per-language node kinds.
#pragma once

#include <span>
#include <string_view>
#include <vector>

#include <tree_sitter/api.h>

#include "core/extraction.hpp"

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

}  // namespace qov
