/*
 * Turns a finished run's audit log and metrics into closing notices. One pass over the events
 * tallies skips by kind and, for files the language filter left out, by language id. The tallies
 * are then sorted and printed, the first within the summary line, the second as one hint per
 * language. The framework notices go between the two, so the order of the appends is the order in
 * the list.
 */
#include "driver/assemble.hpp"

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "core/decimal_text.hpp"
#include "driver/coverage_section.hpp"

namespace qov {
namespace {

using Counts = std::vector<std::pair<std::string, std::uint64_t>>;

// Largest count first; equal counts by text in ascending byte order.
Counts sorted_by_count(const std::map<std::string, std::uint64_t>& counts) {
  Counts out(counts.begin(), counts.end());
  // Map keys are unique, so comparing the text on equal counts leaves no two entries tied.
  std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) {
    if (a.second != b.second) return a.second > b.second;
    return a.first < b.first;
  });
  return out;
}

}  // namespace

void assemble_result(const AnalysisOptions& options, AnalysisResult& result) {
  std::map<std::string, std::uint64_t> by_kind;
  std::map<std::string, std::uint64_t> filtered;
  bool any_skip = false;
  for (const auto& event : result.audit_events) {
    const auto* skipped = std::get_if<FileSkippedEvent>(&event);
    if (skipped == nullptr) continue;
    any_skip = true;
    ++by_kind[std::string(skipped->reason.kind_text())];
    // For this kind the reason's text serves as the language id that the hint names.
    if (skipped->reason.kind == SkipKind::LanguageFilter) ++filtered[skipped->reason.text];
  }

  std::string skip_summary;
  if (any_skip) {
    std::string joined;
    for (const auto& [kind, n] : sorted_by_count(by_kind)) {
      if (!joined.empty()) joined += ", ";
      joined += std::to_string(n) + " " + kind;
    }
    skip_summary = " (" + joined + ")";
  }

  const RunMetrics& m = result.metrics;
  result.notices.push_back(Notice::info(
      "qov: " + std::to_string(m.files_discovered) + " files, " + std::to_string(m.files_analyzed) + " analyzed, " +
      std::to_string(m.files_skipped) + " skipped" + skip_summary + "; " + std::to_string(m.callables) +
      " callables, " + std::to_string(m.edges) + " edges (" + std::to_string(result.cross_file_edges) +
      " cross-file), " + std::to_string(m.unresolved_calls) + " unresolved, " + std::to_string(m.stdlib_calls) +
      " stdlib, " + std::to_string(m.external_calls) + " external (" + one_decimal_text(m.wall_ms) + " ms)\n"));

  if (!options.no_entry_nodes) append_framework_notices(result.framework_report, result.notices);

  std::string lang_list;
  for (const auto& l : options.lang) {
    if (!lang_list.empty()) lang_list += ",";
    lang_list += l;
  }
  for (const auto& [id, n] : sorted_by_count(filtered)) {
    // Each hint extends the user's own list by one id, not by those of earlier hints: with go and
    // rust given and python filtered, it suggests --lang go,rust,python.
    const std::string suggestion = options.lang.empty() ? "--lang " + id : "--lang " + lang_list + "," + id;
    result.notices.push_back(Notice::plain("note: " + std::to_string(n) + " file(s) detected as '" + id +
                                           "' were excluded by --lang; pass `" + suggestion +
                                           "` to include them\n"));
  }
  result.dead_code_confidence = options.dead_code_confidence;
}

}  // namespace qov
