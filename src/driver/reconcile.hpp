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
#include "core/packed_calls.hpp"

namespace qov {

// The text after the last ':' or '.' of a call name; the whole name when it has neither,
// the empty text when it ends with one.
std::string_view call_name_last_segment(std::string_view name);

// True when `names` holds the last segment of `name`, else when it holds the whole name.
bool target_names_contain(std::string_view name, std::span<const std::string_view> names);

// The unresolved calls of the resolution passes, held back from the graph's list until
// reconciliation, which adds to the list, and copies into the per-file audit records, only
// the calls that stay. Batches in the order they join the list (after what it holds); each
// call of a batch also belongs in the unresolved list of the audit record at position
// `audit`, or at `audits[k]` when `audits` is not empty (kNoAudit: in none).
struct PendingUnresolvedCalls {
  static constexpr std::uint32_t kNoAudit = std::numeric_limits<std::uint32_t>::max();
  struct Batch {
    std::vector<AuditUnresolvedCall> calls;
    PackedCalls packed;  // held packed: they follow `calls` once unpacked
    std::uint32_t audit = kNoAudit;
    std::vector<std::uint32_t> audits;
  };
  std::vector<Batch> batches;
};

// Edits the graph's unresolved list, the three call lists of every per-file audit record
// and the unresolved/stdlib/external counters in place; reads the edges, callables and
// files. The look-ups and the collapse run on the pool; never fails. Remaining records keep their relative order.
// With `pending` (consumed), its calls first join the graph's list and their audit records'
// unresolved lists (after what those hold), in order: the result is the same as if they
// had joined before.
void reconcile_unresolved(Graph& graph, std::vector<AuditFileRecord>& file_audits, RunMetrics& metrics,
                          PendingUnresolvedCalls* pending = nullptr);

}  // namespace qov
