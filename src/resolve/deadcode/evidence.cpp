#include "resolve/deadcode/evidence.hpp"

#include <algorithm>
#include <limits>
#include <optional>
#include <iterator>
#include <span>
#include <tuple>

#include "core/error.hpp"
#include "core/parallel.hpp"
#include "resolve/names.hpp"

namespace qov {
namespace {

using G = EvidenceGroup;
constexpr std::array<EvidenceKindInfo, kEvidenceKindCount> kEvidence = {{
    {"no-incoming-edges", G::Structural, 0},
    {"incoming-only-from-dead-code", G::Structural, 0},
    {"in-cycle", G::Structural, 0},
    {"in-region", G::Structural, 0},
    {"name-matches-unresolved-site", G::Counter, -3},
    {"ambiguous-site-in-same-file", G::Counter, -3},
    {"language-lacks-visibility", G::Counter, -3},
    {"language-lacks-attributes", G::Counter, -3},
    {"language-lacks-value-references", G::Counter, -3},
    {"language-lacks-dispatch-model", G::Counter, -3},
    {"language-is-descriptor", G::Counter, -3},
    {"language-is-script-driven", G::Counter, -3},
    {"low-root-coverage", G::Counter, -3},
    {"implicitly-invokable-kind", G::Counter, -3},
    {"name-collides-with-screened-site", G::Counter, -3},
    {"public-visibility", G::Counter, -3},
    {"private-visibility", G::Supporting, 2},
    {"no-unresolved-site-with-name", G::Supporting, 2},
    {"no-ffi-export-in-file", G::Supporting, 2},
    {"language-signals-complete", G::Supporting, 2},
    {"not-reexported", G::Supporting, 2},
    {"single-file-blast-radius", G::Supporting, 2},
}};

// Receiver hints that stand for the callable's own class.
constexpr std::string_view kSelfReceivers[] = {"cls", "self", "Self", "this", "super"};

std::uint32_t count_of(const LanguageCounts& counts, std::string_view language) {
  const auto it = counts.find(language);
  return it == counts.end() ? 0 : it->second;
}

bool coverage_ok(const Reachability& reach, std::string_view language) {
  const std::uint32_t roots = count_of(reach.roots_by_language, language);
  const std::uint32_t callables = count_of(reach.callables_by_language, language);
  if (roots == 0 || callables == 0) return false;
  const std::uint64_t reachable = count_of(reach.reachable_by_language, language);
  return reachable * 100 / callables >= kMinCoveragePercent;
}

std::string file_path(const Graph& graph, FileId file) {
  const FileRecord* record = graph.files.find(file);
  return record == nullptr ? std::string() : record->path;
}

SiteRef site_ref(const Graph& graph, const AuditUnresolvedCall& call) {
  return SiteRef{file_path(graph, call.file), call.name, call.receiver_hint.str(), call.file, call.site_line};
}

std::string reason_text(const UnresolvedReason& reason) {
  return reason.kind == UnresolvedReasonKind::Other ? reason.detail.str() : std::string(reason.text());
}

DeadCodeEvidence item(EvidenceKind kind) {
  DeadCodeEvidence e;
  e.kind = kind;
  return e;
}

DeadCodeEvidence screened(std::string screen, std::uint32_t count) {
  DeadCodeEvidence e = item(EvidenceKind::NameCollidesWithScreenedSite);
  e.screen = std::move(screen);
  e.count = count;
  return e;
}

// A receiver written as a literal (`", ".join(parts)`, `b"".join`, `[].append`) is a value of a
// built-in type, never an object of a class of the analysed code. (A parenthesised receiver,
// `(a or b).close()`, may be anything.)
bool literal_receiver(std::string_view hint) {
  if (hint.empty()) return false;
  const char first = hint.front();
  if (first == '[' || first == '{' || (first >= '0' && first <= '9')) return true;
  // A string, after any prefix letters: "", f"", b'', rb"", ...
  const std::size_t quote = hint.find_first_of("\"'");
  return quote != std::string_view::npos && quote <= 2 &&
         hint.substr(0, quote).find_first_not_of("rRbBfFuU") == std::string_view::npos;
}

// What the unresolved calls of the callable's name say about it.
void name_evidence(const Graph& graph, const CallableNode& c, const EvidenceIndexes& indexes,
                   std::vector<DeadCodeEvidence>& out) {
  const LangNameKey key{c.language, c.simple_name};
  const UnresolvedByName::Calls* found = indexes.unresolved_by_name.find(key);
  if (found == nullptr) {
    out.push_back(item(EvidenceKind::NoUnresolvedSiteWithName));
    if (const auto ext = indexes.external_call_counts.find(key); ext != indexes.external_call_counts.end()) {
      out.push_back(screened("external", ext->second));
    }
    return;
  }
  const std::vector<const AuditUnresolvedCall*>& calls = *found;

  const AuditUnresolvedCall* first_ambiguous = nullptr;
  std::uint32_t ambiguous = 0;
  for (const AuditUnresolvedCall* call : calls) {
    if (call->file != c.file) continue;
    if (call->reason.kind != UnresolvedReasonKind::AmbiguousInFile &&
        call->reason.kind != UnresolvedReasonKind::ValueRefAmbiguous) {
      continue;
    }
    if (first_ambiguous == nullptr) first_ambiguous = call;
    ++ambiguous;
  }
  if (first_ambiguous != nullptr) {
    DeadCodeEvidence e = item(EvidenceKind::AmbiguousSiteInSameFile);
    e.site = site_ref(graph, *first_ambiguous);
    e.sites = ambiguous;
    e.file_local_candidates = first_ambiguous->candidates.file_local;
    out.push_back(std::move(e));
  }

  std::string_view owner;
  if (const auto qualifier = qualifier_of(c.qualified_name)) owner = type_head(*qualifier);
  const AuditUnresolvedCall* first_match = nullptr;
  std::uint32_t matches = 0;
  std::uint32_t same_file = 0;
  std::uint32_t owner_receivers = 0;
  std::uint32_t candidate_sites = 0;
  for (const AuditUnresolvedCall* call : calls) {
    const std::string_view hint = call->receiver_hint;
    const bool owner_hint = !owner.empty() && hint == owner;
    const bool self_hint = std::find(std::begin(kSelfReceivers), std::end(kSelfReceivers), hint) != std::end(kSelfReceivers);
    // A receiver that is neither this class nor a literal of a built-in type: a value of unknown type.
    const bool unknown_value = !hint.empty() && !self_hint && !owner_hint && !literal_receiver(hint);
    const bool python_candidates =
        c.language == "python" && call->reason.kind == UnresolvedReasonKind::CandidatesInOtherFiles;
    // A method called on a value of unknown type past the fan-out cap: any of the name may run.
    // In Python any object may be the receiver of a call whose type is unknown: every method of
    // the name is a candidate, linked or not.
    // A Go method called on a value of a type outside the tree, or of one no declaration
    // gives (`hj.Hijack()` on an http.Hijacker a wrapper took from the writer it wraps): the
    // value may be one of the tree's types, through an interface.
    const bool go_candidates = c.language == "go" && call->reason.kind == UnresolvedReasonKind::CandidatesInOtherFiles;
    const bool candidate_method =
        c.kind == CallableKind::Method && unknown_value &&
        (call->reason.kind == UnresolvedReasonKind::FanoutCapExceeded || python_candidates || go_candidates);
    // A Python function called off a module the analysed code does not hold
    // (`_frozen_importlib_external._install(...)`, the interpreter's alias of a module of the
    // tree) may be that call's target, as a method may be a call's on a value of unknown type.
    const bool module_function = c.kind == CallableKind::Function && unknown_value && python_candidates;
    if (!hint.empty() && !self_hint && !owner_hint && !candidate_method && !module_function) continue;
    if (first_match == nullptr) first_match = call;
    ++matches;
    if (call->file == c.file) ++same_file;
    if (owner_hint) ++owner_receivers;
    if (candidate_method || module_function) ++candidate_sites;
  }
  if (first_match != nullptr) {
    DeadCodeEvidence e = item(EvidenceKind::NameMatchesUnresolvedSite);
    e.name = c.simple_name;
    e.reason = reason_text(first_match->reason);
    e.site = site_ref(graph, *first_match);
    e.matches = matches;
    e.same_file = same_file;
    e.owner_receivers = owner_receivers;
    e.candidate_sites = candidate_sites;
    out.push_back(std::move(e));
  } else if (first_ambiguous == nullptr) {
    out.push_back(item(EvidenceKind::NoUnresolvedSiteWithName));
  }
}

void language_evidence(const LanguageProfile& p, std::vector<DeadCodeEvidence>& out) {
  if (p.visibility == SignalState::Missing) out.push_back(item(EvidenceKind::LanguageLacksVisibility));
  if (p.attributes == SignalState::Missing) out.push_back(item(EvidenceKind::LanguageLacksAttributes));
  if (p.value_references == SignalState::Missing) out.push_back(item(EvidenceKind::LanguageLacksValueReferences));
  if (p.dispatch_model == SignalState::Missing) out.push_back(item(EvidenceKind::LanguageLacksDispatchModel));
  if (p.tier == LanguageTier::Complete) out.push_back(item(EvidenceKind::LanguageSignalsComplete));
  if (p.tier == LanguageTier::ScriptDriven) out.push_back(item(EvidenceKind::LanguageIsScriptDriven));
}

void visibility_evidence(const CallableNode& c, std::vector<DeadCodeEvidence>& out) {
  EvidenceKind kind = EvidenceKind::PublicVisibility;
  switch (c.vis) {
    case Visibility::Public:
      kind = EvidenceKind::PublicVisibility;
      break;
    case Visibility::Internal:
    case Visibility::Private:
      kind = EvidenceKind::PrivateVisibility;
      break;
    case Visibility::Unknown:
    case Visibility::Protected:
      return;
  }
  DeadCodeEvidence e = item(kind);
  e.visibility = c.visibility.empty() ? std::string(text_of(c.vis)) : c.visibility;
  out.push_back(std::move(e));
}

// Counter-evidence by name, then structural, then supporting; one item per kind.
void order_evidence(std::vector<DeadCodeEvidence>& items) {
  std::stable_sort(items.begin(), items.end(), [](const DeadCodeEvidence& a, const DeadCodeEvidence& b) {
    const EvidenceKindInfo& x = evidence_info(a.kind);
    const EvidenceKindInfo& y = evidence_info(b.kind);
    if (x.group != y.group) return x.group < y.group;
    return x.name < y.name;
  });
  items.erase(std::unique(items.begin(), items.end(),
                          [](const DeadCodeEvidence& a, const DeadCodeEvidence& b) { return a.kind == b.kind; }),
              items.end());
}

// How strongly an item speaks against the finding: 2 decides a low band, 1 a medium one.
int strength(const DeadCodeEvidence& e) {
  switch (e.kind) {
    case EvidenceKind::AmbiguousSiteInSameFile:
    case EvidenceKind::LanguageIsScriptDriven:
      return 2;
    case EvidenceKind::NameMatchesUnresolvedSite:
      // A call on a value of unknown type that had this method among its candidates weighs
      // like a site in the same file.
      return e.same_file == 0 && e.owner_receivers == 0 && e.candidate_sites == 0 ? 1 : 2;
    case EvidenceKind::LanguageLacksVisibility:
    case EvidenceKind::LanguageLacksAttributes:
    case EvidenceKind::LanguageLacksValueReferences:
    case EvidenceKind::LanguageLacksDispatchModel:
    case EvidenceKind::ImplicitlyInvokableKind:
    case EvidenceKind::PublicVisibility:
      return 1;
    default:
      return 0;
  }
}

Confidence band_of(const std::vector<DeadCodeEvidence>& evidence, bool coverage_passed, const LanguageProfile& p,
                   std::uint32_t in_degree, bool coverage) {
  int d = coverage_passed ? 1 : 0;
  for (const DeadCodeEvidence& e : evidence) d = std::max(d, strength(e));
  if (d == 2) return Confidence::Low;
  if (d == 0) return Confidence::High;
  const bool signals_complete = p.tier == LanguageTier::Complete && p.visibility != SignalState::Missing &&
                                p.attributes != SignalState::Missing;
  const bool no_counter = std::none_of(evidence.begin(), evidence.end(), [](const DeadCodeEvidence& e) {
    return evidence_info(e.kind).group == EvidenceGroup::Counter;
  });
  return signals_complete && no_counter && in_degree == 0 && coverage ? Confidence::High : Confidence::Medium;
}

struct GateDecision {
  std::optional<WithheldReason> withheld;
  bool coverage_passed = false;
};

GateDecision gate(const LanguageProfile& p, FindingKind kind, const Reachability& reach, std::string_view language,
                  bool include_tests) {
  GateDecision d;
  switch (p.tier) {
    case LanguageTier::Descriptor:
      d.withheld = WithheldReason::DescriptorLanguage;
      break;
    case LanguageTier::ScriptDriven:
      if (kind != FindingKind::NeverReferenced) d.withheld = WithheldReason::ScriptDrivenLanguage;
      break;
    case LanguageTier::Complete:
    case LanguageTier::Incomplete:
      if (kind == FindingKind::NeverReferenced) break;
      if (coverage_ok(reach, language)) {
        d.coverage_passed = true;
      } else {
        d.withheld = count_of(reach.roots_by_language, language) != 0 ? WithheldReason::LowRootCoverage
                                                                      : WithheldReason::NoRoots;
      }
      break;
  }
  if (kind == FindingKind::OnlyUsedByTests && !include_tests) d.withheld = WithheldReason::TestsExcluded;
  return d;
}

// A callable that only dead code reaches is dead only if all its callers are, and each
// caller being dead is the doubt its own band states: it is reported one step below the
// least certain of the reported findings that call it (medium when they are all high, low
// under a medium one: a public function's helpers, whatever an interpreter-called entry
// point calls).
// A dead cycle is one unit: its members call each other, so only callers outside it say how
// dead it is. The components come sinks first, so walking them backwards meets every caller's
// final band before its callees. Dead callers that were withheld or dropped make no claim.
void bound_bands_by_dead_callers(const Adjacency& adj, const Reachability& reach, const Components& dead,
                                 std::vector<DeadCodeFinding>& findings, std::span<const std::uint32_t> nodes) {
  constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();
  std::vector<std::uint32_t> finding_at(adj.node_count, kNone);
  for (std::uint32_t f = 0; f < nodes.size(); ++f) finding_at[nodes[f]] = f;
  for (auto unit = dead.components.rbegin(); unit != dead.components.rend(); ++unit) {
    std::optional<Confidence> weakest;
    for (const std::uint32_t member : *unit) {
      for (const std::uint32_t s : adj.in_sources_of(member)) {
        const bool outside = dead.component_of[s] != dead.component_of[member];
        if (!reach.dead_mask[s] || finding_at[s] == kNone || !outside) continue;
        const Confidence band = findings[finding_at[s]].band;
        if (!weakest || band > *weakest) weakest = band;
      }
    }
    if (!weakest) continue;
    const Confidence bound = *weakest == Confidence::High ? Confidence::Medium : Confidence::Low;
    for (const std::uint32_t member : *unit) {
      if (finding_at[member] == kNone) continue;
      DeadCodeFinding& f = findings[finding_at[member]];
      // Only these are reached from dead code alone; a test-only callable is reached from tests.
      if (f.kind != FindingKind::ReachableOnlyFromDeadCode && f.kind != FindingKind::DeadCycle) continue;
      if (f.band < bound) f.band = bound;
    }
  }
}

}  // namespace

const EvidenceKindInfo& evidence_info(EvidenceKind kind) { return kEvidence[static_cast<std::size_t>(kind)]; }

namespace {

// What the gate decides for one node: no finding, withheld (counted under its reason),
// dropped (a test callable while tests are excluded: neither reported nor counted), or a
// finding to judge.
enum class NodeFate : std::uint8_t { None, Withheld, Dropped, Finding };

struct NodeGate {
  NodeFate fate = NodeFate::None;
  GateDecision decision;
  const CallableNode* callable = nullptr;
  const LanguageProfile* profile = nullptr;
};

NodeGate gate_node(const Graph& graph, const DeadCodeState& state, bool include_tests, std::uint32_t i) {
  NodeGate out;
  if (state.reach.finding_kind[i] == kNotAFinding) return out;
  const CallableNode& c = graph.callables.at_position(i).second;
  const auto profile = state.profiles.find(c.language);
  if (profile == state.profiles.end()) {
    invariant_failed("every candidate's language has a profile, since profiles cover every non-synthetic callable");
  }
  out.callable = &c;
  out.profile = &profile->second;
  out.decision =
      gate(profile->second, static_cast<FindingKind>(state.reach.finding_kind[i]), state.reach, c.language, include_tests);
  out.fate = out.decision.withheld    ? NodeFate::Withheld
             : c.test_role && !include_tests ? NodeFate::Dropped
                                             : NodeFate::Finding;
  return out;
}

// The finding of node `i`, which the gate let through, written into `f`.
void judge_node(const Graph& graph, const DeadCodeState& state, const NodeGate& gated, std::uint32_t i,
                DeadCodeFinding& f) {
  const Adjacency& adj = state.adjacency;
  const Reachability& reach = state.reach;
  const CallableNode& c = *gated.callable;
  const LanguageProfile& p = *gated.profile;
  const auto kind = static_cast<FindingKind>(reach.finding_kind[i]);
  std::vector<DeadCodeEvidence> evidence;
  const std::uint32_t in_degree = adj.in_degree(i);
  if (in_degree == 0) {
    evidence.push_back(item(EvidenceKind::NoIncomingEdges));
  } else {
    std::optional<std::uint32_t> first;
    std::uint32_t dead_edges = 0;
    for (std::uint32_t s : adj.in_sources_of(i)) {
      if (!reach.dead_mask[s]) continue;
      if (!first) first = s;
      ++dead_edges;
    }
    if (first) {
      DeadCodeEvidence e = item(EvidenceKind::IncomingOnlyFromDeadCode);
      e.first_caller = graph.callables.at_position(*first).second.id;
      e.caller_edges = dead_edges;
      evidence.push_back(std::move(e));
    }
  }
  const std::uint32_t component = state.components.component_of[i];
  const bool in_cycle = component != kNoComponent && state.components.components[component].size() >= 2;
  if (in_cycle) {
    DeadCodeEvidence e = item(EvidenceKind::InCycle);
    e.size = static_cast<std::uint32_t>(state.components.components[component].size());
    evidence.push_back(std::move(e));
  }
  name_evidence(graph, c, state.indexes, evidence);
  if (state.indexes.dynamic_use_names.contains(LangNameKey{c.language, c.simple_name})) {
    evidence.push_back(screened("reflection", 1));
  }
  language_evidence(p, evidence);
  if (c.kind == CallableKind::Constructor || c.kind == CallableKind::Destructor || c.kind == CallableKind::Property) {
    DeadCodeEvidence e = item(EvidenceKind::ImplicitlyInvokableKind);
    e.callable_kind = c.kind;
    evidence.push_back(std::move(e));
  }
  visibility_evidence(c, evidence);
  order_evidence(evidence);

  f.qualified_name = c.qualified_name;
  f.simple_name = c.simple_name;
  f.language = c.language;
  f.path = file_path(graph, c.file);
  f.signature_hint = c.signature_hint;
  f.visibility = c.visibility;
  f.id = c.id;
  f.file = c.file;
  f.start_line = c.start_line;
  f.end_line = c.end_line;
  f.lines = c.end_line < c.start_line ? 1 : c.end_line - c.start_line + 1;
  std::int32_t weight = 0;
  for (const DeadCodeEvidence& e : evidence) weight += evidence_info(e.kind).weight;
  f.score = static_cast<std::int32_t>(100 * weight + static_cast<std::int32_t>(std::min<std::uint32_t>(f.lines, 999)));
  f.band = band_of(evidence, gated.decision.coverage_passed, p, in_degree, coverage_ok(reach, c.language));
  f.region = state.region_of[i];
  f.out_degree = adj.out_degree(i);
  f.shape = in_cycle ? FindingShape::InCycle : in_degree > 0 ? FindingShape::HasCallers : FindingShape::NoCallers;
  f.kind = kind;
  f.callable_kind = c.kind;
  // A finding keeps its evidence to the end of the run: only the room it uses.
  evidence.shrink_to_fit();
  f.evidence = std::move(evidence);
}

}  // namespace

JudgedFindings judge_findings(const Graph& graph, const DeadCodeState& state, bool include_tests) {
  const std::uint32_t n =
      static_cast<std::uint32_t>(std::min<std::size_t>(state.adjacency.node_count, graph.callables.size()));
  // Each node is judged on its own, on the pool by stretches of nodes. The gate runs first
  // and counts each stretch's findings, so that every finding is written once, straight into
  // its place in the one list (in node order), and the withheld counts are joined in node
  // order, the first reason per key as in one pass.
  constexpr std::uint32_t kStretch = 2048;
  const std::size_t stretch_count = (n + kStretch - 1) / kStretch;
  struct Stretch {
    std::size_t findings = 0;
    std::size_t first = 0;  // its first finding's place in the list
    std::vector<std::tuple<std::string_view, std::uint8_t, WithheldReason>> withheld;
  };
  std::vector<Stretch> stretches(stretch_count);
  const auto nodes_of = [&](std::size_t k) {
    const auto from = static_cast<std::uint32_t>(k * kStretch);
    return std::pair{from, std::min(n, from + kStretch)};
  };
  parallel_for_indexed(stretch_count, [&](std::size_t k) {
    const auto [from, to] = nodes_of(k);
    for (std::uint32_t i = from; i < to; ++i) {
      const NodeGate gated = gate_node(graph, state, include_tests, i);
      if (gated.fate == NodeFate::Finding) ++stretches[k].findings;
      if (gated.fate != NodeFate::Withheld) continue;
      stretches[k].withheld.emplace_back(gated.callable->language, state.reach.finding_kind[i],
                                         *gated.decision.withheld);
    }
  });
  JudgedFindings out;
  std::size_t total = 0;
  for (Stretch& stretch : stretches) {
    stretch.first = total;
    total += stretch.findings;
    for (const auto& [language, kind, reason] : stretch.withheld) {
      auto [entry, fresh] = out.withheld.try_emplace({std::string(language), kind}, reason, 0u);
      ++entry->second.second;
    }
  }
  out.findings.resize(total);
  out.nodes.resize(total);
  parallel_for_indexed(stretch_count, [&](std::size_t k) {
    const auto [from, to] = nodes_of(k);
    std::size_t at = stretches[k].first;
    for (std::uint32_t i = from; i < to; ++i) {
      const NodeGate gated = gate_node(graph, state, include_tests, i);
      if (gated.fate != NodeFate::Finding) continue;
      judge_node(graph, state, gated, i, out.findings[at]);
      out.nodes[at++] = i;
    }
  });
  bound_bands_by_dead_callers(state.adjacency, state.reach, state.components, out.findings, out.nodes);
  return out;
}

}  // namespace qov
