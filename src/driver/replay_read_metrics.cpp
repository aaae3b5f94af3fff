// Reading the run metrics of a saved graph document back, and the document itself as the
// record `Graph`. Every metrics key is required; null is refused everywhere.
#include "driver/replay_read.hpp"
#include "driver/replay_record.hpp"

namespace qov {
namespace {


// Every table entry below uses this value, so a field that may be absent would need
// FieldNeed::Defaulted written out in its place.
constexpr FieldNeed kReq = FieldNeed::Required;

// The phase times are floating-point, so they use f64_field where the counters in the other tables
// use u64_field. The count of 7 is repeated in the message and has to change with the table.
const RecordShape<PhaseTimings, 7> kPhasesShape = {
    "struct PhaseTimings",
    "struct PhaseTimings with 7 elements",
    {{
        {"walk_ms", kReq, f64_field<PhaseTimings, &PhaseTimings::walk_ms>},
        {"parse_ms", kReq, f64_field<PhaseTimings, &PhaseTimings::parse_ms>},
        {"extract_ms", kReq, f64_field<PhaseTimings, &PhaseTimings::extract_ms>},
        {"resolve_ms", kReq, f64_field<PhaseTimings, &PhaseTimings::resolve_ms>},
        {"link_ms", kReq, f64_field<PhaseTimings, &PhaseTimings::link_ms>},
        {"query_ms", kReq, f64_field<PhaseTimings, &PhaseTimings::query_ms>},
        {"format_ms", kReq, f64_field<PhaseTimings, &PhaseTimings::format_ms>},
    }}};

// One record per language, read by read_language_metrics_map. The counts are stored as written and
// are not added up or compared with the run totals.
const RecordShape<LanguageMetrics, 6> kLanguageShape = {
    "struct LanguageMetrics",
    "struct LanguageMetrics with 6 elements",
    {{
        {"files", kReq, u64_field<LanguageMetrics, &LanguageMetrics::files>},
        {"callables", kReq, u64_field<LanguageMetrics, &LanguageMetrics::callables>},
        {"edges", kReq, u64_field<LanguageMetrics, &LanguageMetrics::edges>},
        {"unresolved", kReq, u64_field<LanguageMetrics, &LanguageMetrics::unresolved>},
        {"stdlib", kReq, u64_field<LanguageMetrics, &LanguageMetrics::stdlib>},
        {"external", kReq, u64_field<LanguageMetrics, &LanguageMetrics::external>},
    }}};

// The three counts are taken as they stand; nothing here checks their sum against the number of
// edges.
const RecordShape<ConfidenceHistogram, 3> kHistogramShape = {
    "struct ConfidenceHistogram",
    "struct ConfidenceHistogram with 3 elements",
    {{
        {"high", kReq, u64_field<ConfidenceHistogram, &ConfidenceHistogram::high>},
        {"medium", kReq, u64_field<ConfidenceHistogram, &ConfidenceHistogram::medium>},
        {"low", kReq, u64_field<ConfidenceHistogram, &ConfidenceHistogram::low>},
    }}};

// Plain numbers are stored through field helpers, while the four nested values, "phases",
// "by_language", "cycles" and "confidence_histogram", go through lambdas that call their own
// readers. "longest_path_len" is the one 32-bit count, so it is read with read_u32 and refuses
// what the 64-bit counters beside it could hold.
const RecordShape<RunMetrics, 19> kMetricsShape = {
    "struct RunMetrics",
    "struct RunMetrics with 19 elements",
    {{
        {"wall_ms", kReq, f64_field<RunMetrics, &RunMetrics::wall_ms>},
        {"phases", kReq, [](JsonReader& r, RunMetrics& m) { return read_phase_timings(r, m.phases); }},
        {"files_discovered", kReq, u64_field<RunMetrics, &RunMetrics::files_discovered>},
        {"files_analyzed", kReq, u64_field<RunMetrics, &RunMetrics::files_analyzed>},
        {"files_skipped", kReq, u64_field<RunMetrics, &RunMetrics::files_skipped>},
        {"files_errored", kReq, u64_field<RunMetrics, &RunMetrics::files_errored>},
        {"bytes_processed", kReq, u64_field<RunMetrics, &RunMetrics::bytes_processed>},
        {"callables", kReq, u64_field<RunMetrics, &RunMetrics::callables>},
        {"edges", kReq, u64_field<RunMetrics, &RunMetrics::edges>},
        {"unresolved_calls", kReq, u64_field<RunMetrics, &RunMetrics::unresolved_calls>},
        {"stdlib_calls", kReq, u64_field<RunMetrics, &RunMetrics::stdlib_calls>},
        {"external_calls", kReq, u64_field<RunMetrics, &RunMetrics::external_calls>},
        {"ffi_detected", kReq, u64_field<RunMetrics, &RunMetrics::ffi_detected>},
        {"ffi_resolved", kReq, u64_field<RunMetrics, &RunMetrics::ffi_resolved>},
        {"peak_rss_bytes", kReq, u64_field<RunMetrics, &RunMetrics::peak_rss_bytes>},
        {"by_language", kReq, [](JsonReader& r, RunMetrics& m) { return read_language_metrics_map(r, m.by_language); }},
        {"cycles", kReq, [](JsonReader& r, RunMetrics& m) { return read_cycle_list(r, m.cycles); }},
        {"longest_path_len", kReq, [](JsonReader& r, RunMetrics& m) { return r.read_u32(m.longest_path_len); }},
        {"confidence_histogram", kReq,
         [](JsonReader& r, RunMetrics& m) { return read_confidence_histogram(r, m.confidence_histogram); }},
    }}};

// The top level of the document. Each entry reads straight into the Graph it is handed, so a
// failure in a late member can leave earlier ones already filled. The totals in "metrics" are not
// compared with the indexes and lists read beside them.
const RecordShape<Graph, 6> kGraphShape = {
    "struct Graph",
    "struct Graph with 6 elements",
    {{
        {"callables", kReq, [](JsonReader& r, Graph& g) { return read_callables(r, g.callables); }},
        {"files", kReq, [](JsonReader& r, Graph& g) { return read_files(r, g.files); }},
        {"edges", kReq, [](JsonReader& r, Graph& g) { return read_edges(r, g.edges); }},
        {"unresolved", kReq,
         [](JsonReader& r, Graph& g) { return read_list(r, g.unresolved, read_audit_unresolved_call); }},
        {"file_audits", kReq,
         [](JsonReader& r, Graph& g) { return read_list(r, g.file_audits, read_audit_file_record); }},
        {"metrics", kReq, [](JsonReader& r, Graph& g) { return read_run_metrics(r, g.metrics); }},
    }}};

}  // namespace

// Called by the "phases" entry of kMetricsShape; the histogram reader below has the same part for
// "confidence_histogram".
bool read_phase_timings(JsonReader& r, PhaseTimings& out) { return read_record(r, kPhasesShape, out); }
bool read_confidence_histogram(JsonReader& r, ConfidenceHistogram& out) {
  return read_record(r, kHistogramShape, out);
}
bool read_run_metrics(JsonReader& r, RunMetrics& out) { return read_record(r, kMetricsShape, out); }

// Unlike read_index this accepts any key text as a language name, with no parsing and no check for
// different spellings. If the same name comes twice, the later metrics replace the earlier ones.
bool read_language_metrics_map(JsonReader& r, OrderedMap<std::string, LanguageMetrics>& out) {
  return read_members(r, [&](std::string_view key) {
    // The key is only a view, so it is copied before the reader moves on into the record. The name
    // stored at the end then does not depend on what the view refers to by that time.
    std::string name(key);
    LanguageMetrics metrics;
    if (!read_record(r, kLanguageShape, metrics)) return false;
    out.insert_or_assign(std::move(name), metrics);
    return true;
  });
}

// The record is read first, and finish() then has the last word on the input after it. It can
// still refuse when the Graph is already filled, so a caller should use out only when this returns
// true.
bool read_graph_document(JsonReader& r, Graph& out) {
  if (!read_record(r, kGraphShape, out)) return false;
  return r.finish();
}

}  // namespace qov
