#include "driver/resolve_sequence.hpp"

#include <chrono>
#include <unordered_map>

#include "core/external.hpp"
#include "driver/descriptor_step.hpp"
#include "driver/import_tables.hpp"
#include "driver/pool.hpp"

namespace qov {
namespace {

void count_confidence(const CallEdge& e, RunMetrics& metrics) {
  switch (e.confidence) {
    case Confidence::High: ++metrics.confidence_histogram.high; break;
    case Confidence::Medium: ++metrics.confidence_histogram.medium; break;
    case Confidence::Low: ++metrics.confidence_histogram.low; break;
  }
}

}  // namespace

void join_edges(std::vector<CallEdge>& edges, Graph& graph, RunMetrics& metrics) {
  for (auto& e : edges) {
    count_confidence(e, metrics);
    ++metrics.edges;
    graph_push_edge(graph, std::move(e));
  }
  edges.clear();
}

void classify_unresolved_calls(const FileExtraction& record, std::vector<AuditUnresolvedCall> calls,
                               const StringSet& defined_names, FileResolveResult& out) {
  if (calls.empty()) return;
  FileImportMapsById imports;
  imports.emplace(record.file, import_facts_per_file(record));
  ClassifiedCalls sorted = classify_external_call(std::move(calls), defined_names, record.language, &imports);
  out.unresolved = std::move(sorted.unresolved_calls);
  out.stdlib = std::move(sorted.stdlib_calls);
  out.external = std::move(sorted.external_calls);
}

FileResolveResult resolve_file_step(const FileExtraction& record, const CallableIndex&, std::uint32_t,
                                    const StringSet& defined_names) {
  FileResolveResult out;
  out.language = record.language;
  out.file = record.file;
  // Intra-file resolution joins here: it adds the file's edges and hands over the calls it
  // leaves unresolved. Until it does, there are none to sort.
  std::vector<AuditUnresolvedCall> unresolved;
  classify_unresolved_calls(record, std::move(unresolved), defined_names, out);
  return out;
}

void fold_file_results(std::vector<FileResolveResult>& results, MergeState& state, RunMetrics& metrics) {
  std::unordered_map<FileId, std::size_t> audit_position;
  for (std::size_t i = 0; i < state.file_audits.size(); ++i) audit_position.emplace(state.file_audits[i].file, i);
  for (auto& r : results) {
    LanguageMetrics& lang = metrics.by_language.get_or_insert(r.language);
    lang.edges += r.edges.size();
    join_edges(r.edges, state.graph, metrics);
    lang.unresolved += r.unresolved.size();
    lang.stdlib += r.stdlib.size();
    lang.external += r.external.size();
    metrics.unresolved_calls += r.unresolved.size();
    metrics.stdlib_calls += r.stdlib.size();
    metrics.external_calls += r.external.size();
    if (auto it = audit_position.find(r.file); it != audit_position.end()) {
      AuditFileRecord& audit = state.file_audits[it->second];
      audit.unresolved_calls = r.unresolved;
      audit.stdlib_calls = std::move(r.stdlib);
      audit.external_calls = std::move(r.external);
    }
    for (auto& u : r.unresolved) state.graph.unresolved.push_back(std::move(u));
  }
  results.clear();
}

ResolveTimes run_resolution_sequence(MergeState& state, const AnalysisOptions& options, RunMetrics& metrics) {
  ResolveTimes times;
  const auto link_start = std::chrono::steady_clock::now();

  // resolve::type-hints and resolve::type-propagate: the type-hint tables and their
  // per-file propagation join with the type-hint resolver.

  const StringSet defined_names = collect_defined_names(state.extractions);

  // resolve::intra-file-parallel
  auto results = parallel_map_indexed<FileResolveResult>(state.extractions.size(), [&](std::size_t i) {
    return resolve_file_step(state.extractions[i], state.callable_index, options.fanout_cap, defined_names);
  });
  fold_file_results(results, state, metrics);
  times.link_ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - link_start).count();

  // resolve::cross-file and resolve::ffi join with their linkers.

  descriptor_step(state, metrics);

  if (!options.reference_edges) {
    std::erase_if(state.graph.edges, [](const CallEdge& e) { return e.via.kind == ViaKind::Reference; });
  }
  return times;
}

}  // namespace qov
