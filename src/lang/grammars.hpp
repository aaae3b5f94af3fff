// The tree-sitter grammars linked into the module, by grammar id ("python", "c_sharp",
// "clojure_orchard", ...). The language objects are static data of the grammars: never
// freed, safe to share between threads.
#pragma once

#include <span>
#include <string_view>

#include <tree_sitter/api.h>

namespace qov {

struct LinkedGrammar {
  std::string_view id;
  const TSLanguage* (*language)();
};

std::span<const LinkedGrammar> linked_grammars();

// The language of a grammar id, or null when no such grammar is linked.
const TSLanguage* grammar_language(std::string_view id);

}  // namespace qov
