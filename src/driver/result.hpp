// What one analysis returns: the graph, the ordered notices, the audit log and the metrics.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/audit.hpp"
#include "core/enums.hpp"
#include "core/graph.hpp"
#include "core/metrics.hpp"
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

// The audit log. Event kinds keep their historic numbers (12 and up).
struct RunStartEvent {
  std::string version;
  std::vector<std::string> args;
};
struct MetricsSnapshotEvent {
  RunMetrics metrics;
};
struct FileSeenEvent {
  std::string path;
};
struct FileSkippedEvent {
  SkipReason reason;
  std::string path;
};
struct FileAuditEvent {
  AuditFileRecord record;
};

using AuditEvent = std::variant<RunStartEvent, MetricsSnapshotEvent, FileSeenEvent, FileSkippedEvent, FileAuditEvent>;

// The kind number of an event, as the audit log writes it.
constexpr int audit_event_kind(const AuditEvent& e) { return 12 + static_cast<int>(e.index()); }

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
};

}  // namespace qov
