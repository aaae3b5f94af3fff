// The judgement of each dead-code candidate: the withholding gate (a finding in a language
// whose facts cannot support it is counted, not reported), the evidence for and against
// the hypothesis that the callable is dead, a score that ranks findings and a confidence
// band that decides which callables are marked.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/enums.hpp"
#include "core/sparse_text.hpp"
#include "core/graph.hpp"
#include "resolve/deadcode/reach.hpp"
#include "resolve/deadcode/state.hpp"

namespace qov {

// The evidence vocabulary, numbered as written. Kinds InRegion, LanguageIsDescriptor,
// LowRootCoverage, NoFfiExportInFile, NotReexported and SingleFileBlastRadius have fixed
// names, groups and weights, but no rule produces them: the gate withholds such findings
// before any evidence is collected.
enum class EvidenceKind : std::uint8_t {
  NoIncomingEdges,
  IncomingOnlyFromDeadCode,
  InCycle,
  InRegion,
  NameMatchesUnresolvedSite,
  AmbiguousSiteInSameFile,
  LanguageLacksVisibility,
  LanguageLacksAttributes,
  LanguageLacksValueReferences,
  LanguageLacksDispatchModel,
  LanguageIsDescriptor,
  LanguageIsScriptDriven,
  LowRootCoverage,
  ImplicitlyInvokableKind,
  NameCollidesWithScreenedSite,
  PublicVisibility,
  PrivateVisibility,
  NoUnresolvedSiteWithName,
  NoFfiExportInFile,
  LanguageSignalsComplete,
  NotReexported,
  SingleFileBlastRadius,
};
inline constexpr std::size_t kEvidenceKindCount = 22;

// Counter-evidence weakens the hypothesis, structural evidence places the callable in the
// dead graph, supporting evidence strengthens it. The group's number is its sort rank.
enum class EvidenceGroup : std::uint8_t { Counter, Structural, Supporting };

struct EvidenceKindInfo {
  std::string_view name;
  EvidenceGroup group;
  std::int32_t weight;
};

const EvidenceKindInfo& evidence_info(EvidenceKind kind);

// One unresolved call site, copied out of the graph's unresolved list.
struct SiteRef {
  std::string path;  // the call's file; empty when the graph has no such file
  std::string name;
  std::string receiver_hint;
  FileId file;
  std::uint32_t site_line = 0;
  friend bool operator==(const SiteRef&, const SiteRef&) = default;
};

// One evidence item: its kind and the payload fields that kind carries (the others stay
// at their defaults).
struct DeadCodeEvidence {
  EvidenceKind kind = EvidenceKind::NoIncomingEdges;
  CallableId first_caller;             // incoming-only-from-dead-code
  std::uint32_t caller_edges = 0;      // incoming-only-from-dead-code
  std::uint32_t size = 0;              // in-cycle
  SparseText name;                     // name-matches-unresolved-site
  SparseText reason;                   // name-matches-unresolved-site
  SparseOptional<SiteRef> site;        // name-matches-unresolved-site, ambiguous-site-in-same-file
  std::uint32_t matches = 0;           // name-matches-unresolved-site
  std::uint32_t same_file = 0;         // name-matches-unresolved-site
  std::uint32_t owner_receivers = 0;   // name-matches-unresolved-site
  // name-matches-unresolved-site, not rendered: how many of the matching sites are method
  // calls on a value of unknown type that had this callable among their candidates (past the
  // fan-out cap; in Python any such call), or in Python calls of a function off a module the
  // tree lacks.
  std::uint32_t candidate_sites = 0;
  std::uint32_t sites = 0;             // ambiguous-site-in-same-file
  std::uint32_t file_local_candidates = 0;  // ambiguous-site-in-same-file
  CallableKind callable_kind = CallableKind::Function;  // implicitly-invokable-kind
  SparseText screen;                   // name-collides-with-screened-site: "external" or "reflection"
  std::uint32_t count = 0;             // name-collides-with-screened-site
  SparseText visibility;               // public-visibility, private-visibility
  friend bool operator==(const DeadCodeEvidence&, const DeadCodeEvidence&) = default;
};

enum class WithheldReason : std::uint8_t {
  DescriptorLanguage,    // every finding of a descriptor language
  ScriptDrivenLanguage,  // a finding other than never-referenced in a script-driven language
  NoRoots,               // the language failed the coverage test and has no root
  LowRootCoverage,       // the language failed the coverage test although it has roots
  TestsExcluded,         // only used by tests while tests are excluded
};

enum class FindingShape : std::uint8_t { NoCallers, HasCallers, InCycle };

struct DeadCodeFinding {
  std::string qualified_name;
  std::string simple_name;
  std::string language;
  std::string path;  // the callable's file; empty when the graph has no such file
  std::string signature_hint;
  std::string visibility;
  std::vector<DeadCodeEvidence> evidence;  // counter, then structural, then supporting, each by name
  CallableId id;
  FileId file;
  std::uint32_t start_line = 0;
  std::uint32_t end_line = 0;
  std::uint32_t lines = 0;
  std::int32_t score = 0;
  std::uint32_t region = kNoComponent;
  std::uint32_t out_degree = 0;
  Confidence band = Confidence::High;
  FindingShape shape = FindingShape::NoCallers;
  FindingKind kind = FindingKind::NeverReferenced;
  CallableKind callable_kind = CallableKind::Function;
};

// Withheld findings counted per (language, kind), ascending; the reason is the one given
// when the key was first entered.
using WithheldCounts =
    std::map<std::pair<std::string, std::uint8_t>, std::pair<WithheldReason, std::uint32_t>, std::less<>>;

struct JudgedFindings {
  std::vector<DeadCodeFinding> findings;  // ascending node order
  std::vector<std::uint32_t> nodes;       // the node of each finding
  WithheldCounts withheld;
};

// The percentage a language must reach (reachable over callables) for findings other than
// never-referenced to be reported.
inline constexpr std::uint32_t kMinCoveragePercent = 25;

// Judges every node with a finding kind. Reads only; never fails.
JudgedFindings judge_findings(const Graph& graph, const DeadCodeState& state, bool include_tests);

}  // namespace qov
