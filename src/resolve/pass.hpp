// What every resolution pass reads and returns. A pass is a function of its inputs: it
// reads the graph as it stands (`const Graph&`) and the frozen per-file facts, and returns
// what it found; only the driver appends a pass's edges and unresolved calls to the graph,
// counting them as it goes (driver/resolve_sequence.cpp). A pass never calls another pass
// and never writes the graph, the id allocator or the audit records.
//
// Passes that create nodes (the exit and entry nodes) are the driver's steps and take the
// graph and the id allocator by name (driver/later_steps.hpp).
#pragma once

#include <span>
#include <vector>

#include "core/audit.hpp"
#include "core/extraction.hpp"
#include "core/graph.hpp"

namespace qov {

// The per-file facts in merge order, each record carrying its file's id. Frozen once the
// type hints are propagated: every later pass only reads them.
using FileFacts = std::span<const FileExtraction>;

// What an edge-finding pass returns: its edges (each tagged with the pass's `resolver`)
// and the calls it left unresolved, both in the order the pass met them.
struct PassEdges {
  std::vector<CallEdge> edges;
  std::vector<AuditUnresolvedCall> unresolved;
};

}  // namespace qov
