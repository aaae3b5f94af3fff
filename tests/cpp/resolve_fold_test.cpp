// The driver's fold of the per-file resolve results: edges appended in file order and
// counted per language and confidence; unresolved, standard-library and external calls into
// the file's audit record, the counters, and (only the unresolved ones) the graph's list.
#include <gtest/gtest.h>

#include "driver/resolve_sequence.hpp"
#include "resolve/cross_file.hpp"

namespace qov {
namespace {

// Sets just what the tests rely on: the file, which decides the audit record a call lands in, and
// the name, which identifies it in the checks.
AuditUnresolvedCall unresolved(FileId file, std::string name) {
  AuditUnresolvedCall u;
  u.file = file;
  u.name = std::move(name);
  return u;
}

// The target id is src + 1, so sources are picked two apart: 10 gives 10 to 11, and 12 gives 12 to
// 13, with no shared ends.
CallEdge edge(std::uint64_t src, Confidence confidence) {
  CallEdge e;
  e.src = CallableId{src};
  e.dst = CallableId{src + 1};
  e.confidence = confidence;
  e.resolver = "intra-file";
  return e;
}

// The three name lists become records of the same type, all stamped with this file; only the list
// a record sits in tells unresolved, stdlib and external apart.
FileResolveResult result(std::string language, FileId file, std::vector<CallEdge> edges,
                         std::vector<std::string> unresolved_names, std::vector<std::string> stdlib_names,
                         std::vector<std::string> external_names) {
  FileResolveResult r;
  r.language = std::move(language);
  r.file = file;
  r.edges = std::move(edges);
  for (auto& n : unresolved_names) r.unresolved.push_back(unresolved(file, n));
  for (auto& n : stdlib_names) r.stdlib.push_back(unresolved(file, n));
  for (auto& n : external_names) r.external.push_back(unresolved(file, n));
  return r;
}

// Keeps the order of the calls, so comparing with a vector checks sequence as well as content.
std::vector<std::string> names(const std::vector<AuditUnresolvedCall>& calls) {
  std::vector<std::string> out;
  for (const auto& c : calls) out.push_back(c.name);
  return out;
}

TEST(ResolveFold, FileOrderCountersAndAudits) {
  MergeState state;
  // Audits stand in id order, so file_audits[i] belongs to file i + 1. The results below come as
  // 2, 1, 3; pairing them by position instead of by id would put "a" into the record of file 1.
  for (std::uint64_t f : {1, 2, 3}) {
    AuditFileRecord a;
    a.file = FileId{f};
    state.file_audits.push_back(std::move(a));
  }
  std::vector<FileResolveResult> results;
  results.push_back(result("rust", FileId{2}, {edge(10, Confidence::High), edge(12, Confidence::Medium)}, {"a"},
                           {"println"}, {}));
  results.push_back(result("python", FileId{1}, {edge(20, Confidence::High)}, {"b", "c"}, {"len"}, {"requests"}));
  // A second rust result with nothing in it: it must add neither a language entry nor any count,
  // and leave its audit empty.
  results.push_back(result("rust", FileId{3}, {}, {}, {}, {}));
  RunMetrics metrics;
  fold_file_results(results, state, metrics);

  std::vector<std::uint64_t> srcs;
  for (const CallEdge& e : state.graph.edges) srcs.push_back(e.src.value);
  // Edges follow the order of the results, not the file ids: 10 and 12 from file 2 come before 20
  // from file 1.
  EXPECT_EQ(srcs, (std::vector<std::uint64_t>{10, 12, 20}));
  EXPECT_EQ(metrics.edges, 3u);
  // Edges 10 and 20 are high and 12 is medium, which adds up to the total of 3.
  EXPECT_EQ(metrics.confidence_histogram.high, 2u);
  EXPECT_EQ(metrics.confidence_histogram.medium, 1u);
  EXPECT_EQ(metrics.unresolved_calls, 3u);
  EXPECT_EQ(metrics.stdlib_calls, 2u);
  EXPECT_EQ(metrics.external_calls, 1u);
  // Must hold before the lookups below, which dereference what find returns without a null check.
  ASSERT_EQ(metrics.by_language.size(), 2u);
  EXPECT_EQ(metrics.by_language.at_position(0).first, "rust");  // first use order
  const LanguageMetrics& rust = *metrics.by_language.find("rust");
  // The tuple order is edges, unresolved, stdlib, external, and both sides have to keep it.
  EXPECT_EQ(std::tie(rust.edges, rust.unresolved, rust.stdlib, rust.external),
            std::make_tuple(2u, 1u, 1u, 0u));
  const LanguageMetrics& python = *metrics.by_language.find("python");
  EXPECT_EQ(std::tie(python.edges, python.unresolved, python.stdlib, python.external),
            std::make_tuple(1u, 2u, 1u, 1u));

  // Only the still-unresolved calls reach the graph's list, in file order.
  EXPECT_EQ(names(state.graph.unresolved), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(names(state.file_audits[0].unresolved_calls), (std::vector<std::string>{"b", "c"}));
  EXPECT_EQ(names(state.file_audits[0].stdlib_calls), (std::vector<std::string>{"len"}));
  EXPECT_EQ(names(state.file_audits[0].external_calls), (std::vector<std::string>{"requests"}));
  EXPECT_EQ(names(state.file_audits[1].unresolved_calls), (std::vector<std::string>{"a"}));
  EXPECT_EQ(names(state.file_audits[1].stdlib_calls), (std::vector<std::string>{"println"}));
  EXPECT_TRUE(state.file_audits[2].unresolved_calls.empty());
  // The fold empties the vector it is given, so a caller cannot read the per-file results
  // afterwards.
  EXPECT_TRUE(results.empty());
}

TEST(ResolveFold, CrossFileCallsJoinTheFirstAuditOfTheirFile) {
  MergeState state;
  for (std::uint64_t f : {1, 2, 1}) {  // a file with two audit records: the first gets the calls
    AuditFileRecord a;
    a.file = FileId{f};
    state.file_audits.push_back(std::move(a));
  }
  // The calls made in this test carry a file id but no language; these graph records tie file 1 to
  // python and file 2 to go.
  FileRecord py;
  py.id = FileId{1};
  py.language = "python";
  insert_file(state.graph, py);
  FileRecord go;
  go.id = FileId{2};
  go.language = "go";
  insert_file(state.graph, go);
  std::vector<FileResolveResult> per_file;
  // Has to be folded before the cross-file pass: it gives python its language entry, which the
  // last checks dereference.
  per_file.push_back(result("python", FileId{1}, {}, {"in_file"}, {}, {}));
  RunMetrics metrics;
  fold_file_results(per_file, state, metrics);

  PassEdges cross;
  cross.edges = {edge(30, Confidence::High), edge(32, Confidence::Low)};
  // File 9 has neither an audit record nor a graph file, so "z" has no audit or language to join.
  // It must still reach the graph's list and the total.
  cross.unresolved = {unresolved(FileId{1}, "x"), unresolved(FileId{2}, "y"), unresolved(FileId{9}, "z")};
  fold_cross_file_results(cross, state, metrics);

  EXPECT_EQ(state.graph.edges.size(), 2u);
  EXPECT_EQ(metrics.edges, 2u);
  EXPECT_EQ(metrics.confidence_histogram.low, 1u);
  EXPECT_EQ(names(state.file_audits[0].unresolved_calls), (std::vector<std::string>{"in_file", "x"}));
  EXPECT_EQ(names(state.file_audits[1].unresolved_calls), (std::vector<std::string>{"y"}));
  EXPECT_TRUE(state.file_audits[2].unresolved_calls.empty());
  // Calls from the per-file fold come first, then the cross-file ones in their own order.
  EXPECT_EQ(names(state.graph.unresolved), (std::vector<std::string>{"in_file", "x", "y", "z"}));
  // One call from the per-file fold plus three from the cross-file pass. Python's own count is 2,
  // from "in_file" and "x".
  EXPECT_EQ(metrics.unresolved_calls, 4u);
  // Only languages that already have counts are counted; go has none yet.
  EXPECT_EQ(metrics.by_language.find("python")->unresolved, 2u);
  EXPECT_EQ(metrics.by_language.find("go"), nullptr);
  EXPECT_EQ(metrics.by_language.find("python")->edges, 0u);  // cross-file edges are not per language
}

}  // namespace
}  // namespace qov
