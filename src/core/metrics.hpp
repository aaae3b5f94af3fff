// Run-level counters and times of one analysis.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/ids.hpp"
#include "core/ordered_map.hpp"

namespace qov {

// Durations in milliseconds, starting at zero.
struct PhaseTimings {
  double walk_ms = 0.0;
  double parse_ms = 0.0;
  double extract_ms = 0.0;
  double resolve_ms = 0.0;
  double link_ms = 0.0;
  double query_ms = 0.0;
  double format_ms = 0.0;
};

// These counters have counterparts in RunMetrics. Nothing here derives one from the other, so code
// that fills both must keep them in step.
struct LanguageMetrics {
  std::uint64_t files = 0;
  std::uint64_t callables = 0;
  std::uint64_t edges = 0;
  std::uint64_t unresolved = 0;
  std::uint64_t stdlib = 0;
  std::uint64_t external = 0;
};

struct ConfidenceHistogram {
  std::uint64_t high = 0;
  std::uint64_t medium = 0;
  std::uint64_t low = 0;
};

struct RunMetrics {
  // Stored on its own, not computed from the phase times.
  double wall_ms = 0.0;
  PhaseTimings phases;
  std::uint64_t files_discovered = 0;
  std::uint64_t files_analyzed = 0;
  std::uint64_t files_skipped = 0;
  std::uint64_t files_errored = 0;
  std::uint64_t bytes_processed = 0;
  std::uint64_t callables = 0;
  std::uint64_t edges = 0;
  std::uint64_t unresolved_calls = 0;
  std::uint64_t stdlib_calls = 0;
  std::uint64_t external_calls = 0;
  std::uint64_t ffi_detected = 0;
  std::uint64_t ffi_resolved = 0;
  std::uint64_t peak_rss_bytes = 0;
  OrderedMap<std::string, LanguageMetrics> by_language;  // insertion order is written order
  // One inner list of callable ids per cycle.
  std::vector<std::vector<CallableId>> cycles;
  std::uint32_t longest_path_len = 0;
  // Held by value, so its three counts start at zero with the rest of the record.
  ConfidenceHistogram confidence_histogram;
};

}  // namespace qov
