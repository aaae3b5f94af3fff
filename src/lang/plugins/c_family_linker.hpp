// Folds C, C++ and Objective-C declarations (prototypes, in-class method declarations,
// @interface methods) into the definitions they stand for, within a file and across the
// files of a run, before the per-file records are merged into the graph.
#pragma once

#include <span>

#include "core/extraction.hpp"

namespace qov {

// Matches every declaration (`is_definition` 0) to the definitions (`is_definition` 1) with
// the same qualified name, template arguments removed, and the same `cpp_signature`, over
// the records whose language is "c", "cpp" or "objc" (others are left alone). A linked
// declaration leaves its record; its definitions gain its "virtual" attribute and its base
// types (`implemented_traits`); when one of them lies in another file, the declaring record
// gains the pair (name, qualified name) in `declaration_links`, once. A free function's
// prototype that two or more other files define, and none of its own, stays unlinked; a
// name with "(anonymous)" in it links only within its file; a macro never links.
void link_c_family_declarations(std::span<FileExtraction* const> records);

}  // namespace qov
