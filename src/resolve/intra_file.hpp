// Resolution within one file: the per-file resolve step that the driver runs over every
// file in parallel (resolve::intra-file-parallel), and what it returns.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/audit.hpp"
#include "core/callable_index.hpp"
#include "core/extraction.hpp"
#include "core/facts.hpp"
#include "core/graph.hpp"

namespace qov {

struct FileResolveResult {
  std::string language;
  std::vector<CallEdge> edges;
  FileId file;
  std::vector<AuditUnresolvedCall> unresolved;
  std::vector<AuditUnresolvedCall> stdlib;
  std::vector<AuditUnresolvedCall> external;
};

// One file's intra-file resolution and the classification of what stays unresolved.
// Reads only its arguments; any number of files may be resolved at once on different
// threads. The caller owns the result.
FileResolveResult resolve_file_step(const FileExtraction& record, const CallableIndex& index,
                                    std::uint32_t fanout_cap, const StringSet& defined_names);

}  // namespace qov
