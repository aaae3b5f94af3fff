#include "driver/resolve_sequence.hpp"

#include <algorithm>
#include <memory>
#include <optional>
#include <span>
#include <unordered_map>

#include "core/external.hpp"
#include "core/stopwatch.hpp"
#include "driver/import_tables.hpp"
#include "driver/pool.hpp"
#include "resolve/cross_file.hpp"
#include "resolve/ffi_linker.hpp"
#include "resolve/frameworks/descriptors.hpp"
#include "resolve/intra_file.hpp"
#include "resolve/receiver_types.hpp"
#include "resolve/type_hints.hpp"

namespace qov {
namespace {

void count_confidence(const CallEdge& e, RunMetrics& metrics) {
  switch (e.confidence) {
    case Confidence::High: ++metrics.confidence_histogram.high; break;
    case Confidence::Medium: ++metrics.confidence_histogram.medium; break;
    case Confidence::Low: ++metrics.confidence_histogram.low; break;
  }
}

// Makes room for `extra` more edges at the end of the list. When the list must move, the
// edges move on the pool, and the new room keeps a quarter to spare for the passes that
// append after.
void grow_edges(std::vector<CallEdge>& edges, std::size_t extra) {
  const std::size_t base = edges.size();
  if (base + extra <= edges.capacity()) {
    edges.resize(base + extra);
    return;
  }
  std::vector<CallEdge> grown;
  grown.reserve(base + extra + (base + extra) / 4);
  grown.resize(base + extra);
  parallel_for_indexed(base, [&](std::size_t i) { grown[i] = std::move(edges[i]); });
  edges.swap(grown);
}

// Counts edges that joined the graph in the histogram and the edge total. The histogram
// is counted in chunks on the pool, then added up.
void count_joined_edges(std::span<const CallEdge> edges, RunMetrics& metrics) {
  constexpr std::size_t kChunk = 8192;
  std::vector<ConfidenceHistogram> counted((edges.size() + kChunk - 1) / kChunk);
  parallel_for_indexed(counted.size(), [&](std::size_t c) {
    RunMetrics chunk;
    for (std::size_t i = c * kChunk; i < std::min(edges.size(), (c + 1) * kChunk); ++i) count_confidence(edges[i], chunk);
    counted[c] = chunk.confidence_histogram;
  });
  for (const ConfidenceHistogram& h : counted) {
    metrics.confidence_histogram.high += h.high;
    metrics.confidence_histogram.medium += h.medium;
    metrics.confidence_histogram.low += h.low;
  }
  metrics.edges += edges.size();
}

// Appends a pass's edges to the graph, counted in the histogram and the edge total. The
// room is made once and the edges move into it on the pool, in their order.
void join_edges(std::vector<CallEdge>& edges, Graph& graph, RunMetrics& metrics) {
  count_joined_edges(edges, metrics);
  const std::size_t base = graph.edges.size();
  grow_edges(graph.edges, edges.size());
  parallel_for_indexed(edges.size(), [&](std::size_t i) { graph.edges[base + i] = std::move(edges[i]); });
  edges.clear();
}

// Copies each cross-file call into its audit record (audit_of, kNoAudit for none) in list
// order, and counts it for its language: a counting sort into one flat list, then each
// audit record takes its copies on its own job.
void copy_cross_file_calls_into_audits(const std::vector<AuditUnresolvedCall>& unresolved,
                                       const std::vector<std::size_t>& audit_of,
                                       const std::vector<LanguageMetrics*>& language_of,
                                       std::vector<AuditFileRecord>& file_audits) {
  constexpr std::size_t kNoAudit = static_cast<std::size_t>(-1);
  const std::size_t n = unresolved.size();
  // The records of each audit, in list order: a counting sort into one flat list.
  const std::size_t audits = file_audits.size();
  std::vector<std::size_t> audit_start(audits + 1, 0);
  for (std::size_t i = 0; i < n; ++i) {
    if (audit_of[i] != kNoAudit) ++audit_start[audit_of[i] + 1];
    if (language_of[i] != nullptr) ++language_of[i]->unresolved;
  }
  for (std::size_t a = 0; a < audits; ++a) audit_start[a + 1] += audit_start[a];
  std::vector<std::size_t> by_audit(audit_start[audits]);
  {
    std::vector<std::size_t> next(audit_start.begin(), audit_start.end() - 1);
    for (std::size_t i = 0; i < n; ++i) {
      if (audit_of[i] != kNoAudit) by_audit[next[audit_of[i]]++] = i;
    }
  }
  parallel_for_indexed(audits, [&](std::size_t a) {
    const std::size_t from = audit_start[a];
    const std::size_t to = audit_start[a + 1];
    if (from == to) return;
    std::vector<AuditUnresolvedCall>& calls = file_audits[a].unresolved_calls;
    calls.reserve(calls.size() + (to - from));
    for (std::size_t k = from; k < to; ++k) calls.push_back(unresolved[by_audit[k]]);
  });
}

}  // namespace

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

FileResolveResult resolve_file_step(const FileExtraction& record, const CallableIdMap& index, std::uint32_t fanout_cap,
                                    const StringSet& defined_names) {
  FileResolveResult out;
  out.language = record.language;
  out.file = record.file;
  IntraFileResult intra = resolve_intra_file(record, index, fanout_cap);
  out.edges = std::move(intra.edges);
  classify_unresolved_calls(record, std::move(intra.unresolved), defined_names, out);
  return out;
}

void pack_held_calls(FileResolveResult& result) {
  if (result.unresolved.empty()) return;
  result.held = PackedCalls(result.unresolved);
  std::vector<AuditUnresolvedCall>().swap(result.unresolved);
}

void fold_file_results(std::vector<FileResolveResult>& results, MergeState& state, RunMetrics& metrics,
                       PendingUnresolvedCalls* pending) {
  if (pending == nullptr) {
    // Nothing waits: packed calls join the graph's list like the others.
    parallel_for_indexed(results.size(), [&](std::size_t i) {
      FileResolveResult& r = results[i];
      if (r.held.empty()) return;
      r.held.unpack_into(r.unresolved);
      r.held = PackedCalls();
    });
  }
  std::unordered_map<FileId, std::size_t> audit_position;
  audit_position.reserve(state.file_audits.size());
  for (std::size_t i = 0; i < state.file_audits.size(); ++i) audit_position.emplace(state.file_audits[i].file, i);
  // The counts, in file order, and where each file's edges and unresolved calls go: the
  // graph's lists grow once and every file's records move into their own slice on the pool.
  const std::size_t edge_base = state.graph.edges.size();
  const std::size_t unresolved_base = state.graph.unresolved.size();
  std::vector<std::size_t> edge_at(results.size());
  std::vector<std::size_t> unresolved_at(results.size());
  std::size_t edges_total = 0;
  std::size_t unresolved_total = 0;
  for (std::size_t i = 0; i < results.size(); ++i) {
    const FileResolveResult& r = results[i];
    LanguageMetrics& lang = metrics.by_language.get_or_insert(r.language);
    lang.edges += r.edges.size();
    for (const CallEdge& e : r.edges) count_confidence(e, metrics);
    metrics.edges += r.edges.size();
    lang.unresolved += r.unresolved.size() + r.held.size();
    lang.stdlib += r.stdlib.size();
    lang.external += r.external.size();
    metrics.unresolved_calls += r.unresolved.size() + r.held.size();
    metrics.stdlib_calls += r.stdlib.size();
    metrics.external_calls += r.external.size();
    edge_at[i] = edge_base + edges_total;
    unresolved_at[i] = unresolved_base + unresolved_total;
    edges_total += r.edges.size();
    unresolved_total += r.unresolved.size();
  }
  // A graph with no edges yet whose first file's list holds the room that growing would
  // make (one large file) takes that list as its own: those edges stay where they are, and
  // the file's share of the moves below is empty.
  if (state.graph.edges.empty() && !results.empty() &&
      results.front().edges.capacity() >= edges_total + edges_total / 4) {
    state.graph.edges.swap(results.front().edges);
    state.graph.edges.resize(edges_total);
  } else {
    grow_edges(state.graph.edges, edges_total);
  }
  // Held calls wait in one batch per file; the graph's list does not grow.
  const std::size_t batch_base = pending != nullptr ? pending->batches.size() : 0;
  if (pending != nullptr) {
    pending->batches.resize(batch_base + results.size());
  } else {
    state.graph.unresolved.resize(unresolved_base + unresolved_total);
  }
  // Each file's audit record and slices are its own, so the jobs need no order.
  parallel_for_indexed(results.size(), [&](std::size_t i) {
    FileResolveResult& r = results[i];
    std::move(r.edges.begin(), r.edges.end(), state.graph.edges.begin() + static_cast<std::ptrdiff_t>(edge_at[i]));
    if (const auto it = audit_position.find(r.file); it != audit_position.end()) {
      AuditFileRecord& audit = state.file_audits[it->second];
      if (pending != nullptr) {
        audit.unresolved_calls.clear();
        pending->batches[batch_base + i].audit = static_cast<std::uint32_t>(it->second);
      } else {
        audit.unresolved_calls = r.unresolved;
      }
      audit.stdlib_calls = std::move(r.stdlib);
      audit.external_calls = std::move(r.external);
    }
    if (pending != nullptr) {
      pending->batches[batch_base + i].calls = std::move(r.unresolved);
      pending->batches[batch_base + i].packed = std::move(r.held);
    } else {
      std::move(r.unresolved.begin(), r.unresolved.end(),
                state.graph.unresolved.begin() + static_cast<std::ptrdiff_t>(unresolved_at[i]));
    }
  });
  // What is left of the results is freed on the pool too.
  parallel_for_indexed(results.size(), [&](std::size_t i) { results[i] = FileResolveResult{}; });
  results.clear();
}

void fold_cross_file_results(PassEdges& cross, MergeState& state, RunMetrics& metrics,
                             PendingUnresolvedCalls* pending) {
  join_edges(cross.edges, state.graph, metrics);
  std::unordered_map<FileId, std::size_t> first_audit;
  for (std::size_t i = 0; i < state.file_audits.size(); ++i) first_audit.try_emplace(state.file_audits[i].file, i);
  // The look-ups per record run on the pool; the counts are then added in list order, and
  // each audit record takes its copies in list order on its own job.
  constexpr std::size_t kNoAudit = static_cast<std::size_t>(-1);
  const std::size_t n = cross.unresolved.size();
  const std::size_t base = state.graph.unresolved.size();
  std::vector<std::size_t> audit_of(pending != nullptr ? 0 : n, kNoAudit);
  PendingUnresolvedCalls::Batch* held = nullptr;
  if (pending != nullptr) {
    held = &pending->batches.emplace_back();
    held->audits.assign(n, PendingUnresolvedCalls::kNoAudit);
  }
  std::vector<LanguageMetrics*> language_of(n, nullptr);
  // Calls come in runs of one file: each chunk looks a file up once per run.
  constexpr std::size_t kChunk = 1024;
  parallel_for_indexed((n + kChunk - 1) / kChunk, [&](std::size_t c) {
    std::optional<FileId> last_file;
    std::size_t audit = kNoAudit;
    LanguageMetrics* language = nullptr;
    for (std::size_t i = c * kChunk; i < std::min(n, (c + 1) * kChunk); ++i) {
      const AuditUnresolvedCall& u = cross.unresolved[i];
      if (last_file != u.file) {
        last_file = u.file;
        const auto it = first_audit.find(u.file);
        audit = it != first_audit.end() ? it->second : kNoAudit;
        const FileRecord* file = state.graph.files.find(u.file);
        language = file != nullptr ? metrics.by_language.find(file->language) : nullptr;
      }
      if (audit != kNoAudit) {
        if (held != nullptr) {
          held->audits[i] = static_cast<std::uint32_t>(audit);
        } else {
          audit_of[i] = audit;
        }
      }
      language_of[i] = language;
    }
  });
  if (held != nullptr) {
    for (LanguageMetrics* lang : language_of) {
      if (lang != nullptr) ++lang->unresolved;
    }
  } else {
    copy_cross_file_calls_into_audits(cross.unresolved, audit_of, language_of, state.file_audits);
  }
  metrics.unresolved_calls += n;
  if (held != nullptr) {
    held->calls = std::move(cross.unresolved);
    cross.unresolved.clear();
    return;
  }
  state.graph.unresolved.resize(base + n);
  parallel_for_indexed(n, [&](std::size_t i) { state.graph.unresolved[base + i] = std::move(cross.unresolved[i]); });
  cross.unresolved.clear();
}

void fold_ffi_results(PassEdges& ffi, MergeState& state, RunMetrics& metrics, PendingUnresolvedCalls* pending) {
  join_edges(ffi.edges, state.graph, metrics);
  metrics.unresolved_calls += ffi.unresolved.size();
  if (pending != nullptr) {
    pending->batches.emplace_back().calls = std::move(ffi.unresolved);
    ffi.unresolved.clear();
    return;
  }
  state.graph.unresolved.reserve(state.graph.unresolved.size() + ffi.unresolved.size());
  for (auto& u : ffi.unresolved) state.graph.unresolved.push_back(std::move(u));
  ffi.unresolved.clear();
}

ResolveTimes run_resolution_sequence(MergeState& state, const AnalysisOptions& options, RunMetrics& metrics,
                                     PendingUnresolvedCalls* pending, const std::atomic<bool>* stop) {
  const auto stopped = [stop] { return stop != nullptr && stop->load(std::memory_order_relaxed); };
  ResolveTimes times;
  const Stopwatch link_clock;

  // resolve::type-hints: the run-wide tables, their independent builders side by side.
  // The defined names are gathered beside them: they read only the callables, which the
  // propagation leaves alone.
  StringSet defined_names;
  run_side_by_side(
      [&] {
        const TypeHintTables tables = build_type_hint_tables(state.extractions);
        // resolve::type-propagate: each job rewrites only its own record's receivers.
        parallel_for_indexed(state.extractions.size(),
                             [&](std::size_t i) { resolve_type_hints_in_file(state.extractions[i], tables); });
      },
      [&] { defined_names = collect_defined_names(state.extractions); });
  // The propagation was the last step that writes the per-file facts (each job its own
  // record); from here on every pass reads them frozen.
  const FileFacts facts = state.extractions;

  // resolve::intra-file-parallel, and beside it the cross-file index's tables of callables
  // and files: the in-file passes and their fold write the graph's edge and unresolved
  // lists, the audit records and the counts, none of which those tables read. Only the
  // edges grouped by source wait for the fold.
  std::unique_ptr<CrossFileIndex> cross_index;
  run_side_by_side(
      [&] {
        // Calls held for reconciliation are packed on the file's own job: millions of them
        // wait through the cross-file pass, the run's fullest moment.
        auto results = parallel_map_indexed<FileResolveResult>(facts.size(), [&](std::size_t i) {
          FileResolveResult r = resolve_file_step(facts[i], state.callable_index, options.fanout_cap, defined_names);
          if (pending != nullptr) pack_held_calls(r);
          return r;
        });
        fold_file_results(results, state, metrics, pending);
        times.link_ms = link_clock.elapsed_ms();
      },
      [&] {
        cross_index = std::make_unique<CrossFileIndex>(
            index_callables_and_files(state.graph, facts, options.fanout_cap, options.dynamic_dispatch));
      });

  if (stopped()) return times;
  // resolve::cross-file
  {
    index_graph_edges(state.graph, *cross_index);
    // The pass appends its edges to the graph's list itself, written there on the pool
    // rather than moved there after; what it returns (the virtual-method step's edges with
    // dynamic dispatch, and its unresolved calls) is folded in as usual.
    const std::size_t joined_from = state.graph.edges.size();
    PassEdges cross = resolve_cross_file(std::move(cross_index), state.graph, facts, &state.graph.edges, stop);
    count_joined_edges(std::span<const CallEdge>(state.graph.edges).subspan(joined_from), metrics);
    fold_cross_file_results(cross, state, metrics, pending);
  }

  if (stopped()) return times;
  // resolve::ffi: calls across language borders. Its unresolved calls (of Kivy rule files)
  // go to the graph's list and the run's count only, not to the file audits.
  {
    PassEdges ffi = link_ffi(state.graph, facts, options.fanout_cap);
    fold_ffi_results(ffi, state, metrics, pending);
  }

  // resolve::descriptor: operations of interface descriptors to their implementations.
  std::vector<CallEdge> descriptor_edges = link_descriptors(state.graph);
  join_edges(descriptor_edges, state.graph, metrics);

  if (!options.reference_edges) {
    std::erase_if(state.graph.edges, [](const CallEdge& e) { return e.via.kind == ViaKind::Reference; });
  }
  return times;
}

}  // namespace qov
