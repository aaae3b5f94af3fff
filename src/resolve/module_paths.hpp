// Module-path resolution: the analysed file an import text denotes (an include, a shell
// source, a require), whose declared names then become visible in the importing file, and
// whose own includes are followed to a bounded depth.
//
// Lexical only: a path built from source text is joined, normalized and compared in
// memory against the analysed files, never opened, stat'ed or canonicalized. Runs inside
// one file's cross-file job; reads the shared index and writes only that job's tables.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/extraction.hpp"
#include "resolve/cross_file_index.hpp"
#include "resolve/flat_map.hpp"

namespace qov {

// Local name to the qualified names or module paths it may stand for, insertion order. The
// texts are borrowed: from the per-file facts, which outlive every table of a pass, or from
// the store of the table that holds the names (an include expands to thousands of names in
// a C file, none of them copied).
using ImportedNames = FlatTextMap<std::vector<std::string_view>>;
// Files already expanded for one importing file, with the largest remaining depth.
using VisitedFiles = std::unordered_map<FileId, std::uint8_t>;

inline constexpr std::uint8_t kCIncludeDepth = 8;
inline constexpr std::uint8_t kFileImportDepth = 4;

// Finds the file `text` (trimmed by the caller) names from `importer`: the importer's
// directory joined with it (a rooted text replaces the directory), normalized lexically when
// it holds "." or ".." components; failing that, the first analysed file of the same file
// name whose path ends with the text (its leading "." and ".." components removed). Adds the
// target's callables and follows its "include" and non-standard "system-include" facts
// with `depth` - 1. Stops at depth 0, and at a file already expanded with as much depth.
void resolve_module_path(std::string_view text, const FileExtraction& importer, const CrossFileIndex& index,
                         ImportedNames& imported_names, VisitedFiles& visited, std::uint8_t depth);

// Enters the file's C-family declaration links (the declarations folded into definitions
// elsewhere) as imported names: simple name to qualified name, each qualified name once.
void linked_declarations(const FileExtraction& file, ImportedNames& imported_names);

// True for an include target that names a standard, system or compiler header (compared
// after trimming and removing the angle brackets around it), and for one whose last path
// piece has no ".": such includes are not followed.
bool is_c_standard_header(std::string_view target);

}  // namespace qov
