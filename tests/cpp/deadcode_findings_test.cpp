// Reachability and finding kinds, language profiles, the withholding gate, evidence,
// scores and bands, on hand-made graphs.
#include <gtest/gtest.h>

#include <functional>

#include "deadcode_fixture.hpp"
#include "resolve/deadcode/analysis.hpp"
#include "resolve/deadcode/reach.hpp"

namespace qov {
namespace {

using deadcode_fixture::GraphBuilder;
using Strings = std::vector<std::string>;

// The finding kind of every node after the refinement: its code, or "-" for none.
Strings kinds_of(const Graph& graph) {
  // The order matters: classification fills dead_mask, the components are computed with that mask,
  // and the refinement uses them to tell cycles from plain dead callees. No roots are configured,
  // so those found come from the graph itself, such as `main` and `test_*`.
  const Adjacency adj = build_adjacency(graph);
  const RootSet roots = collect_roots(graph, {}, {}, {});
  Reachability reach = classify_reachability(graph, adj, roots);
  const Components components = strongly_connected_components(adj, reach.dead_mask);
  refine_unreachable(adj, components, reach);
  Strings out;
  for (std::uint8_t k : reach.finding_kind) {
    // The no-finding marker has to be tested before the cast, because it is not a FindingKind with
    // a code.
    out.emplace_back(k == kNotAFinding ? "-" : finding_kind_code(static_cast<FindingKind>(k)));
  }
  return out;
}

TEST(DeadCodeKinds, ClassificationAndRefinement) {
  struct Case {
    const char* name;
    std::vector<const char*> callables;  // simple names; "main" and "test_*" are roots in Python
    // Pairs of caller and callee, given as positions in `callables`. They are passed to edge() as
    // node numbers, so this relies on the builder numbering nodes from 0 in the order they are
    // added.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> edges;
    Strings kinds;
  };
  // D001 has no caller, D002 has dead callers, D003 sits in a cycle of several callables, and D004
  // is reached from tests alone. A lone self-caller is D002: it has an incoming edge but forms no
  // larger cycle. With x -> a and a <-> b, x is D001 while a and b stay D003 despite the caller
  // from outside. Being reached by a test outranks having a dead caller, so that case gives D004.
  const Case cases[] = {
      {"dead caller, its callee reached from dead code", {"a", "b"}, {{0, 1}}, {"D001", "D002"}},
      {"a dead chain", {"a", "b", "c"}, {{0, 1}, {1, 2}}, {"D001", "D002", "D002"}},
      {"two callables calling each other", {"main", "a", "b"}, {{1, 2}, {2, 1}}, {"-", "D003", "D003"}},
      {"a cycle and its never-referenced caller", {"x", "a", "b"}, {{0, 1}, {1, 2}, {2, 1}}, {"D001", "D003", "D003"}},
      {"a lone self-caller", {"main", "a"}, {{1, 1}}, {"-", "D002"}},
      {"called only by a test", {"test_a", "a"}, {{0, 1}}, {"-", "D004"}},
      {"called by a test and a live callable", {"main", "test_a", "a"}, {{0, 2}, {1, 2}}, {"-", "-", "-"}},
      {"tests reach it, a dead callable calls it", {"test_a", "dead", "a"}, {{0, 2}, {1, 2}}, {"-", "D001", "D004"}},
      {"callees of test-only code are test-only", {"test_a", "a", "b"}, {{0, 1}, {1, 2}}, {"-", "D004", "D004"}},
      {"a root nothing calls is no finding", {"main"}, {}, {"-"}},
      {"no roots at all", {"a", "b"}, {{0, 1}, {1, 0}}, {"D003", "D003"}},
  };
  for (const Case& c : cases) {
    GraphBuilder b;
    for (const char* name : c.callables) b.add(std::string("m.") + name);
    for (const auto& [from, to] : c.edges) b.edge(from, to);
    EXPECT_EQ(kinds_of(b.graph), c.kinds) << c.name;
  }
}

TEST(DeadCodeKinds, SyntheticNodesDestructorsAndDroppedEdges) {
  GraphBuilder b;
  const auto synth = b.add("<framework-entry>.x");
  b.node(synth).synthetic = true;
  const auto handler = b.add("m.handler");  // its only caller is synthetic and unreached: D005
  const auto dtor = b.add("m.C.drop");
  // Nothing calls this destructor, yet it is expected to be no finding, as destructors run without
  // a call in the source.
  b.node(dtor).kind = CallableKind::Destructor;
  const auto via_external = b.add("m.lib");  // only an external edge enters it: D001
  // The stdlib edge is left out in the same way. If it counted, this node would have a dead
  // caller, m.handler, and come out as D002 instead of D001.
  const auto via_stdlib = b.add("m.std");
  b.edge(synth, handler);
  b.edge(handler, via_external, ViaKind::External);
  b.edge(handler, via_stdlib, ViaKind::Stdlib);
  EXPECT_EQ(kinds_of(b.graph), (Strings{"-", "D005", "-", "D001", "D001"}));
}

// Python has five nodes but three counted callables: main, used and unused. The destructor and the
// synthetic node are left out of these totals. main and used are reachable, and main is the one
// root; the Go test counts once as callable, reachable and root.
TEST(DeadCodeKinds, PerLanguageCounts) {
  GraphBuilder b;
  const auto main = b.add("m.main");
  const auto used = b.add("m.used");
  b.add("m.unused");
  const auto dtor = b.add("m.C.drop");
  b.node(dtor).kind = CallableKind::Destructor;
  const auto synth = b.add("m.synth");
  b.node(synth).synthetic = true;
  b.add("g.TestX", "go");  // a test root
  b.edge(main, used);
  const Adjacency adj = build_adjacency(b.graph);
  const RootSet roots = collect_roots(b.graph, {}, {}, {});
  const Reachability r = classify_reachability(b.graph, adj, roots);
  EXPECT_EQ(r.callables_by_language, (LanguageCounts{{"go", 1}, {"python", 3}}));
  EXPECT_EQ(r.reachable_by_language, (LanguageCounts{{"go", 1}, {"python", 2}}));
  EXPECT_EQ(r.roots_by_language, (LanguageCounts{{"go", 1}, {"python", 1}}));
}

// Takes the capabilities from the registered plugins instead of a hand-made table, so the tiers,
// notes and scores expected below can change when a plugin's capabilities do. The keys are the
// plugin ids exactly as spelt, which is why "Bash" finds no entry.
CapabilityTable registry_capabilities() {
  PluginRegistry registry;
  build_plugin_registry(registry);
  CapabilityTable table;
  for (const LanguagePlugin* p : registry) table.emplace(std::string(p->id()), p->capabilities());
  return table;
}

// Runs the whole analysis on the builder's graph. Unresolved sites and dynamic uses reach it
// through the builder's extractions, and external calls through `audits`. Tests are excluded
// unless asked for, which withholds findings used by tests alone.
DeadCodeReport analyze(const GraphBuilder& b, bool include_tests = false,
                       std::span<const AuditFileRecord> audits = {}) {
  DeadCodeInputs inputs;
  inputs.capabilities = registry_capabilities();
  inputs.include_tests = include_tests;
  return analyze_dead_code(b.graph, audits, b.extractions, inputs);
}

// Returns a pointer into the report, so the report must outlive it, or null when the callable was
// not reported, whether it is live, withheld or dropped.
const DeadCodeFinding* finding(const DeadCodeReport& r, std::string_view qname) {
  for (const DeadCodeFinding& f : r.findings) {
    if (f.qualified_name == qname) return &f;
  }
  return nullptr;
}

// Keeps the order of the evidence, because the tests compare the order as well as the contents.
Strings evidence_names(const DeadCodeFinding& f) {
  Strings out;
  for (const DeadCodeEvidence& e : f.evidence) out.emplace_back(evidence_info(e.kind).name);
  return out;
}

// Each language gets just the facts needed to switch one signal on or leave it off, so a signal
// found Present can be traced to a single node or edge below.
TEST(DeadCodeProfiles, SignalsTiersNotesAndCounts) {
  GraphBuilder b;
  const FileId py = b.file("a.py", "python");
  b.file("b.py", "python");
  b.file("<external>", "bash");  // a pseudo-file counts
  b.add("m.f", "python", py);
  const auto synth = b.add("m.s", "python", py);
  b.node(synth).synthetic = true;
  const auto dtor = b.add("m.C.__del__", "python", py);
  b.node(dtor).kind = CallableKind::Destructor;
  const auto sol = b.add("c.f", "go");
  b.node(sol).visibility = "pub";  // a visibility text makes the signal present
  const auto elixir = b.add("e.f", "elixir");
  b.node(elixir).attributes = {"@doc"};
  // The attribute makes the attributes signal present for Elixir, and the trait target makes its
  // dispatch model present. Its visibility is left unset and must stay Missing.
  b.node(elixir).trait_impl_target = "Proto";
  const auto target = b.add("x.t", "zig");
  b.edge(elixir, target, ViaKind::Reference);  // a value reference into Zig
  b.add("s.f", "bash");
  b.add("s.g", "Bash");    // not the registry's id: judged by the capability rule
  b.add("p.f", "proto");
  const auto only_synth = b.add("k.x", "lua");
  b.node(only_synth).synthetic = true;

  const LanguageProfiles p = build_language_profiles(b.graph, registry_capabilities());
  Strings langs;
  for (const auto& [l, profile] : p) langs.push_back(l);
  // Capital letters sort before small ones, so "Bash" comes first and is kept apart from "bash".
  // Lua has nothing but a synthetic callable and gets no profile.
  EXPECT_EQ(langs, (Strings{"Bash", "bash", "elixir", "go", "proto", "python", "zig"}));  // no lua
  const LanguageProfile& python = p.at("python");
  EXPECT_EQ(python.tier, LanguageTier::Complete);
  EXPECT_EQ(python.notes, Strings{"getattr/setattr and other string-dispatched calls"});
  EXPECT_EQ(python.files, 2u);
  // m.f and the destructor make two; m.s is synthetic. This differs from callables_by_language in
  // the previous test, where a destructor is not counted.
  EXPECT_EQ(python.callables, 2u);  // destructors count, synthetic callables do not
  EXPECT_EQ(p.at("bash").tier, LanguageTier::ScriptDriven);
  // The one bash file is the pseudo-file `<external>`; the two shell callables were added without
  // a file of that language.
  EXPECT_EQ(p.at("bash").files, 1u);
  // The tier comes from the exact language id: "bash" is script-driven, while "Bash" matches no
  // plugin and falls to Incomplete with its signals missing.
  EXPECT_EQ(p.at("Bash").tier, LanguageTier::Incomplete);
  EXPECT_EQ(p.at("Bash").reexports, SignalState::Missing);
  EXPECT_EQ(p.at("proto").tier, LanguageTier::Descriptor);
  EXPECT_EQ(p.at("go").visibility, SignalState::Present);
  EXPECT_EQ(p.at("go").attributes, SignalState::Missing);
  EXPECT_EQ(p.at("go").tier, LanguageTier::Incomplete);
  const LanguageProfile& ex = p.at("elixir");
  EXPECT_EQ(ex.visibility, SignalState::Missing);
  EXPECT_EQ(ex.attributes, SignalState::Present);
  EXPECT_EQ(ex.dispatch_model, SignalState::Present);
  EXPECT_EQ(p.at("zig").value_references, SignalState::Present);
  EXPECT_EQ(p.at("zig").visibility, SignalState::Missing);
  EXPECT_EQ(p.at("Bash").value_references, SignalState::Missing);
}

// One never-referenced Python callable `m.f` beside `main`, changed by `edit`.
template <class Edit>
const DeadCodeFinding lone_finding(Edit edit, bool include_tests = false) {
  GraphBuilder b;
  const FileId file = b.file("m.py", "python");
  b.add("m.main", "python", file);
  const auto f = b.add("m.C.f", "python", file, 10);
  b.node(f).vis = Visibility::Private;
  // The edit runs after the private default is set, so it can override it, and before the
  // analysis, so that sites and files it adds are seen.
  edit(b, f, file);
  const DeadCodeReport r = analyze(b, include_tests);
  const DeadCodeFinding* found = finding(r, "m.C.f");
  // The finding is copied because the report ends with this function. When there is none, a
  // default record comes back and the caller's comparisons fail, with no null pointer to follow.
  return found ? *found : DeadCodeFinding{};
}

TEST(DeadCodeEvidence, NameVisibilityKindAndScreens) {
  using B = GraphBuilder;
  // Scores move by fixed steps from the protected case at 401: private adds 200 to give 601, and
  // public takes 300 to give 101. A matching unresolved site brings 601 down to 101; a screened
  // name or an implicitly invoked kind brings it to 301. The band is not read off the score: 101
  // goes with Medium for a public callable and with Low for a self call. Evidence that speaks
  // against the finding stands first in each list.
  struct Case {
    const char* name;
    std::function<void(B&, std::uint32_t, FileId)> edit;
    Strings evidence;
    std::int32_t score;
    Confidence band;
  };
  const auto nothing = [](B&, std::uint32_t, FileId) {};
  const Case cases[] = {
      {"private, complete, no site", nothing,
       {"no-incoming-edges", "language-signals-complete", "no-unresolved-site-with-name", "private-visibility"}, 601,
       Confidence::High},
      {"public", [](B& b, std::uint32_t f, FileId) { b.node(f).vis = Visibility::Public; },
       {"public-visibility", "no-incoming-edges", "language-signals-complete", "no-unresolved-site-with-name"}, 101,
       Confidence::Medium},
      {"protected says nothing", [](B& b, std::uint32_t f, FileId) { b.node(f).vis = Visibility::Protected; },
       {"no-incoming-edges", "language-signals-complete", "no-unresolved-site-with-name"}, 401, Confidence::High},
      {"self call of the name in the same file",
       [](B& b, std::uint32_t, FileId file) { b.unresolved("f", file, UnresolvedReasonKind::NoCandidateInFile, "self"); },
       {"name-matches-unresolved-site", "no-incoming-edges", "language-signals-complete", "private-visibility"}, 101,
       Confidence::Low},
      {"bare call of the name in another file",
       [](B& b, std::uint32_t, FileId) {
         // The site is in another file and has no receiver, so it may mean some other `f`. The
         // score drops as for a self call, but the band stops at Medium.
         b.unresolved("f", b.file("o.py", "python"), UnresolvedReasonKind::NoCandidateCrossFile);
       },
       {"name-matches-unresolved-site", "no-incoming-edges", "language-signals-complete", "private-visibility"}, 101,
       Confidence::Medium},
      {"a call on another receiver only",
       [](B& b, std::uint32_t, FileId file) { b.unresolved("f", file, UnresolvedReasonKind::NoCandidateInFile, "obj"); },
       {"no-incoming-edges", "language-signals-complete", "no-unresolved-site-with-name", "private-visibility"}, 601,
       Confidence::High},
      {"a call through the owner's name elsewhere",
       [](B& b, std::uint32_t, FileId) {
         // The receiver `C` is the owner in m.C.f. That ties the site to this callable even from
         // another file, so the band is Low and not Medium as for the bare call.
         b.unresolved("f", b.file("o.py", "python"), UnresolvedReasonKind::NoCandidateCrossFile, "C");
       },
       {"name-matches-unresolved-site", "no-incoming-edges", "language-signals-complete", "private-visibility"}, 101,
       Confidence::Low},
      {"ambiguous in its own file",
       [](B& b, std::uint32_t, FileId file) { b.unresolved("f", file, UnresolvedReasonKind::AmbiguousInFile, "obj"); },
       {"ambiguous-site-in-same-file", "no-incoming-edges", "language-signals-complete", "private-visibility"}, 101,
       Confidence::Low},
      {"a dynamic use of the name",
       [](B& b, std::uint32_t, FileId) {
         // A dynamic use is not an unresolved site, so the entry saying there is no such site
         // stays beside the collision. The score falls by 300 and the band remains High.
         b.extraction("python").dynamic_uses.push_back({"f", "getattr", 1, 0});
       },
       {"name-collides-with-screened-site", "no-incoming-edges", "language-signals-complete",
        "no-unresolved-site-with-name", "private-visibility"},
       301, Confidence::High},
      {"a constructor", [](B& b, std::uint32_t f, FileId) { b.node(f).kind = CallableKind::Constructor; },
       {"implicitly-invokable-kind", "no-incoming-edges", "language-signals-complete", "no-unresolved-site-with-name",
        "private-visibility"},
       301, Confidence::Medium},
      {"5,000 lines", [](B& b, std::uint32_t f, FileId) { b.node(f).end_line = 5009; },
       {"no-incoming-edges", "language-signals-complete", "no-unresolved-site-with-name", "private-visibility"}, 1599,
       Confidence::High},
  };
  for (const Case& c : cases) {
    const DeadCodeFinding f = lone_finding(c.edit);
    EXPECT_EQ(evidence_names(f), c.evidence) << c.name;
    EXPECT_EQ(f.score, c.score) << c.name;
    EXPECT_EQ(f.band, c.band) << c.name;
  }
}

TEST(DeadCodeEvidence, Payloads) {
  GraphBuilder b;
  const FileId file = b.file("m.py", "python");
  const FileId other = b.file("o.py", "python");
  b.add("m.main", "python", file);
  const auto f = b.add("m.C.f", "python", file, 4);
  b.node(f).vis = Visibility::Public;
  // The language's own wording is kept beside the Visibility value and is what the evidence shows.
  b.node(f).visibility = "pub(crate)";
  b.unresolved("f", other, UnresolvedReasonKind::NoCandidateCrossFile, "x");
  b.unresolved("f", file, UnresolvedReasonKind::ValueRefAmbiguous, "x", 7).candidates.file_local = 3;
  b.unresolved("f", file, UnresolvedReasonKind::AmbiguousInFile, "C", 8);
  auto& odd = b.unresolved("f", other, UnresolvedReasonKind::Other, "", 9);
  odd.reason.detail = "macro-expansion";
  std::vector<AuditFileRecord> audits(1);
  audits[0].language = "python";
  audits[0].external_calls.resize(2);
  // This external call has the same name, but the expected list holds no screened-site entry for
  // it: the match with an unresolved site is reported instead.
  audits[0].external_calls[0].name = "f";
  const DeadCodeReport r = analyze(b, false, audits);
  const DeadCodeFinding* found = finding(r, "m.C.f");
  ASSERT_NE(found, nullptr);
  ASSERT_EQ(evidence_names(*found), (Strings{"ambiguous-site-in-same-file", "name-matches-unresolved-site",
                                             "public-visibility", "no-incoming-edges", "language-signals-complete"}));
  const DeadCodeEvidence& ambiguous = found->evidence[0];
  EXPECT_EQ(ambiguous.sites, 2u);
  EXPECT_EQ(ambiguous.file_local_candidates, 3u);
  EXPECT_EQ(ambiguous.site, (SiteRef{"m.py", "f", "x", file, 7}));
  const DeadCodeEvidence& name = found->evidence[1];
  EXPECT_EQ(name.name, "f");
  EXPECT_EQ(name.reason, "ambiguous-in-file");  // the first record whose receiver matches
  EXPECT_EQ(name.site, (SiteRef{"m.py", "f", "C", file, 8}));
  EXPECT_EQ(name.matches, 2u);
  EXPECT_EQ(name.same_file, 1u);
  EXPECT_EQ(name.owner_receivers, 1u);
  EXPECT_EQ(found->evidence[2].visibility, "pub(crate)");
  EXPECT_EQ(found->band, Confidence::Low);
  EXPECT_EQ(found->lines, 1u);
  EXPECT_EQ(found->shape, FindingShape::NoCallers);
}

TEST(DeadCodeEvidence, OtherReasonTextAndExternalScreen) {
  GraphBuilder b;
  const FileId file = b.file("m.py", "python");
  b.add("m.main", "python", file);
  b.add("m.g", "python", file);
  auto& odd = b.unresolved("g", file, UnresolvedReasonKind::Other);
  odd.reason.detail = "macro-expansion";
  b.add("m.h", "python", file);
  std::vector<AuditFileRecord> audits(1);
  audits[0].language = "python";
  audits[0].external_calls.resize(2);
  audits[0].external_calls[0].name = "h";
  audits[0].external_calls[1].name = "h";
  b.extraction("python").dynamic_uses.push_back({"h", "getattr", 1, 0});
  const DeadCodeReport r = analyze(b, false, audits);
  // A reason of kind Other has no fixed text, so its detail string is shown in its place.
  EXPECT_EQ(finding(r, "m.g")->evidence[0].reason, "macro-expansion");
  // The external screen and the reflective one collapse to the external, pushed first.
  const DeadCodeFinding& h = *finding(r, "m.h");
  EXPECT_EQ(evidence_names(h), (Strings{"name-collides-with-screened-site", "no-incoming-edges",
                                        "language-signals-complete", "no-unresolved-site-with-name"}));
  EXPECT_EQ(h.evidence[0].screen, "external");
  // The two external calls of `h` are counted; the getattr use is not added to them.
  EXPECT_EQ(h.evidence[0].count, 2u);
}

// The external screen's count adds up the calls of every file, however many files there are.
TEST(DeadCodeEvidence, ExternalScreenCountsTheCallsOfEveryFile) {
  GraphBuilder b;
  const FileId file = b.file("m.py", "python");
  b.add("m.main", "python", file);
  b.add("m.h", "python", file);
  std::vector<AuditFileRecord> audits(1000);
  for (std::size_t i = 0; i < audits.size(); ++i) {
    audits[i].language = "python";
    // The indices 0 to 998 form 333 groups of 0 + 1 + 2 = 3 calls, which is 999, and index 999
    // adds none. Dropping or double-counting a file that has calls would change the total.
    audits[i].external_calls.resize(i % 3);  // 0, 1 or 2 calls of h per file
    for (auto& call : audits[i].external_calls) call.name = "h";
  }
  const DeadCodeReport r = analyze(b, false, audits);
  const DeadCodeFinding& h = *finding(r, "m.h");
  EXPECT_EQ(h.evidence[0].screen, "external");
  EXPECT_EQ(h.evidence[0].count, 999u);
}

TEST(DeadCodeGate, CoverageScriptDescriptorAndTests) {
  GraphBuilder b;
  // Python: main reaches one of six callables: the unreachable callee is withheld.
  const auto main = b.add("m.main");
  // m.dead has no caller and is reported whatever the coverage; its callee is the one the gate
  // holds back. With the helper added below there are six Python callables and one is reachable,
  // about 17%, under the 25% the gate needs.
  const auto dead = b.add("m.dead");
  const auto callee = b.add("m.callee");
  b.add("m.w1");
  b.add("m.w2");
  b.edge(dead, callee);
  (void)main;
  // Go without roots: a never-referenced finding is reported, an unreachable one withheld.
  const auto g1 = b.add("g.a", "go");
  const auto g2 = b.add("g.b", "go");
  b.edge(g1, g2);
  // Bash: never referenced is reported (low); unreachable is withheld.
  const auto s1 = b.add("s.a", "bash");
  const auto s2 = b.add("s.b", "bash");
  b.edge(s1, s2);
  // Proto: everything withheld, never-referenced included.
  b.add("p.a", "proto");
  // Only used by tests, in Java: withheld while tests are excluded.
  const auto jt = b.add("j.test_a", "java");
  const auto ju = b.add("j.u", "java");
  b.edge(jt, ju);
  // A test helper (test role) never referenced: dropped without being counted.
  const auto helper = b.add("m.helper_for_tests");
  // The role marks it as test code although nothing calls it. It is dropped while tests are
  // excluded and leaves no withheld entry, yet it still counts as a candidate below.
  b.node(helper).test_role = TestRole::Support;
  b.node(helper).vis = Visibility::Private;

  const DeadCodeReport r = analyze(b);
  Strings reported;
  for (const DeadCodeFinding& f : r.findings) reported.push_back(f.qualified_name);
  // Sorted by name because this test is about which findings appear, not how the report ranks
  // them.
  std::sort(reported.begin(), reported.end());
  EXPECT_EQ(reported, (Strings{"g.a", "m.dead", "m.w1", "m.w2", "s.a"}));
  const std::vector<WithheldEntry> withheld = {
      {"bash", 1, FindingKind::ReachableOnlyFromDeadCode, WithheldReason::ScriptDrivenLanguage},
      {"go", 1, FindingKind::ReachableOnlyFromDeadCode, WithheldReason::NoRoots},
      {"java", 1, FindingKind::OnlyUsedByTests, WithheldReason::TestsExcluded},
      {"proto", 1, FindingKind::NeverReferenced, WithheldReason::DescriptorLanguage},
      {"python", 1, FindingKind::ReachableOnlyFromDeadCode, WithheldReason::LowRootCoverage},
  };
  EXPECT_EQ(r.withheld, withheld);
  EXPECT_EQ(finding(r, "s.a")->band, Confidence::Low);
  EXPECT_EQ(evidence_names(*finding(r, "s.a"))[0], "language-is-script-driven");
  EXPECT_EQ(r.candidate_count, 11u);  // 5 reported + 5 withheld + 1 dropped test helper

  // With tests included the test-only callable and the helper are reported.
  const DeadCodeReport all = analyze(b, true);
  // Including tests lifts both exclusions: the Java callable leaves the withheld list and the
  // helper is no longer dropped.
  EXPECT_NE(finding(all, "j.u"), nullptr);
  EXPECT_NE(finding(all, "m.helper_for_tests"), nullptr);
  EXPECT_EQ(finding(all, "j.u")->kind, FindingKind::OnlyUsedByTests);
}

// A callable that only dead code calls is never more certainly dead than the most certain of
// its reported callers, down a chain and around a cycle; a more certain caller changes nothing.
TEST(DeadCodeBands, NoMoreCertainThanTheDeadCallers) {
  GraphBuilder b;
  const FileId file = b.file("m.py", "python");
  const auto main = b.add("m.main", "python", file);
  // These live callables keep the coverage gate open: main and four callees make 5 of 13
  // reachable, about 38%. Without them it would be 1 of 9, and the callables with dead callers
  // would be withheld and have no band to check.
  for (const char* name : {"m.live", "m.live2", "m.live3", "m.live4"}) b.edge(main, b.add(name, "python", file));
  const auto doubtful = b.add("m.doubtful", "python", file);  // its name is called on self: low
  b.unresolved("doubtful", file, UnresolvedReasonKind::NoCandidateInFile, "self");
  // Its low number matters: one pass in node order would judge _tail before _deeper had been
  // lowered, and leave it too certain.
  const auto tail = b.add("m._tail", "python", file);  // numbered before the chain that reaches it
  const auto helper = b.add("m._helper", "python", file);
  const auto deeper = b.add("m._deeper", "python", file);
  const auto ring_a = b.add("m._ring_a", "python", file);
  const auto ring_b = b.add("m._ring_b", "python", file);
  const auto sure = b.add("m._sure", "python", file);  // private, nothing says it lives: high
  const auto sure_helper = b.add("m._sure_helper", "python", file);
  // All are private, so visibility cannot be what lowers a band here.
  for (const auto n : {doubtful, tail, helper, deeper, ring_a, ring_b, sure, sure_helper}) {
    b.node(n).vis = Visibility::Private;
  }
  b.edge(doubtful, helper);
  b.edge(helper, deeper);
  b.edge(deeper, tail);
  b.edge(doubtful, ring_a);
  // The two ring members call each other, so neither may keep the other's band up; the doubt has
  // to enter from m.doubtful and hold for the whole cycle.
  b.edge(ring_a, ring_b);
  b.edge(ring_b, ring_a);
  b.edge(sure, sure_helper);

  const DeadCodeReport r = analyze(b);
  // _sure_helper is Medium although its caller is High, because a callable with dead callers is
  // Medium at best. A caller can lower a band but not raise it.
  const std::pair<const char*, Confidence> want[] = {
      {"m.doubtful", Confidence::Low},    {"m._helper", Confidence::Low},  {"m._deeper", Confidence::Low},
      {"m._tail", Confidence::Low},
      {"m._ring_a", Confidence::Low},     {"m._ring_b", Confidence::Low},  {"m._sure", Confidence::High},
      {"m._sure_helper", Confidence::Medium},
  };
  for (const auto& [name, band] : want) {
    const DeadCodeFinding* f = finding(r, name);
    ASSERT_NE(f, nullptr) << name;
    EXPECT_EQ(f->band, band) << name;
  }
  // The evidence and the score stay what the callable's own facts give.
  EXPECT_EQ(evidence_names(*finding(r, "m._helper")),
            (Strings{"incoming-only-from-dead-code", "language-signals-complete", "no-unresolved-site-with-name",
                     "private-visibility"}));
  // One is Low and the other Medium, yet the scores agree: the callers' doubt changes the band and
  // leaves the score alone.
  EXPECT_EQ(finding(r, "m._helper")->score, finding(r, "m._sure_helper")->score);
}

// Pins the edge of the coverage gate: main is 1 of 4 callables, exactly 25%, and that passes. One
// more dead callable would make it 20% and withhold m.callee.
TEST(DeadCodeGate, TwentyFivePercentIsEnough) {
  GraphBuilder b;
  b.add("m.main");
  const auto dead = b.add("m.dead");
  const auto callee = b.add("m.callee");
  b.add("m.w1");
  b.edge(dead, callee);
  const DeadCodeReport r = analyze(b);
  const DeadCodeFinding* f = finding(r, "m.callee");
  ASSERT_NE(f, nullptr);  // 1 of 4 reachable
  EXPECT_EQ(f->kind, FindingKind::ReachableOnlyFromDeadCode);
  EXPECT_EQ(f->band, Confidence::Medium);  // passed the coverage test: medium at best
  EXPECT_EQ(evidence_names(*f)[0], "incoming-only-from-dead-code");
  // The payload names the dead caller by its id and counts the edges from such callers, here the
  // single one from m.dead.
  EXPECT_EQ(f->evidence[0].first_caller, b.id(dead));
  EXPECT_EQ(f->evidence[0].caller_edges, 1u);
  EXPECT_EQ(f->shape, FindingShape::HasCallers);
  // Out-degree counts the callable's own calls, not its callers: m.callee calls nothing, and
  // m.dead calls m.callee.
  EXPECT_EQ(f->out_degree, 0u);
  EXPECT_EQ(finding(r, "m.dead")->out_degree, 1u);
}

}  // namespace
}  // namespace qov
