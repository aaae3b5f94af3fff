// The per-file import tables that the resolve step and the classification of unresolved
// calls read: local name to module path, for plain imports and for from-imports.
#pragma once

#include <string>
#include <unordered_map>

#include "core/extraction.hpp"

namespace qov {

struct ImportTables {
  std::unordered_map<std::string, std::string> imports;       // kind "import"
  std::unordered_map<std::string, std::string> from_imports;  // kind "from-import"
};

// Built from the record's import facts in order; a later fact for a local name replaces
// the earlier one. Pure.
ImportTables import_facts_per_file(const FileExtraction& record);

}  // namespace qov
