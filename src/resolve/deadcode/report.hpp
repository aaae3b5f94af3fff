// The dead-code report: the findings in their final order, the withheld counts, one
// summary per language (the capability table the banner refers to), one summary per dead
// region, the roots, the run's counts and settings, and the fixed texts that state the
// limits of the method.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/enums.hpp"
#include "core/graph.hpp"
#include "resolve/deadcode/evidence.hpp"
#include "resolve/deadcode/inputs.hpp"
#include "resolve/deadcode/profiles.hpp"
#include "resolve/deadcode/roots.hpp"
#include "resolve/deadcode/state.hpp"

namespace qov {

struct LanguageSummary : LanguageSignals {
  std::string language;
  std::vector<std::string> root_kinds;  // distinct kinds of the language's roots, ascending
  std::vector<std::string> notes;
  std::uint32_t files = 0;
  std::uint32_t callables = 0;
  std::uint32_t roots = 0;
  std::uint32_t reachable = 0;
  std::uint32_t findings = 0;
  bool degraded = false;  // not complete, or visibility or attributes missing
  LanguageTier tier = LanguageTier::Incomplete;
  std::uint8_t coverage_percent = 0;
};

struct WithheldEntry {
  std::string language;
  std::uint32_t count = 0;
  FindingKind kind = FindingKind::NeverReferenced;
  WithheldReason reason = WithheldReason::DescriptorLanguage;
  friend bool operator==(const WithheldEntry&, const WithheldEntry&) = default;
};

// One weakly connected group of the dead set; members without a finding (withheld or
// dropped) belong to it too.
struct DeadRegion {
  std::vector<CallableId> members;               // ascending by node number
  std::vector<CallableId> entries;               // members nothing enters
  std::vector<std::vector<CallableId>> cycles;   // its dead cycles, by component number
  std::vector<FileId> files;                     // by position in the graph's files
  std::vector<std::string> languages;            // ascending
  std::uint32_t region = 0;                      // its smallest node number
  std::uint32_t total_lines = 0;
  Confidence band = Confidence::Low;             // the weakest band of its findings
};

struct DeadCodeReport {
  // The header: filled by the dead-code step from the output layer's banner.
  std::string schema;
  std::string banner;
  std::string version;
  bool best_effort = false;
  std::string confidence;
  std::string coverage_gate;
  std::optional<std::string> config_path;
  bool include_tests = false;
  bool reference_edges = false;
  bool dynamic_dispatch = false;
  std::vector<LanguageSummary> languages;
  std::vector<WithheldEntry> withheld;
  std::vector<std::string> unmatched_entries;
  std::uint32_t callable_count = 0;
  std::uint32_t edge_count = 0;
  std::uint32_t unresolved_count = 0;
  std::uint32_t root_count = 0;
  std::uint32_t candidate_count = 0;
  std::uint32_t finding_count = 0;
  std::uint32_t region_count = 0;
  std::vector<RootRecord> roots;
  std::vector<DeadRegion> regions;
  std::vector<DeadCodeFinding> findings;  // band, then score (descending), path, line, name
};

// The last stage of the analysis: assembles the report from the stages' results. Takes the
// root records out of `state`. Never fails.
DeadCodeReport assemble_report(const Graph& graph, DeadCodeState& state, JudgedFindings judged,
                               const DeadCodeInputs& inputs);

}  // namespace qov
