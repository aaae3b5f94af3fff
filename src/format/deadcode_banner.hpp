// The header every dead-code report starts from: its schema name, the system's version and
// a fixed warning that the findings are hypotheses drawn from an incomplete call graph.
#pragma once

#include <string>
#include <string_view>

namespace qov {

inline constexpr std::string_view kDeadCodeSchema = "qov.deadcode.v1";

// The header fields of a dead-code report. The dead-code analysis builds its report around
// them and keeps them unchanged; the rest of the report (findings, counts, summaries) is
// its own.
struct DeadCodeReportHeader {
  std::string schema;
  std::string banner;
  std::string version;
  bool best_effort = false;  // set by `deadcode_banner`; its meaning is the report's
  friend bool operator==(const DeadCodeReportHeader&, const DeadCodeReportHeader&) = default;
};

// A new header: "qov.deadcode.v1", the warning banner (778 bytes of UTF-8), the module's version and
// the flag set. Cannot fail; thread-safe.
DeadCodeReportHeader deadcode_banner();

}  // namespace qov
