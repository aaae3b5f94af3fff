// The readers of a saved graph document: one per record, enumeration and tagged value.
//
// Each reader takes the JSON reader standing before one value, consumes exactly that value
// and stores what it read in `out`; on a refusal it records the error in the reader (with
// the reader's position) and returns false, and `out` is then to be dropped. The record
// rules they share are in replay_record.hpp. No reader compares a value with the rest of the
// document: ids that name nothing, spans that run backwards and texts outside any known list
// are read as written.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/audit.hpp"
#include "core/enums.hpp"
#include "core/graph.hpp"
#include "core/json_reader.hpp"
#include "core/metrics.hpp"

namespace qov {

// --- enumerations and tagged values ---------------------------------------------------------
bool read_confidence(JsonReader& r, Confidence& out);
bool read_optional_confidence(JsonReader& r, std::optional<Confidence>& out);
bool read_callable_kind(JsonReader& r, CallableKind& out);
bool read_visibility(JsonReader& r, Visibility& out);
bool read_receiver_provenance(JsonReader& r, ReceiverProvenance& out);
bool read_optional_entry_kind(JsonReader& r, std::optional<EntryKind>& out);
bool read_optional_test_role(JsonReader& r, std::optional<TestRole>& out);
bool read_optional_test_file_rule(JsonReader& r, std::optional<TestFileRule>& out);
bool read_skip_reason(JsonReader& r, std::optional<SkipReason>& out);
bool read_via(JsonReader& r, Via& out);
bool read_unresolved_reason(JsonReader& r, UnresolvedReason& out);
bool read_optional_text(JsonReader& r, std::optional<std::string>& out);
bool read_optional_sparse_text(JsonReader& r, OptionalText& out);
bool read_path_text(JsonReader& r, std::string& out);

// --- graph records ----------------------------------------------------------------------------
bool read_callable_id(JsonReader& r, CallableId& out);
bool read_file_id(JsonReader& r, FileId& out);
bool read_optional_callable_id(JsonReader& r, std::optional<CallableId>& out);
// "invalid id string: {text}" at the reader's position.
bool invalid_id_error(JsonReader& r, std::string_view text);
bool read_string_list(JsonReader& r, std::vector<std::string>& out);
bool read_cycle_list(JsonReader& r, std::vector<std::vector<CallableId>>& out);
bool read_rollup_meta(JsonReader& r, RollupBox& out);
bool read_callable_node(JsonReader& r, CallableNode& out);
bool read_file_record(JsonReader& r, FileRecord& out);
bool read_call_edge(JsonReader& r, CallEdge& out);
// The indexes keep the order in which their keys first appear; a repeated key keeps its
// place and takes the later record.
bool read_callables(JsonReader& r, OrderedMap<CallableId, CallableNode>& out);
bool read_files(JsonReader& r, OrderedMap<FileId, FileRecord>& out);
bool read_edges(JsonReader& r, std::vector<CallEdge>& out);

// --- audit records --------------------------------------------------------------------------
bool read_candidate_counts(JsonReader& r, CandidateCounts& out);
bool read_audit_unresolved_call(JsonReader& r, AuditUnresolvedCall& out);
bool read_audit_callable_ref(JsonReader& r, AuditCallableRef& out);
bool read_audit_ffi_record(JsonReader& r, AuditFfiRecord& out);
bool read_audit_file_record(JsonReader& r, AuditFileRecord& out);

// --- run metrics ------------------------------------------------------------------------------
bool read_phase_timings(JsonReader& r, PhaseTimings& out);
bool read_language_metrics_map(JsonReader& r, OrderedMap<std::string, LanguageMetrics>& out);
bool read_confidence_histogram(JsonReader& r, ConfidenceHistogram& out);
bool read_run_metrics(JsonReader& r, RunMetrics& out);

// --- the document -----------------------------------------------------------------------------
// The whole document as the record `Graph` (its six keys, all required), followed by nothing
// but white space.
bool read_graph_document(JsonReader& r, Graph& out);

}  // namespace qov
