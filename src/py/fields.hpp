// What the value classes of the binding show, as plain C++: the field records behind
// `Callable`, `Edge`, `File` and `Metrics`, and the copies that fill them from a finished
// graph and run. No Python here, and header-only, so that the C++ tests can check every
// field against a hand-made record (no analysis produces edges yet, and several counters
// are zero in every small run). The Python classes only read these records.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/enums.hpp"
#include "core/graph.hpp"
#include "core/metrics.hpp"

namespace qov::py {

// What a `Callable` object holds, in attribute order.
struct CallableFields {
  std::uint64_t id = 0;
  std::string qualified_name;
  std::string simple_name;
  std::string_view kind;  // a constant name
  std::string language;
  std::uint64_t file = 0;
  std::uint32_t start_line = 0;
  std::uint32_t end_line = 0;
  std::string signature_hint;
  std::string visibility;
  std::vector<std::string> attributes;
  bool synthetic = false;
  std::optional<std::string_view> unreferenced;  // a constant name
  std::optional<RollupMeta> rollup;
};

// What an `Edge` object holds, in attribute order.
struct EdgeFields {
  std::uint64_t src = 0;
  std::uint64_t dst = 0;
  std::uint32_t site_line = 0;
  std::uint32_t site_byte = 0;
  std::string_view confidence;  // a constant name
  std::string_view via;         // a constant name
  std::uint32_t weight = 1;
};

// What a `File` object holds, in attribute order.
struct FileFields {
  std::uint64_t id = 0;
  std::string path;  // file-system bytes
  std::string language;
  std::string detected_via;
  std::string blake3;
  std::uint64_t size_bytes = 0;
  std::uint32_t lines = 0;
  std::string parse_status;
};

// The twelve run counters that `Metrics` shows, in attribute order.
struct MetricsFields {
  std::uint64_t files_discovered = 0;
  std::uint64_t files_analyzed = 0;
  std::uint64_t files_skipped = 0;
  std::uint64_t files_errored = 0;
  std::uint64_t callables = 0;
  std::uint64_t edges = 0;
  std::uint64_t cross_file_edges = 0;
  std::uint64_t unresolved_calls = 0;
  std::uint64_t stdlib_calls = 0;
  std::uint64_t external_calls = 0;
  std::uint64_t bytes_processed = 0;
  double wall_ms = 0.0;
};

// Deep copies of the shown fields. Throw only std::bad_alloc.
inline CallableFields copy_callable_record(const CallableNode& node) {
  CallableFields f;
  f.id = node.id.value;
  f.qualified_name = node.qualified_name;
  f.simple_name = node.simple_name;
  f.kind = text_of(node.kind);
  f.language = node.language;
  f.file = node.file.value;
  f.start_line = node.start_line;
  f.end_line = node.end_line;
  f.signature_hint = node.signature_hint;
  f.visibility = node.visibility;
  f.attributes = node.attributes;
  f.synthetic = node.synthetic;
  if (node.unreferenced) f.unreferenced = text_of(*node.unreferenced);
  if (node.rollup) f.rollup = *node.rollup;
  return f;
}

inline EdgeFields copy_edge_record(const CallEdge& edge) {
  EdgeFields f;
  f.src = edge.src.value;
  f.dst = edge.dst.value;
  f.site_line = edge.site_line;
  f.site_byte = edge.site_byte;
  f.confidence = text_of(edge.confidence);
  f.via = text_of(edge.via.kind);
  f.weight = edge.weight;
  return f;
}

inline FileFields copy_file_record(const FileRecord& file) {
  FileFields f;
  f.id = file.id.value;
  f.path = file.path;
  f.language = file.language;
  f.detected_via = file.detected_via;
  f.blake3 = file.blake3;
  f.size_bytes = file.size_bytes;
  f.lines = file.lines;
  f.parse_status = file.parse_status;
  return f;
}

// The run's counters; the cross-file edge count is kept by the run result, not the metrics.
inline MetricsFields copy_metrics_record(const RunMetrics& m, std::uint64_t cross_file_edges) {
  MetricsFields c;
  c.files_discovered = m.files_discovered;
  c.files_analyzed = m.files_analyzed;
  c.files_skipped = m.files_skipped;
  c.files_errored = m.files_errored;
  c.callables = m.callables;
  c.edges = m.edges;
  c.cross_file_edges = cross_file_edges;
  c.unresolved_calls = m.unresolved_calls;
  c.stdlib_calls = m.stdlib_calls;
  c.external_calls = m.external_calls;
  c.bytes_processed = m.bytes_processed;
  c.wall_ms = m.wall_ms;
  return c;
}

}  // namespace qov::py
