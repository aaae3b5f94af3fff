#include "driver/accounting.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

#include "core/parallel.hpp"
#include "core/unicode.hpp"
#include "driver/stable_ids.hpp"
#include "driver/unresolved_summary.hpp"

namespace qov {
namespace {

std::optional<FileId> file_of(const Graph& graph, CallableId id) {
  const CallableNode* node = graph.callables.find(id);
  if (node == nullptr) return std::nullopt;
  return node->file;
}

// Counts the walker's skips per kind under "skip:<kind>", the kinds met for the first time
// in the order of their first skip.
void count_walker_skips(std::span<const SkippedFile> walker_skips, RunMetrics& metrics) {
  std::array<std::uint64_t, std::size(kSkipKindTexts)> per_kind{};
  std::vector<SkipKind> first_met;
  for (const SkippedFile& skip : walker_skips) {
    if (per_kind[static_cast<std::size_t>(skip.reason.kind)]++ == 0) first_met.push_back(skip.reason.kind);
  }
  for (const SkipKind kind : first_met) {
    metrics.by_language.get_or_insert("skip:" + std::string(kSkipKindTexts[static_cast<std::size_t>(kind)])).files +=
        per_kind[static_cast<std::size_t>(kind)];
  }
  metrics.files_skipped += walker_skips.size();
}

// Skips that lose a file the user meant to have analysed, as opposed to those the user asked
// for or that cannot hold source (ignored names, other languages, binaries, minified files).
bool is_lost_file(SkipKind kind) {
  switch (kind) {
    case SkipKind::ParseError:
    case SkipKind::TooLarge:
    case SkipKind::TooDeep:
    case SkipKind::LongLine:
    case SkipKind::UnreadableDirectory:
      return true;
    default:
      return false;
  }
}

constexpr std::size_t kLostFilesNamed = 5;

}  // namespace

std::string skip_reason_text(const SkipReason& reason) {
  std::string out(reason.kind_text());
  switch (reason.kind) {
    case SkipKind::TooDeep:
      return out + ": deeper than " + std::to_string(reason.limit);
    case SkipKind::LongLine:
      return out + ": a line of " + std::to_string(reason.longest) + " bytes, over " + std::to_string(reason.limit);
    default:
      return reason.text.empty() ? out : out + ": " + reason.text;
  }
}

void record_skipped_files(MergeState& state, std::span<const AuditEvent> events, std::vector<Notice>& notices) {
  std::vector<const FileSkippedEvent*> lost;
  // The walker's skips are most of a tree's files where it holds much besides source (a
  // standard library's caches and data): the records' room is made once.
  std::size_t skips = 0;
  for (const AuditEvent& event : events) skips += std::holds_alternative<FileSkippedEvent>(event) ? 1 : 0;
  state.graph.file_audits.reserve(state.graph.file_audits.size() + skips);
  for (const AuditEvent& event : events) {
    const auto* skip = std::get_if<FileSkippedEvent>(&event);
    if (skip == nullptr) continue;
    AuditFileRecord audit;
    audit.file = file_stable_id(state.ids, skip->path);
    audit.path = skip->path;
    audit.detected_via = "none";
    audit.blake3 = std::string(64, '0');
    audit.parse_status = "skipped";
    audit.skip_reason = skip->reason;
    state.graph.file_audits.push_back(std::move(audit));
    if (is_lost_file(skip->reason.kind)) lost.push_back(skip);
  }
  if (lost.empty()) return;
  std::string text = "warning: " + std::to_string(lost.size()) + " file(s) could not be analysed: ";
  for (std::size_t i = 0; i < lost.size() && i < kLostFilesNamed; ++i) {
    if (i != 0) text += "; ";
    text += to_lossy_text(lost[i]->path) + " (" + skip_reason_text(lost[i]->reason) + ")";
  }
  if (lost.size() > kLostFilesNamed) text += "; \u2026";
  text += " [each with its reason in the file audits]\n";
  notices.push_back(Notice::plain(std::move(text)));
}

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

void close_accounting(MergeState& state, std::span<const SkippedFile> walker_skips,
                      const FrameworkCoverageReport* framework_report, const RunTimes& times, RunMetrics& metrics,
                      std::vector<AuditEvent>& events, std::vector<Notice>& notices, std::uint64_t& cross_file_edges) {
  metrics.callables = state.graph.callables.size();
  metrics.edges = state.graph.edges.size();
  // The log's room for the audit records and the walker's skips (whose cost is the first
  // touch of its memory) is made beside the counting and the summary, which read the records
  // before they move into the log.
  const std::size_t audits = state.file_audits.size();
  const std::size_t base = events.size();
  std::vector<UnresolvedModuleSummary> modules;
  run_side_by_side(
      [&] {
        events.reserve(base + audits + walker_skips.size() + 3);
        events.resize(base + audits + walker_skips.size());
      },
      [&] {
        cross_file_edges = count_cross_file_edges(state.graph);
        modules = summarize_unresolved_by_module(state.file_audits, state.extractions);
      });
  // Each event is written on its own job.
  parallel_for_indexed(audits + walker_skips.size(), [&](std::size_t i) {
    if (i < audits) {
      events[base + i] = FileAuditEvent{std::move(state.file_audits[i])};
    } else {
      const SkippedFile& skip = walker_skips[i - audits];
      events[base + i] = FileSkippedEvent{skip.reason, skip.path};
    }
  });
  state.file_audits.clear();
  count_walker_skips(walker_skips, metrics);

  metrics.phases.walk_ms = times.walk_ms;
  const double extract = times.stage.elapsed_ms() - metrics.phases.parse_ms;
  metrics.phases.extract_ms = extract > 0 ? extract : 0.0;
  metrics.phases.link_ms = times.link_ms;
  metrics.wall_ms = times.run.elapsed_ms();

  if (framework_report != nullptr) events.emplace_back(FrameworkReportEvent{*framework_report});
  if (!modules.empty()) {
    std::string notice = unresolved_summary_notice(modules);
    events.emplace_back(UnresolvedModulesEvent{std::move(modules)});
    notices.push_back(Notice::info(std::move(notice)));
  }

  record_skipped_files(state, events, notices);
  events.emplace_back(MetricsSnapshotEvent{metrics});
  state.graph.metrics = metrics;
}

}  // namespace qov
