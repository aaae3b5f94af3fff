// The per-file import tables that the resolve step and the classification of unresolved
// calls read: local name to module path, for plain imports and for from-imports.
#pragma once

#include "core/extraction.hpp"
#include "core/external.hpp"

namespace qov {

// Built from the record's import facts in order; a later fact for a local name replaces
// the earlier one. Pure.
FileImportMaps import_facts_per_file(const FileExtraction& record);

}  // namespace qov
