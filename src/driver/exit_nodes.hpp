// The <external> and <stdlib> exit nodes: one synthesized callable per called name, receiver
// hint, kind and calling language, under a pseudo-file per kind, and one edge per recorded
// call from its caller. Makes library calls visible without resolving them.
#pragma once

#include <span>

#include "core/audit.hpp"
#include "core/graph.hpp"
#include "driver/stable_ids.hpp"

namespace qov {

// Serves each record's `external_calls` (when `include_external`) and then its
// `stdlib_calls` (when `include_stdlib`), records without a caller passed over. Adds the
// pseudo-files, callables and edges to `graph`, drawing their ids from `ids`; reads the
// audit records only. Single-threaded; never fails.
void synthesize_exit_nodes(Graph& graph, std::span<const AuditFileRecord> file_audits, bool include_external,
                           bool include_stdlib, StableIdAllocator& ids);

}  // namespace qov
