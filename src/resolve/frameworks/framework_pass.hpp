// The framework pass: which handlers the frameworks of the analyzed tree call by themselves,
// as a merged list of entry handlers (from which the driver synthesizes entry nodes and root
// marks), and a coverage report of the frameworks recognised, those seen without usable
// rules, and the languages that have no rules at all.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/graph.hpp"
#include "core/extraction.hpp"
#include "resolve/frameworks/entry_match.hpp"
#include "resolve/frameworks/framework_rule.hpp"

namespace qov {

// A detected framework whose rules produced entries.
struct RecognisedFramework {
  std::string rule_id;
  std::string language;
  std::uint32_t entries = 0;  // merged entries of the framework whose handler has that language
  EntryKind kind = EntryKind::Lifecycle;
  friend bool operator==(const RecognisedFramework&, const RecognisedFramework&) = default;
};

// A detected framework without entry rules, or whose rules matched nothing.
struct SeenFramework {
  std::string rule_id;
  std::string language;
  std::string reason;
  std::uint32_t files = 0;  // files in which the framework was detected
  friend bool operator==(const SeenFramework&, const SeenFramework&) = default;
};

// A language of the tree for which no built-in rule exists.
struct UnruledLanguage {
  std::string language;
  std::uint32_t files = 0;
  friend bool operator==(const UnruledLanguage&, const UnruledLanguage&) = default;
};

struct FrameworkCoverageReport {
  std::string banner;  // kFrameworkBanner from every pass that ran; empty when none ran
  std::vector<RecognisedFramework> recognised;
  std::vector<SeenFramework> seen_no_rules;
  std::vector<UnruledLanguage> unruled_languages;
  std::uint32_t nodes_minted = 0;      // entries whose `node` is true
  std::uint32_t root_marked_only = 0;  // entries whose `node` is false
  friend bool operator==(const FrameworkCoverageReport&, const FrameworkCoverageReport&) = default;
};

struct FrameworkPassResult {
  std::vector<EntryMatch> entries;  // merged and ordered
  FrameworkCoverageReport report;
};

// The fixed text that states what entry nodes are: inferred, not observed.
inline constexpr std::string_view kFrameworkBanner =
    "BEST EFFORT \u2014 ENTRY NODES ARE INFERRED, NOT OBSERVED. qov synthesizes these from framework markers it "
    "recognises: a decorator, a base type, a registration call. Nothing in your source states that the call "
    "happens. Coverage is partial \u2014 a framework qov does not recognise contributes no entry nodes at all, and "
    "its handlers will still appear unreferenced. The coverage table states exactly which frameworks were "
    "recognised and which imports were seen but not understood. Absence of an entry node is not evidence that no "
    "entry exists.";

// Matches the configuration's rules (in file order) and then the built-in rules against the
// graph after the exit nodes and the run's extraction records: detection, the shared
// indexes, one matcher job per detected rule in parallel on the current pool (results in
// rule order), the merge (per handler only its best-ranked kind of evidence; one entry per
// handler, rule and detail; graph order), and the report. A configuration rule with a
// built-in rule's id and language stands beside it and shadows it in the report. Reads its
// arguments only; never fails.
FrameworkPassResult run_framework_pass(const Graph& graph, std::span<const FileExtraction> extractions,
                                       std::span<const FrameworkRule> configured_rules);

// The merge and ordering of the matchers' concatenated lists (exposed for tests).
std::vector<EntryMatch> merge_entry_matches(const Graph& graph, std::vector<EntryMatch> matches);

}  // namespace qov
