// Reflective calls whose arguments name their target in a literal: getattr(obj, "name"),
// reflect's MethodByName("Run"), require("pkg"). Each literal becomes a dynamic use of the
// file, so that a dead-code run does not call its target unreferenced. Python gets two more
// kinds from the same walk: the literal start of a name getattr looks up when the name is
// built (`"visit_" + name`, directly or through a variable), and each attribute name read or
// written without being called, once a file (what a property of the name runs on).
#pragma once

#include <span>
#include <string_view>
#include <vector>

#include <tree_sitter/api.h>

#include "core/extraction.hpp"

namespace qov {

struct ReflectiveFunctions {
  std::string_view language;
  std::span<const std::string_view> names;
};

// Eight rows: python, ruby, java, csharp, javascript, typescript, php, go.
std::span<const ReflectiveFunctions> reflective_function_table();

// The dynamic uses of one file, sorted by byte then name and free of duplicates. A language
// without a row gives an empty list without walking the tree. Pure, iterative (depth costs
// no call stack), never fails; any thread may call it.
std::vector<DynamicUse> find_dynamic_uses(const TSTree* tree, std::string_view source, std::string_view language);

}  // namespace qov
