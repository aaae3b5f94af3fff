// Reconciliation: once the last resolution pass has run, the unresolved, standard-library
// and external records whose call site gained an edge to a callable of the called name are
// dropped, the counters are lowered by what was dropped, and the graph's own unresolved
// list keeps one record per call site and name.
#pragma once

#include <cstdint>
#include <limits>
#include <span>
#include <string_view>
#include <vector>

#include "core/audit.hpp"
#include "core/graph.hpp"
#include "core/metrics.hpp"

namespace qov {

// The text after the last ':' or '.' of a call name; the whole name when it has neither,
// the empty text when it ends with one.
std::string_view call_name_last_segment(std::string_view name);

// True when `names` holds the last segment of `name`, else when it holds the whole name.
bool target_names_contain(std::string_view name, std::span<const std::string_view> names);

// The graph's unresolved calls that also belong in a per-file audit record's unresolved
// list but have not been copied there yet: for each position of the graph's list, the
// position of its audit record, or kNoAudit (positions past the end have none). Holding
// the copies back until reconciliation means only the calls that stay are copied.
struct DeferredAuditCalls {
  static constexpr std::uint32_t kNoAudit = std::numeric_limits<std::uint32_t>::max();
  std::vector<std::uint32_t> audit_of;
};

// Edits the graph's unresolved list, the three call lists of every per-file audit record
// and the unresolved/stdlib/external counters in place; reads the edges, callables and
// files. The look-ups and the collapse run on the pool; never fails. Remaining records keep their relative order.
// With `deferred`, each call it names is first appended, in list order, to its audit
// record's unresolved list (after what that holds): the result is the same as if the copies
// had been made before.
void reconcile_unresolved(Graph& graph, std::vector<AuditFileRecord>& file_audits, RunMetrics& metrics,
                          const DeferredAuditCalls* deferred = nullptr);

}  // namespace qov
