// The run holds the passes' unresolved calls back until reconciliation, which then adds to
// the graph's list and copies into the audit records only the calls that stay. Whatever
// the passes produce, that must give what folding every call in at once and reconciling
// after gives: the same lists in the same order and the same counters.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "driver/reconcile.hpp"
#include "driver/resolve_sequence.hpp"
#include "post_steps_fixture.hpp"

namespace qov {
namespace {

using namespace post_steps;
using R = UnresolvedReasonKind;

// What the passes hand to the driver, and the graph and audit records they meet.
struct Scenario {
  std::vector<FileRecord> files;
  std::vector<CallableNode> callables;
  std::vector<CallEdge> merge_edges;
  std::vector<std::uint64_t> audit_files;  // one audit record per entry, in order
  std::vector<AuditUnresolvedCall> before;  // already in the graph's list
  std::vector<FileResolveResult> per_file;
  PassEdges cross;
  PassEdges ffi;
  std::vector<CallEdge> late_edges;  // join after the last fold, before reconciliation
};

struct Outcome {
  std::vector<AuditUnresolvedCall> graph_list;
  std::vector<AuditFileRecord> audits;
  RunMetrics metrics;
  std::vector<CallEdge> edges;
};

Outcome run(Scenario s, bool hold) {
  MergeState state;
  for (auto& f : s.files) insert_file(state.graph, f);
  for (auto& c : s.callables) insert_callable(state.graph, c);
  state.graph.edges = s.merge_edges;
  state.graph.unresolved = s.before;
  for (const std::uint64_t f : s.audit_files) state.file_audits.push_back(audit(f));
  RunMetrics metrics;
  PendingUnresolvedCalls pending;
  PendingUnresolvedCalls* held = hold ? &pending : nullptr;
  if (hold) {
    for (FileResolveResult& r : s.per_file) pack_held_calls(r);
  }
  fold_file_results(s.per_file, state, metrics, held);
  fold_cross_file_results(s.cross, state, metrics, held);
  fold_ffi_results(s.ffi, state, metrics, held);
  state.graph.edges.insert(state.graph.edges.end(), s.late_edges.begin(), s.late_edges.end());
  reconcile_unresolved(state.graph, state.file_audits, metrics, held);
  EXPECT_TRUE(pending.batches.empty());
  return Outcome{state.graph.unresolved, state.file_audits, metrics, state.graph.edges};
}

void expect_same(const Outcome& held, const Outcome& folded) {
  EXPECT_EQ(held.graph_list, folded.graph_list);
  EXPECT_EQ(held.audits, folded.audits);
  EXPECT_EQ(held.edges, folded.edges);
  EXPECT_EQ(held.metrics.unresolved_calls, folded.metrics.unresolved_calls);
  EXPECT_EQ(held.metrics.stdlib_calls, folded.metrics.stdlib_calls);
  EXPECT_EQ(held.metrics.external_calls, folded.metrics.external_calls);
  EXPECT_EQ(held.metrics.edges, folded.metrics.edges);
  ASSERT_EQ(held.metrics.by_language.size(), folded.metrics.by_language.size());
  for (std::size_t i = 0; i < held.metrics.by_language.size(); ++i) {
    const auto& [name, a] = held.metrics.by_language.at_position(i);
    const auto& [other, b] = folded.metrics.by_language.at_position(i);
    EXPECT_EQ(name, other);
    EXPECT_EQ(std::tie(a.edges, a.unresolved, a.stdlib, a.external), std::tie(b.edges, b.unresolved, b.stdlib, b.external))
        << name;
  }
}

std::vector<std::string> names(const std::vector<AuditUnresolvedCall>& calls) {
  std::vector<std::string> out;
  for (const auto& c : calls) out.push_back(c.name);
  return out;
}

// Files 1 (python, two audit records) and 2 (go); caller 10 in file 1, caller 20 in file 2,
// targets 11 (app.Model.save) and 21 (pkg.run).
Scenario small() {
  Scenario s;
  s.files = {file(1, "python"), file(2, "go")};
  s.callables = {callable(10, 1, "main", "app.main"), callable(11, 1, "save", "app.Model.save"),
                 callable(20, 2, "main", "pkg.main"), callable(21, 2, "run", "pkg.run")};
  s.audit_files = {1, 2, 1};
  FileResolveResult py;
  py.language = "python";
  py.file = FileId{1};
  py.unresolved = {call(1, 10, "obj.save"), call(1, 20, "helper"), call(1, 20, "mod.helper", 10, "", R::AmbiguousInFile)};
  py.stdlib = {call(1, 30, "len")};
  FileResolveResult go;
  go.language = "go";
  go.file = FileId{2};
  go.unresolved = {call(2, 50, "run")};
  go.external = {call(2, 60, "fmt.Println")};
  s.per_file.push_back(std::move(py));
  s.per_file.push_back(std::move(go));
  // The cross-file pass finds obj.save (an intra-file record it explains) and leaves two
  // calls: one of file 1, one of a file with no audit record.
  s.cross.edges = {edge(10, 11, 10, Confidence::Medium, "cross-file")};
  s.cross.unresolved = {call(1, 40, "other.thing"), call(7, 5, "lost")};
  s.ffi.unresolved = {call(2, 70, "kv.handler")};
  s.late_edges = {edge(20, 21, 50, Confidence::Low, "descriptor")};  // explains go's `run`
  return s;
}

TEST(PendingUnresolved, HeldCallsGiveWhatFoldingThemInGives) {
  const Outcome held = run(small(), true);
  expect_same(held, run(small(), false));
  // And what that is: explained calls leave every list, the graph's list keeps one call per
  // site and last name segment (the specific reason first), the audit records keep all.
  EXPECT_EQ(names(held.graph_list), (std::vector<std::string>{"mod.helper", "other.thing", "lost", "kv.handler"}));
  EXPECT_EQ(names(held.audits[0].unresolved_calls), (std::vector<std::string>{"helper", "mod.helper", "other.thing"}));
  EXPECT_TRUE(held.audits[1].unresolved_calls.empty());
  EXPECT_TRUE(held.audits[2].unresolved_calls.empty());
  EXPECT_EQ(names(held.audits[1].external_calls), (std::vector<std::string>{"fmt.Println"}));
  EXPECT_EQ(held.metrics.unresolved_calls, 5u);  // 4 intra + 2 cross + 1 ffi, less obj.save and run
  EXPECT_EQ(held.metrics.by_language.find("python")->unresolved, 3u);
  EXPECT_EQ(held.metrics.by_language.find("go")->unresolved, 0u);
}

// A large run drawn from a fixed seed: many files and sites, so that every grouping splits
// into many chunks and shards; names, reasons and sites repeat so that edges explain calls
// of every list and the collapse has choices to make.
Scenario large() {
  std::uint64_t state = 0x2545F4914F6CDD1DULL;
  const auto next = [&](std::uint64_t below) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state % below;
  };
  const char* languages[] = {"python", "go", "rust"};
  const char* call_names[] = {"run", "a.run", "b::run", "save", "obj.save", "Widget", "x.y.z", "z"};
  const R reasons[] = {R::NoCandidateInFile, R::Other, R::AmbiguousInFile, R::FanoutCapExceeded};
  constexpr std::uint64_t kFiles = 300;
  Scenario s;
  for (std::uint64_t f = 1; f <= kFiles; ++f) {
    if (f % 50 != 0) s.files.push_back(file(f, languages[f % 3]));  // some calls name unknown files
    if (f % 7 != 0) s.audit_files.push_back(f);
    if (f % 40 == 0) s.audit_files.push_back(f);  // a second audit record
    s.callables.push_back(callable(1000 + f, f, "main", "m.main"));
    s.callables.push_back(callable(2000 + f, f, "run", "pkg.Widget.run"));
    s.callables.push_back(callable(3000 + f, f, "save", "save"));
  }
  const auto some_call = [&](std::uint64_t f) {
    return call(f, static_cast<std::uint32_t>(next(40)), call_names[next(8)], 1000 + f, "", reasons[next(4)]);
  };
  const auto some_edge = [&](std::uint64_t f) {
    return edge(1000 + f, (next(2) == 0 ? 2000 : 3000) + 1 + next(kFiles), static_cast<std::uint32_t>(next(40)));
  };
  for (int i = 0; i < 200; ++i) s.merge_edges.push_back(some_edge(1 + next(kFiles)));
  for (int i = 0; i < 300; ++i) s.before.push_back(some_call(1 + next(kFiles)));
  for (std::uint64_t f = 1; f <= kFiles; ++f) {
    FileResolveResult r;
    r.language = languages[f % 3];
    r.file = FileId{f};
    for (std::uint64_t k = next(120); k > 0; --k) r.unresolved.push_back(some_call(f));
    for (std::uint64_t k = next(20); k > 0; --k) r.stdlib.push_back(some_call(f));
    for (std::uint64_t k = next(20); k > 0; --k) r.external.push_back(some_call(f));
    for (std::uint64_t k = next(10); k > 0; --k) r.edges.push_back(some_edge(f));
    s.per_file.push_back(std::move(r));
  }
  for (int i = 0; i < 12000; ++i) s.cross.unresolved.push_back(some_call(1 + next(kFiles + 20)));
  for (int i = 0; i < 3000; ++i) s.cross.edges.push_back(some_edge(1 + next(kFiles)));
  for (int i = 0; i < 500; ++i) s.ffi.unresolved.push_back(some_call(1 + next(kFiles)));
  for (int i = 0; i < 50; ++i) s.ffi.edges.push_back(some_edge(1 + next(kFiles)));
  for (int i = 0; i < 1000; ++i) s.late_edges.push_back(some_edge(1 + next(kFiles)));
  return s;
}

TEST(PendingUnresolved, LargeRunsAgreeCallForCall) {
  std::size_t made = 0;
  {
    const Scenario s = large();
    for (const auto& r : s.per_file) made += r.unresolved.size();
    made += s.cross.unresolved.size() + s.ffi.unresolved.size();
  }
  const Outcome held = run(large(), true);
  const Outcome folded = run(large(), false);
  expect_same(held, folded);
  // The scenario does what it is for: calls were explained, collapsed, and kept.
  std::size_t audit_calls = 0;
  for (const auto& a : folded.audits) audit_calls += a.unresolved_calls.size();
  EXPECT_GT(folded.graph_list.size(), 1000u);
  EXPECT_LT(folded.graph_list.size(), audit_calls);
  EXPECT_LT(folded.metrics.unresolved_calls, made);
}

}  // namespace
}  // namespace qov
