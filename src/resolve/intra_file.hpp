// Intra-file resolution: every call site of one file resolved against the callables of the
// same file. A site ends in call edges (resolver "intra-file"), in one unresolved-call
// record that says why no callable was chosen, or, for a name found in a string, in
// nothing. A function named as a value becomes a reference edge when its name is
// unambiguous in the file.
//
// Reads only its arguments and keeps no state, so the driver runs it for all files in
// parallel. A chosen callable without an id in `ids` is a broken invariant of the merge
// (it aborts the run); an enclosing callable without one counts as no enclosing callable.
#pragma once

#include <cstdint>
#include <vector>

#include "core/audit.hpp"
#include "core/callable_id_map.hpp"
#include "core/graph.hpp"
#include "core/extraction.hpp"

namespace qov {

inline constexpr std::string_view kIntraFileResolver = "intra-file";

struct IntraFileResult {
  std::vector<CallEdge> edges;                    // in call-site order
  std::vector<AuditUnresolvedCall> unresolved;    // in call-site order
};

IntraFileResult resolve_intra_file(const FileExtraction& record, const CallableIdMap& ids, std::uint32_t fanout_cap);

}  // namespace qov
