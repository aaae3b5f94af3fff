// The `metrics` member of the graph document. Nothing in it is ever omitted.
#include "format/json.hpp"

namespace qov {

// Needs the parent object open and closes each container it opens, so further members could
// follow. Key order is part of the fixed format: a new metric changes the bytes of every document.
void write_run_metrics(JsonWriter& json, const RunMetrics& m) {
  json.key("metrics");
  json.begin_object();
  json.member_f64("wall_ms", m.wall_ms);

  json.key("phases");
  json.begin_object();
  json.member_f64("walk_ms", m.phases.walk_ms);
  json.member_f64("parse_ms", m.phases.parse_ms);
  json.member_f64("extract_ms", m.phases.extract_ms);
  json.member_f64("resolve_ms", m.phases.resolve_ms);
  json.member_f64("link_ms", m.phases.link_ms);
  json.member_f64("query_ms", m.phases.query_ms);
  json.member_f64("format_ms", m.phases.format_ms);
  json.end_object();

  json.member_u64("files_discovered", m.files_discovered);
  json.member_u64("files_analyzed", m.files_analyzed);
  json.member_u64("files_skipped", m.files_skipped);
  json.member_u64("files_errored", m.files_errored);
  json.member_u64("bytes_processed", m.bytes_processed);
  json.member_u64("callables", m.callables);
  json.member_u64("edges", m.edges);
  json.member_u64("unresolved_calls", m.unresolved_calls);
  json.member_u64("stdlib_calls", m.stdlib_calls);
  json.member_u64("external_calls", m.external_calls);
  json.member_u64("ffi_detected", m.ffi_detected);
  json.member_u64("ffi_resolved", m.ffi_resolved);
  json.member_u64("peak_rss_bytes", m.peak_rss_bytes);

  json.key("by_language");
  if (m.by_language.empty()) {
    json.empty_object();
  } else {
    json.begin_object();
    // Entries come out in the container's own iteration order; nothing is sorted here.
    for (const auto& [lang, lm] : m.by_language) {
      // Language names are data here, not fixed keys, so they take the escaping variant of key.
      json.key_text(lang);
      json.begin_object();
      json.member_u64("files", lm.files);
      json.member_u64("callables", lm.callables);
      json.member_u64("edges", lm.edges);
      json.member_u64("unresolved", lm.unresolved);
      json.member_u64("stdlib", lm.stdlib);
      json.member_u64("external", lm.external);
      json.end_object();
    }
    json.end_object();
  }

  json.key("cycles");
  if (m.cycles.empty()) {
    json.empty_array();
  } else {
    json.begin_array();
    for (const std::vector<CallableId>& cycle : m.cycles) {
      json.element();
      // An empty cycle still occupies its place as [], which keeps the array's length equal to the
      // number of cycles. The element call above has already placed the separator, so continue
      // skips only the inner array.
      if (cycle.empty()) {
        json.empty_array();
        continue;
      }
      json.begin_array();
      for (CallableId id : cycle) {
        json.element();
        // Members are written as id texts that match the keys of "callables", in the order the
        // cycle stores them; the first id is not repeated at the end.
        json.callable_id(id);
      }
      json.end_array();
    }
    json.end_array();
  }

  json.member_u64("longest_path_len", m.longest_path_len);

  // The three confidence levels are always written, zeros included.
  json.key("confidence_histogram");
  json.begin_object();
  json.member_u64("high", m.confidence_histogram.high);
  json.member_u64("medium", m.confidence_histogram.medium);
  json.member_u64("low", m.confidence_histogram.low);
  json.end_object();

  json.end_object();
}

}  // namespace qov
