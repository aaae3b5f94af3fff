// Merge of the per-file outcomes into the graph in walk order: stable ids (drawn on one
// thread, in order), graph records, per-file audit records, audit events and counters.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/callable_id_map.hpp"
#include "core/graph.hpp"
#include "driver/file_job.hpp"
#include "driver/input_roots.hpp"
#include "driver/result.hpp"
#include "driver/stable_ids.hpp"

namespace qov {

// What the merge builds and the later steps keep using. Its per-file facts are freed on the
// pool of the thread that destroys it, not one by one on that thread.
struct MergeState {
  MergeState() = default;
  MergeState(const MergeState&) = delete;
  MergeState& operator=(const MergeState&) = delete;
  ~MergeState();

  Graph graph = graph_new();
  StableIdAllocator ids;
  CallableIdMap callable_index;
  std::vector<FileExtraction> extractions;
  std::vector<AuditFileRecord> file_audits;
};

// Merges `outcomes` (consumed) in order into `state`, appending audit events and counting
// into `metrics`. Ids are drawn on the calling thread; the rest runs on its pool.
void merge_outcomes(std::vector<FileOutcome>& outcomes, std::span<const InputRoot> roots, MergeState& state,
                    std::vector<AuditEvent>& events, RunMetrics& metrics);

// The pseudo-file record of a synthesized file ("<external>", "<stdlib>", ...).
FileRecord make_synthetic_file(FileId id, std::string path, std::string language);

// The trait named by a <Type as Trait>::m qualified name, reduced to its last "::" segment.
std::optional<std::string> trait_impl_target_of(std::string_view qualified_name);

// The audit kind text of a plugin-level kind: its variant name in lower case.
std::string audit_kind_text(ExtractedCallableKind kind);

}  // namespace qov
