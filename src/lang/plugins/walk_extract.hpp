// The extract operation of a plugin whose facts one walk over the tree gathers: the empty
// record of the file when it has no tree (the registry's contract: no tree, no facts),
// otherwise the record the plugin's visitor fills on an iterative walk from the root.
#pragma once

#include <string>
#include <string_view>

#include <tree_sitter/api.h>

#include "core/error.hpp"
#include "core/extraction.hpp"
#include "lang/tree_walk.hpp"

namespace qov {

// `make_visitor(out)` builds the visitor that fills `out`; `language_id` names the record's
// language and, in the invariant failure of a tree without a root, the plugin.
template <class MakeVisitor>
FileExtraction extract_by_walk(std::string_view language_id, FileId file, std::string_view path, const TSTree* tree,
                               MakeVisitor&& make_visitor) {
  FileExtraction out = new_file_extraction(std::string(path), std::string(language_id), file);
  if (tree == nullptr) return out;
  const TSNode root = ts_tree_root_node(tree);
  if (ts_node_is_null(root)) invariant_failed(std::string(language_id) + "_extract: parse tree without a root node");
  walk_tree(root, make_visitor(out));
  return out;
}

}  // namespace qov
