#include "driver/accounting.hpp"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

#include "core/parallel.hpp"
#include "driver/unresolved_summary.hpp"

namespace qov {
namespace {

std::optional<FileId> file_of(const Graph& graph, CallableId id) {
  const CallableNode* node = graph.callables.find(id);
  if (node == nullptr) return std::nullopt;
  return node->file;
}

}  // namespace

std::uint64_t count_cross_file_edges(const Graph& graph) {
  // The look-ups run on the pool in chunks, each counting its own; edges come in runs of one
  // caller, often of one callee too, so each chunk keeps its last look-ups.
  constexpr std::size_t kChunk = 2048;
  const std::size_t edges = graph.edges.size();
  std::vector<std::uint64_t> crosses((edges + kChunk - 1) / kChunk, 0);
  parallel_for_indexed(crosses.size(), [&](std::size_t c) {
    std::optional<CallableId> last_src;
    std::optional<CallableId> last_dst;
    std::optional<FileId> src_file;
    std::optional<FileId> dst_file;
    for (std::size_t i = c * kChunk; i < std::min(edges, (c + 1) * kChunk); ++i) {
      const CallEdge& e = graph.edges[i];
      if (last_src != e.src) {
        last_src = e.src;
        src_file = file_of(graph, e.src);
      }
      if (last_dst != e.dst) {
        last_dst = e.dst;
        dst_file = file_of(graph, e.dst);
      }
      crosses[c] += src_file != dst_file ? 1 : 0;
    }
  });
  std::uint64_t n = 0;
  for (const std::uint64_t c : crosses) n += c;
  return n;
}

void close_accounting(MergeState& state, std::span<const SkippedFile> walker_skips, const AnalysisOptions&,
                      const RunTimes& times, RunMetrics& metrics, std::vector<AuditEvent>& events,
                      std::vector<Notice>& notices, std::uint64_t& cross_file_edges) {
  metrics.callables = state.graph.callables.size();
  metrics.edges = state.graph.edges.size();
  cross_file_edges = count_cross_file_edges(state.graph);
  // Read before the audit records move into the log.
  std::vector<UnresolvedModuleSummary> modules = summarize_unresolved_by_module(state.file_audits, state.extractions);

  events.reserve(events.size() + state.file_audits.size() + walker_skips.size() + 2);
  for (auto& audit : state.file_audits) events.emplace_back(FileAuditEvent{std::move(audit)});
  state.file_audits.clear();

  for (const auto& skip : walker_skips) {
    ++metrics.by_language.get_or_insert("skip:" + std::string(skip.reason.kind_text())).files;
    events.emplace_back(FileSkippedEvent{skip.reason, skip.path});
    ++metrics.files_skipped;
  }

  metrics.phases.walk_ms = times.walk_ms;
  const double extract = times.stage.elapsed_ms() - metrics.phases.parse_ms;
  metrics.phases.extract_ms = extract > 0 ? extract : 0.0;
  metrics.phases.link_ms = times.link_ms;
  metrics.wall_ms = times.run.elapsed_ms();

  if (!modules.empty()) {
    std::string notice = unresolved_summary_notice(modules);
    events.emplace_back(UnresolvedModulesEvent{std::move(modules)});
    notices.push_back(Notice::info(std::move(notice)));
  }

  events.emplace_back(MetricsSnapshotEvent{metrics});
  state.graph.metrics = metrics;
}

}  // namespace qov
