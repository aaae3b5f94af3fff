// The resolution passes in their fixed order, and the fold of their results into the
// graph, the unresolved list, the per-file audit records and the counters.
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "core/audit.hpp"
#include "core/facts.hpp"
#include "core/packed_calls.hpp"
#include "driver/merge.hpp"
#include "driver/options.hpp"
#include "driver/reconcile.hpp"
#include "resolve/intra_file.hpp"
#include "resolve/pass.hpp"

namespace qov {

// What the per-file resolve step returns for one file: the intra-file edges and the calls
// left over, sorted into unresolved, standard-library and external ones.
struct FileResolveResult {
  std::string language;
  std::vector<CallEdge> edges;
  FileId file;
  std::vector<AuditUnresolvedCall> unresolved;
  PackedCalls held;  // the unresolved calls packed, when they wait for reconciliation
  std::vector<AuditUnresolvedCall> stdlib;
  std::vector<AuditUnresolvedCall> external;
};

struct ResolveTimes {
  double link_ms = 0.0;  // type-hint tables, propagation and intra-file resolution
};

// One file's intra-file resolution and the classification of what stays unresolved.
// Reads only its arguments; runs in parallel per file.
FileResolveResult resolve_file_step(const FileExtraction& record, const CallableIdMap& index,
                                    std::uint32_t fanout_cap, const StringSet& defined_names);

// Sorts the calls of `record` that resolution left unresolved into the result's unresolved,
// stdlib and external lists, through the file's language and import tables. Pure apart
// from `out`; runs in parallel per file.
void classify_unresolved_calls(const FileExtraction& record, std::vector<AuditUnresolvedCall> calls,
                               const StringSet& defined_names, FileResolveResult& out);

// Runs the sequence on the run's pool; the parallel stages collect in extraction order.
// With `pending`, the folds below hold the unresolved calls there, for reconcile_unresolved
// to add to the graph's list and the audit records. Once `stop` is true the sequence ends
// early (the cross-file pass leaves the files it has not begun): the graph is then
// incomplete, and the caller ends the run.
ResolveTimes run_resolution_sequence(MergeState& state, const AnalysisOptions& options, RunMetrics& metrics,
                                     PendingUnresolvedCalls* pending = nullptr,
                                     const std::atomic<bool>* stop = nullptr);

// Packs the result's unresolved calls into `held`: calls that wait for reconciliation are
// kept packed, and the fold hands them on so.
void pack_held_calls(FileResolveResult& result);

// Folds per-file results in order (exposed for tests). With `pending`, each file's
// unresolved calls are held there as one batch, with its audit record (whose unresolved
// list is emptied), instead of joining the graph's list and the audit record.
void fold_file_results(std::vector<FileResolveResult>& results, MergeState& state, RunMetrics& metrics,
                       PendingUnresolvedCalls* pending = nullptr);

// Folds the cross-file pass's return (consumed): its edges into the graph and the counts;
// each unresolved call into the first audit record of its file, the unresolved count of
// its file's language (when that language has counts) and the run's total, then the graph's
// unresolved list. These calls are not sorted into standard-library and external ones.
// With `pending`, the calls are held there as one batch instead, each with its audit record.
void fold_cross_file_results(PassEdges& cross, MergeState& state, RunMetrics& metrics,
                             PendingUnresolvedCalls* pending = nullptr);

// Folds the foreign-function-interface linker's return (consumed): its edges into the graph
// and the counts; its unresolved calls into the run's total and the graph's unresolved list
// only (neither the file audits nor the per-language counts). With `pending`, they are held
// there as one batch instead of joining the list.
void fold_ffi_results(PassEdges& ffi, MergeState& state, RunMetrics& metrics, PendingUnresolvedCalls* pending = nullptr);

}  // namespace qov
