#include <gtest/gtest.h>

#include "driver/reconcile.hpp"
#include "post_steps_fixture.hpp"

namespace qov {
namespace {

using namespace post_steps;

struct RemovalCase {
  const char* what;
  std::string record_name;
  std::uint64_t record_file;
  std::string target_simple;
  std::string target_qualified;
  bool removed;
};

// One caller (C1 in F1) with an edge at byte 40 to one target; one record per case.
TEST(Reconcile, RecordsExplainedByAnEdgeAtTheirSiteGo) {
  const RemovalCase cases[] = {
      {"last segment", "obj.save", 1, "save", "app.Model.save", true},
      {"owner segment", "Widget", 1, "init", "app.Widget.init", true},
      {"simple name", "init", 1, "init", "app.Widget.init", true},
      {"rust path last segment", "Vec::new", 1, "new", "alloc::Vec::new", true},
      {"whole name", "a.b", 1, "a.b", "a.b", true},
      {"other name", "run", 1, "start", "app.start", false},
      {"same byte, other file", "save", 2, "save", "app.save", false},
      {"single-segment target has no owner", "app", 1, "app", "app", true},
      {"owner only from two segments", "x", 1, "save", "save", false},
  };
  for (const auto& c : cases) {
    Graph g = graph_new();
    insert_file(g, file(1, "python"));
    insert_file(g, file(2, "python"));
    insert_callable(g, callable(1, 1, "caller", "app.caller"));
    insert_callable(g, callable(2, 1, c.target_simple, c.target_qualified));
    g.edges = {edge(1, 2, 40)};
    g.unresolved = {call(c.record_file, 40, c.record_name)};
    std::vector<AuditFileRecord> audits{audit(c.record_file)};
    audits[0].unresolved_calls = {call(c.record_file, 40, c.record_name)};
    audits[0].stdlib_calls = audits[0].unresolved_calls;
    audits[0].external_calls = audits[0].unresolved_calls;
    RunMetrics m;
    m.unresolved_calls = m.stdlib_calls = m.external_calls = 5;
    reconcile_unresolved(g, audits, m);
    const std::size_t left = c.removed ? 0 : 1;
    EXPECT_EQ(audits[0].unresolved_calls.size(), left) << c.what;
    EXPECT_EQ(audits[0].stdlib_calls.size(), left) << c.what;
    EXPECT_EQ(audits[0].external_calls.size(), left) << c.what;
    EXPECT_EQ(g.unresolved.size(), left) << c.what;
    EXPECT_EQ(m.unresolved_calls, 5 - (1 - left)) << c.what;
    EXPECT_EQ(m.external_calls, 5 - (1 - left)) << c.what;
  }
}

// Many sites, each with several edges: a record goes when any edge of its own site explains
// it, and the edges of other sites (of the same or another file) never do.
TEST(Reconcile, EveryEdgeOfASiteAndOnlyItsOwnSiteExplain) {
  Graph g = graph_new();
  insert_file(g, file(1, "python"));
  insert_file(g, file(2, "python"));
  insert_callable(g, callable(1, 1, "caller", "app.caller"));
  insert_callable(g, callable(2, 2, "other", "app.other"));
  std::vector<AuditFileRecord> audits{audit(1)};
  std::vector<std::string> kept;
  for (std::uint32_t site = 0; site < 300; ++site) {
    const std::uint32_t byte = site * 10;
    const std::uint64_t first = 100 + 3 * site;
    for (std::uint64_t k = 0; k < 3; ++k) {
      insert_callable(g, callable(first + k, 1, "t" + std::to_string(first + k), "t" + std::to_string(first + k)));
    }
    // Edges out of order across sites, the site's own last target first.
    g.edges.push_back(edge(1, first + 2, byte));
    g.edges.push_back(edge(2, first + 1, byte + 1000));  // the same target, from file 2
    g.edges.push_back(edge(1, first, byte));
    g.edges.push_back(edge(1, first + 1, byte));
    for (std::uint64_t k = 0; k < 3; ++k) audits[0].unresolved_calls.push_back(call(1, byte, "x.t" + std::to_string(first + k)));
    // A neighbour's target, and a name of no target: these stay.
    const std::string neighbour = "x.t" + std::to_string(site + 1 < 300 ? first + 3 : 100);
    audits[0].unresolved_calls.push_back(call(1, byte, neighbour));
    audits[0].unresolved_calls.push_back(call(1, byte + 1, "x.t" + std::to_string(first)));
    kept.push_back(neighbour);
    kept.push_back("x.t" + std::to_string(first));
  }
  g.unresolved = audits[0].unresolved_calls;
  RunMetrics m;
  reconcile_unresolved(g, audits, m);
  std::vector<std::string> left;
  for (const auto& u : audits[0].unresolved_calls) left.push_back(u.name);
  EXPECT_EQ(left, kept);
  left.clear();
  for (const auto& u : g.unresolved) left.push_back(u.name);
  EXPECT_EQ(left, kept);
}

TEST(Reconcile, EdgesWithAnEndOutsideTheGraphExplainNothing) {
  Graph g = graph_new();
  insert_file(g, file(1, "python"));
  insert_callable(g, callable(1, 1, "caller", "caller"));
  insert_callable(g, callable(2, 1, "save", "save"));
  g.edges = {edge(1, 99, 40), edge(98, 2, 40)};
  std::vector<AuditFileRecord> audits{audit(1)};
  audits[0].unresolved_calls = {call(1, 40, "save")};
  RunMetrics m;
  reconcile_unresolved(g, audits, m);
  EXPECT_EQ(audits[0].unresolved_calls.size(), 1u);
}

TEST(Reconcile, CountersFallByListAndLanguageAndStopAtZero) {
  Graph g = graph_new();
  insert_file(g, file(1, "python"));
  insert_file(g, file(2, "rust"));
  insert_callable(g, callable(1, 1, "caller", "caller"));
  insert_callable(g, callable(2, 1, "save", "m.save"));
  insert_callable(g, callable(3, 2, "main", "main"));
  insert_callable(g, callable(4, 2, "new", "Vec::new"));
  g.edges = {edge(1, 2, 10), edge(1, 2, 20), edge(3, 4, 30), edge(3, 4, 31)};
  // File 7 is not in the graph: its removals count under the empty language.
  insert_callable(g, callable(5, 7, "ghost", "ghost"));
  insert_callable(g, callable(6, 7, "boo", "boo"));
  g.edges.push_back(edge(5, 6, 50));

  std::vector<AuditFileRecord> audits{audit(1), audit(2), audit(7)};
  audits[0].unresolved_calls = {call(1, 10, "save"), call(1, 11, "save"), call(1, 20, "x.save")};
  audits[0].external_calls = {call(1, 10, "self.save")};
  audits[1].stdlib_calls = {call(2, 30, "Vec::new"), call(2, 31, "new"), call(2, 32, "new")};
  audits[2].unresolved_calls = {call(7, 50, "boo")};

  RunMetrics m;
  m.unresolved_calls = 10;
  m.stdlib_calls = 1;  // fewer than reconciliation drops: stops at 0
  m.external_calls = 4;
  m.by_language.get_or_insert("python") = LanguageMetrics{1, 2, 0, 1, 0, 0};  // 2 removed from 1: stops at 0
  m.by_language.get_or_insert("rust") = LanguageMetrics{1, 2, 0, 0, 7, 0};
  reconcile_unresolved(g, audits, m);

  ASSERT_EQ(audits[0].unresolved_calls.size(), 1u);
  EXPECT_EQ(audits[0].unresolved_calls[0].site_byte, 11u);
  EXPECT_TRUE(audits[0].external_calls.empty());
  ASSERT_EQ(audits[1].stdlib_calls.size(), 1u);
  EXPECT_EQ(audits[1].stdlib_calls[0].site_byte, 32u);
  EXPECT_TRUE(audits[2].unresolved_calls.empty());

  EXPECT_EQ(m.unresolved_calls, 7u);  // 2 (python) + 1 (unknown file)
  EXPECT_EQ(m.stdlib_calls, 0u);
  EXPECT_EQ(m.external_calls, 3u);
  EXPECT_EQ(m.by_language.find("python")->unresolved, 0u);
  EXPECT_EQ(m.by_language.find("rust")->stdlib, 5u);
  EXPECT_EQ(m.by_language.find(""), nullptr);
}

TEST(Reconcile, GraphListKeepsOneRecordPerSiteAndName) {
  using R = UnresolvedReasonKind;
  struct Case {
    const char* what;
    std::vector<AuditUnresolvedCall> records;
    std::vector<std::size_t> kept;  // positions in `records`
  };
  const Case cases[] = {
      {"first specific reason wins",
       {call(1, 5, "run", 1, "", R::NoCandidateInFile), call(1, 5, "run", 1, "", R::FanoutCapExceeded),
        call(1, 5, "run", 1, "", R::CandidatesInOtherFiles)},
       {1}},
      {"no specific reason: the first", {call(1, 5, "run"), call(1, 5, "run")}, {0}},
      {"`other` is not specific",
       {call(1, 5, "run", 1, "", R::Other), call(1, 5, "run", 1, "", R::NoCandidateInFile),
        call(1, 5, "run", 1, "", R::AmbiguousInFile)},
       {2}},
      {"a specific first stays", {call(1, 5, "run", 1, "", R::AmbiguousInFile), call(1, 5, "run", 1, "", R::FanoutCapExceeded)}, {0}},
      {"same last segment", {call(1, 5, "a.run"), call(1, 5, "b.run")}, {0}},
      {"different names", {call(1, 5, "a.run"), call(1, 5, "a.stop")}, {0, 1}},
      {"different sites and files", {call(1, 5, "run"), call(1, 6, "run"), call(2, 5, "run")}, {0, 1, 2}},
      {"survivors keep their order",
       {call(1, 5, "x"), call(1, 6, "y"), call(1, 5, "x", 1, "", R::NoCandidateCrossFile), call(1, 6, "y")},
       {1, 2}},
  };
  for (const auto& c : cases) {
    Graph g = graph_new();  // no edges: only the collapse works
    g.unresolved = c.records;
    std::vector<AuditFileRecord> audits{audit(1)};
    audits[0].unresolved_calls = c.records;
    RunMetrics m;
    m.unresolved_calls = 9;
    reconcile_unresolved(g, audits, m);
    std::vector<AuditUnresolvedCall> want;
    for (std::size_t i : c.kept) want.push_back(c.records[i]);
    EXPECT_EQ(g.unresolved, want) << c.what;
    EXPECT_EQ(audits[0].unresolved_calls, c.records) << c.what << ": per-file lists are not collapsed";
    EXPECT_EQ(m.unresolved_calls, 9u) << c.what;
  }
}

TEST(Reconcile, TargetNamesLookUpTheLastSegmentThenTheWholeName) {
  const std::vector<std::string_view> names{"save", "a.b"};
  EXPECT_TRUE(target_names_contain("obj.save", names));
  EXPECT_TRUE(target_names_contain("x::save", names));
  EXPECT_TRUE(target_names_contain("a.b", names));
  EXPECT_FALSE(target_names_contain("save.", names));  // ends with a separator: empty last segment
  EXPECT_FALSE(target_names_contain("b", names));
  EXPECT_EQ(call_name_last_segment("a::b.c"), "c");
  EXPECT_EQ(call_name_last_segment("plain"), "plain");
  EXPECT_EQ(call_name_last_segment("x:"), "");
}

}  // namespace
}  // namespace qov
