// The dead-code report: findings order, regions, language summaries, counts and texts.
#include <gtest/gtest.h>

#include "deadcode_fixture.hpp"
#include "format/deadcode_banner.hpp"
#include "resolve/deadcode/analysis.hpp"

namespace qov {
namespace {

using deadcode_fixture::GraphBuilder;
using Ids = std::vector<CallableId>;

// Runs the whole analysis on hand-made graphs and checks the finished report: order of findings,
// regions, summaries per language, withheld entries and totals. `analyze` gives each test the same
// inputs, with the capabilities of every registered plugin, so results differ only through the
// graph and extractions in the `GraphBuilder`. Callables are node numbers while a graph is built;
// findings and region members are compared by `CallableId`, but a region is still named by a node
// number.
DeadCodeReport analyze(const GraphBuilder& b) {
  DeadCodeInputs inputs;
  PluginRegistry registry;
  build_plugin_registry(registry);
  for (const LanguagePlugin* p : registry) inputs.capabilities.emplace(std::string(p->id()), p->capabilities());
  inputs.confidence = "medium";
  inputs.config_path = "conf/qov-deadcode.toml";
  return analyze_dead_code(b.graph, {}, b.extractions, inputs);
}

TEST(DeadCodeReport, OrderRegionsSummariesAndCounts) {
  GraphBuilder b;
  const FileId f1 = b.file("a-b/x.py", "python");  // first in the file map, second by path
  const FileId f2 = b.file("a/y.py", "python");
  const auto main = b.add("m.main", "python", f1);
  const auto caller = b.add("m.caller", "python", f2, 1);
  const auto c1 = b.add("m.c1", "python", f1, 10);
  const auto c2 = b.add("m.c2", "python", f2, 20);
  const auto proto = b.add("p.only", "proto");  // withheld; its file is not in the graph
  const auto lone = b.add("m.lone", "python", f1, 30);
  const auto live = b.add("m.live", "python", f1);
  // It shares file and line with `lone` and is added later, so only the name can put it first
  // among the findings.
  const auto alone = b.add("m.alone", "python", f1, 30);
  const auto dtor = b.add("m.C.drop", "python", f1);
  b.node(dtor).kind = CallableKind::Destructor;
  // These span three lines each, while `c2` keeps its single line; the region's `total_lines`
  // below depends on it.
  for (auto n : {caller, c1, lone, alone}) b.node(n).end_line = b.node(n).start_line + 2;
  b.edge(main, live);
  b.edge(caller, c1);
  b.edge(c1, c2);
  b.edge(c2, c1);
  // An external edge does not count as a call here, so `lone` stays dead although a live callable
  // points at it.
  b.edge(main, lone, ViaKind::External);
  b.unresolved("unrelated", f1, UnresolvedReasonKind::NoCandidateInFile);

  const DeadCodeReport r = analyze(b);
  EXPECT_EQ(r.confidence, "medium");
  EXPECT_EQ(r.config_path, "conf/qov-deadcode.toml");
  EXPECT_EQ(r.coverage_gate, "enabled:min-coverage-25pct");

  // `c1` comes before `c2` although a-b/ sorts after a/, so the path does not settle the order of
  // these two.
  Ids order;
  for (const DeadCodeFinding& f : r.findings) order.push_back(f.id);
  // High first, then by score, path (component-wise: a/ before a-b/), line and name.
  EXPECT_EQ(order, (Ids{b.id(caller), b.id(alone), b.id(lone), b.id(c1), b.id(c2)}));
  EXPECT_EQ(r.findings[3].kind, FindingKind::DeadCycle);
  // The size is the number of members in the cycle, `c1` and `c2`; `caller` leads into it but is
  // no part of it.
  EXPECT_EQ(r.findings[3].evidence[0].size, 2u);  // "in-cycle" sorts before "incoming-…"
  EXPECT_EQ(r.findings[3].evidence[1].first_caller, b.id(caller));
  // `c1` is entered from `caller` and from `c2`, both dead.
  EXPECT_EQ(r.findings[3].evidence[1].caller_edges, 2u);
  EXPECT_EQ(r.findings[3].shape, FindingShape::InCycle);
  EXPECT_EQ(r.findings[3].region, caller);

  ASSERT_EQ(r.regions.size(), 4u);
  const DeadRegion& cycle = r.regions[0];
  EXPECT_EQ(cycle.region, caller);
  EXPECT_EQ(cycle.members, (Ids{b.id(caller), b.id(c1), b.id(c2)}));
  // `caller` is the only member that nothing calls, so the region is entered there.
  EXPECT_EQ(cycle.entries, Ids{b.id(caller)});
  EXPECT_EQ(cycle.cycles, std::vector<Ids>{(Ids{b.id(c1), b.id(c2)})});
  // The files are in id order, not in member or path order: the first member, `caller`, lies in
  // `f2`, whose path also sorts first.
  EXPECT_EQ(cycle.files, (std::vector<FileId>{f1, f2}));
  EXPECT_EQ(cycle.languages, std::vector<std::string>{"python"});
  // Three lines each for `caller` and `c1` and one for `c2` make 7.
  EXPECT_EQ(cycle.total_lines, 7u);
  EXPECT_EQ(cycle.band, Confidence::Medium);  // the weakest of its findings
  // A withheld callable still forms a region, although it yields no finding.
  EXPECT_EQ(r.regions[1].region, proto);
  EXPECT_EQ(r.regions[1].band, Confidence::Low);  // no member has a finding
  EXPECT_EQ(r.regions[1].files, std::vector<FileId>{FileId{0}});
  EXPECT_EQ(r.regions[2].members, Ids{b.id(lone)});
  EXPECT_EQ(r.regions[2].entries, Ids{b.id(lone)});
  EXPECT_EQ(r.regions[2].band, Confidence::High);
  EXPECT_EQ(r.regions[3].region, alone);

  ASSERT_EQ(r.languages.size(), 2u);
  const LanguageSummary& proto_summary = r.languages[0];
  EXPECT_EQ(proto_summary.language, "proto");
  EXPECT_EQ(proto_summary.findings, 0u);
  EXPECT_TRUE(proto_summary.degraded);
  EXPECT_EQ(r.withheld, (std::vector<WithheldEntry>{
                            {"proto", 1, FindingKind::NeverReferenced, WithheldReason::DescriptorLanguage}}));
  const LanguageSummary& py = r.languages[1];
  EXPECT_EQ(py.root_kinds, std::vector<std::string>{"builtin:main"});
  EXPECT_EQ(py.files, 2u);
  EXPECT_EQ(py.callables, 8u);  // the profile counts the destructor
  EXPECT_EQ(py.roots, 1u);
  EXPECT_EQ(py.reachable, 2u);
  EXPECT_EQ(py.findings, 5u);
  // The share is cut, not rounded: 200 / 7 is 28.57 and gives 28, still above the 25 percent named
  // in `coverage_gate`.
  EXPECT_EQ(py.coverage_percent, 28u);  // 2 of the 7 callables that can be findings
  EXPECT_FALSE(py.degraded);
  EXPECT_EQ(py.tier, LanguageTier::Complete);

  // Nine callables were added. This total leaves out the destructor but includes the proto one,
  // whereas the Python summary does the reverse, so both reach 8 from different sets.
  EXPECT_EQ(r.callable_count, 8u);
  // The external edge is counted here, though it makes nothing reachable.
  EXPECT_EQ(r.edge_count, 5u);
  EXPECT_EQ(r.unresolved_count, 1u);
  EXPECT_EQ(r.root_count, 1u);
  // The candidates are the five findings plus the withheld proto callable.
  EXPECT_EQ(r.candidate_count, 6u);
  EXPECT_EQ(r.finding_count, 5u);
  EXPECT_EQ(r.region_count, 4u);
  ASSERT_EQ(r.roots.size(), 1u);
  EXPECT_EQ(r.roots[0].reason, "entry point `main`");
  EXPECT_TRUE(r.unmatched_entries.empty());
}

// Files the graph does not hold have the same (empty) path: their findings tie on it and
// go by line.
TEST(DeadCodeReport, FindingsOfFilesOutsideTheGraphTieOnThePath) {
  GraphBuilder b;
  const FileId here = b.file("m.py", "python");
  const auto main = b.add("m.main", "python", here);
  // It is added before `early`, so plain insertion order would give the wrong result.
  const auto late = b.add("m._late", "python", FileId{7}, 20);
  const auto early = b.add("m._early", "python", FileId{3}, 10);
  b.edge(main, main);
  const DeadCodeReport r = analyze(b);
  Ids order;
  for (const DeadCodeFinding& f : r.findings) order.push_back(f.id);
  EXPECT_EQ(order, (Ids{b.id(early), b.id(late)}));
}

TEST(DeadCodeReport, CoverageGateNeedsANonTestRoot) {
  GraphBuilder none;
  none.add("m.f");
  EXPECT_EQ(analyze(none).coverage_gate, "disabled:no-roots-found");
  GraphBuilder tests;
  // A name that matches a test convention makes a test root, and such a root alone leaves the gate
  // as disabled as having none.
  tests.add("m.test_f");
  EXPECT_EQ(analyze(tests).coverage_gate, "disabled:no-roots-found");
}

TEST(DeadCodeReport, EmptyGraph) {
  GraphBuilder b;
  const DeadCodeReport r = analyze(b);
  EXPECT_TRUE(r.findings.empty());
  EXPECT_TRUE(r.regions.empty());
  // Summaries follow the graph: the inputs hold capabilities for each plugin, yet no language is
  // listed.
  EXPECT_TRUE(r.languages.empty());
  EXPECT_EQ(r.candidate_count, 0u);
}

// A whole analysis over a chain of a million callables and a dead cycle of a hundred
// thousand: every stage keeps its own stacks.
TEST(DeadCodeReport, MillionCallableChainAndHundredThousandCycle) {
  GraphBuilder b;
  constexpr std::uint32_t kChain = 1'000'000;
  constexpr std::uint32_t kCycle = 100'000;
  b.graph.callables.reserve(kChain + kCycle);
  for (std::uint32_t i = 0; i < kChain + kCycle; ++i) b.add("f" + std::to_string(i));
  // Only the simple name changes and the qualified name stays "f0", so the entry point has to be
  // recognised by its simple name.
  b.node(0).simple_name = "main";  // the chain is live from its head
  for (std::uint32_t i = 0; i + 1 < kChain; ++i) b.edge(i, i + 1);
  // The cycle's nodes follow the chain's, and the modulo leads the last one, 1,099,999, back to
  // 1,000,000. No edge joins the two parts, so the live chain cannot reach the cycle.
  for (std::uint32_t i = 0; i < kCycle; ++i) b.edge(kChain + i, kChain + (i + 1) % kCycle);
  const DeadCodeReport r = analyze(b);
  EXPECT_EQ(r.candidate_count, kCycle);
  ASSERT_EQ(r.regions.size(), 1u);
  EXPECT_EQ(r.regions[0].cycles.size(), 1u);
  EXPECT_EQ(r.regions[0].cycles[0].size(), kCycle);
  // The size is asserted first because the next line reads the first finding.
  ASSERT_EQ(r.findings.size(), kCycle);
  EXPECT_EQ(r.findings[0].kind, FindingKind::DeadCycle);
}

}  // namespace
}  // namespace qov
