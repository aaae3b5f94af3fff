// What one analysis returns: the graph, the ordered notices, the audit log and the metrics.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include "core/audit.hpp"
#include "core/enums.hpp"
#include "core/graph.hpp"
#include "core/metrics.hpp"
#include "format/rollup_level.hpp"
#include "resolve/deadcode/report.hpp"
#include "resolve/frameworks/framework_pass.hpp"

namespace qov {

// Markers stand for the main outputs in the notice order; text notices carry a message
// ending in a line feed. The flag marks information notices; nothing reads it.
enum class NoticeKind : std::uint8_t { Graph, UnreferencedReport, LivenessReport, ConfigBaseline, DeadcodeReport, OutputEnd };

struct UnreferencedRow {
  std::string qualified_name;
  std::optional<std::string> file;
  std::optional<std::string> framework_rule;
  std::uint32_t start_line = 0;
};

struct Notice {
  std::optional<NoticeKind> marker;     // set for markers, absent for text notices
  std::string text;                     // text notices only
  bool flag = false;                    // text notices only
  std::vector<UnreferencedRow> rows;    // the UnreferencedReport marker's payload

  static Notice info(std::string text) { return Notice{std::nullopt, std::move(text), true, {}}; }
  static Notice plain(std::string text) { return Notice{std::nullopt, std::move(text), false, {}}; }
  static Notice mark(NoticeKind kind) { return Notice{kind, {}, false, {}}; }
};

// One row of the unresolved-call summary: a module the calling files imported, how many
// unresolved or external calls went to it, and up to 8 of their names in byte order.
struct UnresolvedModuleSummary {
  std::string module;
  std::vector<std::string> sample_names;
  std::uint32_t count = 0;
  friend bool operator==(const UnresolvedModuleSummary&, const UnresolvedModuleSummary&) = default;
};

// One rendering the rollup measured: the candidate graph's size, its estimated tokens and
// its level (callable for the un-rolled graph).
struct RollupAttempt {
  std::uint64_t callables = 0;
  std::uint64_t edges = 0;
  std::uint64_t tokens = 0;
  RollupLevel level;
  friend bool operator==(const RollupAttempt&, const RollupAttempt&) = default;
};

// The audit log. Every event type carries its historic kind number (12 and up), so kinds
// stay fixed whichever events this build has.
struct RunStartEvent {
  static constexpr int kKind = 12;
  std::string version;
  std::vector<std::string> args;
};
struct MetricsSnapshotEvent {
  static constexpr int kKind = 13;
  RunMetrics metrics;
};
struct FileSeenEvent {
  static constexpr int kKind = 14;
  std::string path;
};
struct FileSkippedEvent {
  static constexpr int kKind = 15;
  SkipReason reason;
  std::string path;
};
struct FileAuditEvent {
  static constexpr int kKind = 16;
  AuditFileRecord record;
};
// What the git diff of `since` seeded: the revision as given, the seeded qualified names,
// the changed files that seeded nothing new, and how many files the diff named.
struct SinceSeedsEvent {
  static constexpr int kKind = 17;
  std::string since;
  std::vector<std::string> seeds;
  std::vector<std::string> unmatched_files;
  std::uint64_t changed_files = 0;
};
// The framework pass's coverage report, as the run's notices and result carry it.
struct FrameworkReportEvent {
  static constexpr int kKind = 18;
  FrameworkCoverageReport report;
};
struct UnresolvedModulesEvent {
  static constexpr int kKind = 19;
  std::vector<UnresolvedModuleSummary> rows;
};

// The filter view's path mode stopped early.
struct MaxPathsStopEvent {
  static constexpr int kKind = 20;
  std::uint32_t max_paths = 0;
  std::uint32_t paths_kept = 0;
};
// Every rendering the rollup ladder measured, in order.
struct RollupAttemptsEvent {
  static constexpr int kKind = 21;
  std::vector<RollupAttempt> attempts;
};

// A saved graph document was read back (only the replay makes it).
struct SavedGraphLoadedEvent {
  static constexpr int kKind = 22;
  std::string path;              // the from_graph path, as given
  std::uint64_t callables = 0;   // distinct callable ids in the document
  std::uint64_t edges = 0;       // edges read
  bool already_filtered = false; // the document holds fewer callables than its run analysed
};

using AuditEvent = std::variant<RunStartEvent, MetricsSnapshotEvent, FileSeenEvent, FileSkippedEvent, FileAuditEvent,
                                SinceSeedsEvent, FrameworkReportEvent, UnresolvedModulesEvent, MaxPathsStopEvent,
                                RollupAttemptsEvent, SavedGraphLoadedEvent>;

// The kind number of an event, as the audit log writes it.
constexpr int audit_event_kind(const AuditEvent& e) {
  return std::visit([](const auto& event) { return std::decay_t<decltype(event)>::kKind; }, e);
}

// What the dead-code step hands back: the report as it left it (findings filtered, the
// unmatched configuration entries filled in) and the number of callables it marked.
struct DeadCodeOutcome {
  DeadCodeReport report;
  std::uint64_t marked = 0;
};

struct AnalysisResult {
  Graph graph;
  std::vector<Notice> notices;
  std::vector<AuditEvent> audit_events;
  RunMetrics metrics;
  FrameworkCoverageReport framework_report;  // empty when entry nodes are off
  std::uint64_t unreferenced_count = 0;
  std::uint64_t cross_file_edges = 0;
  std::uint64_t jobs = 0;
  Confidence dead_code_confidence = Confidence::High;
  std::optional<DeadCodeOutcome> deadcode;  // present when the dead-code step ran
  double deadcode_ms = 0.0;                 // the dead-code step's own time; not part of wall_ms
};

}  // namespace qov
