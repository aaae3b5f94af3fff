#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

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

// A long list, which the pool works on in many parts: the records that stay keep their
// order whichever part they fall in, and those that go (explained, or a second record of a
// site and name) leave no gap, at the edges of the parts too.
TEST(Reconcile, LongListKeepsItsOrderAcrossTheParts) {
  Graph g = graph_new();
  insert_file(g, file(1, "python"));
  insert_callable(g, callable(1, 1, "caller", "app.caller"));
  insert_callable(g, callable(2, 1, "save", "app.Model.save"));
  std::vector<std::string> want;
  for (std::uint32_t i = 0; i < 20000; ++i) {
    const std::uint32_t byte = 8 * i;
    const bool explained = i % 7 == 3;
    if (explained) g.edges.push_back(edge(1, 2, byte));
    const std::string name = explained ? "obj.save" : "f" + std::to_string(i);
    g.unresolved.push_back(call(1, byte, name));
    if (i % 5 == 0) g.unresolved.push_back(call(1, byte, name));
    if (!explained) want.push_back(name);
  }
  std::vector<AuditFileRecord> audits;
  RunMetrics m;
  reconcile_unresolved(g, audits, m);
  std::vector<std::string> got;
  for (const AuditUnresolvedCall& r : g.unresolved) got.push_back(r.name);
  EXPECT_EQ(got, want);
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

// A run of many files, some of them unknown to the graph's file list, with the calls of all
// files interleaved: reconciliation gives what a plain reading of every call against every
// edge of its site gives, for the graph's list, each audit list and the counters.
TEST(Reconcile, AgreesWithAPlainReadingOnAMixedRun) {
  using R = UnresolvedReasonKind;
  std::uint64_t state = 0x2545F4914F6CDD1DULL;
  const auto next = [&](std::uint64_t bound) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state % bound;
  };
  constexpr std::uint64_t kListed = 30;
  constexpr std::uint64_t kFiles = kListed + 4;  // the last four are not in the graph's files
  const std::vector<std::string> simple{"save", "load", "run", "Widget", "new", "a"};
  const std::vector<std::string> call_names{"save", "obj.save", "x::load", "Widget", "run", "y.Widget",
                                            "new",  "Vec::new", "a.b",     "b",      "save.", "zz"};
  const R reasons[] = {R::NoCandidateInFile, R::Other, R::AmbiguousInFile, R::FanoutCapExceeded};
  Graph g = graph_new();
  for (std::uint64_t f = 1; f <= kListed; ++f) insert_file(g, file(f, f % 2 == 0 ? "python" : "go"));
  for (std::uint64_t f = 1; f <= kFiles; ++f) {
    insert_callable(g, callable(1000 + f, f, "caller", "m.caller"));
    for (std::uint64_t k = 0; k < simple.size(); ++k) {
      const std::string& s = simple[k];
      const std::string qualified = k % 3 == 0 ? s : (k % 3 == 1 ? "pkg.Widget." + s : "a::b::" + s);
      insert_callable(g, callable(2000 + 10 * f + k, f, s, qualified));
    }
  }
  const auto some_site = [&]() { return static_cast<std::uint32_t>(8 * next(12)); };
  for (int i = 0; i < 4000; ++i) {
    const std::uint64_t from = 1 + next(kFiles);
    const std::uint64_t to = 1 + next(kFiles);
    // Now and then a caller or a callee outside the graph: its edge explains nothing.
    const std::uint64_t callee = next(20) == 0 ? 9999 : 2000 + 10 * to + next(simple.size());
    g.edges.push_back(edge(next(20) == 0 ? 999 : 1000 + from, callee, some_site()));
  }
  const auto some_call = [&](std::uint64_t f) {
    return call(f, some_site(), call_names[next(call_names.size())], 1000 + f, "", reasons[next(4)]);
  };
  std::vector<AuditFileRecord> audits;
  for (std::uint64_t f = 1; f <= kFiles; ++f) {
    audits.push_back(audit(f));
    for (std::uint64_t k = next(40); k > 0; --k) audits.back().unresolved_calls.push_back(some_call(f));
    for (std::uint64_t k = next(40); k > 0; --k) audits.back().stdlib_calls.push_back(some_call(f));
    for (std::uint64_t k = next(40); k > 0; --k) audits.back().external_calls.push_back(some_call(f));
  }
  for (int i = 0; i < 6000; ++i) {
    // Runs of one file, of random length, so that the calls of a file are met in many places.
    const std::uint64_t f = 1 + next(kFiles);
    for (std::uint64_t k = 1 + next(6); k > 0; --k) g.unresolved.push_back(some_call(f));
  }

  // The plain reading: every call against every edge.
  const auto owner_of = [](const std::string& qualified) {
    std::vector<std::string> pieces;
    std::string piece;
    for (const char c : qualified + ".") {
      if (c == '.' || c == ':') {
        if (!piece.empty()) pieces.push_back(piece);
        piece.clear();
      } else {
        piece += c;
      }
    }
    return pieces.size() >= 2 ? pieces[pieces.size() - 2] : std::string();
  };
  std::map<std::pair<std::uint64_t, std::uint32_t>, std::vector<std::pair<std::string, std::string>>> at_site;
  for (const CallEdge& e : g.edges) {
    const CallableNode* src = g.callables.find(e.src);
    const CallableNode* dst = g.callables.find(e.dst);
    if (src == nullptr || dst == nullptr) continue;
    at_site[{src->file.value, e.site_byte}].emplace_back(dst->simple_name, owner_of(dst->qualified_name));
  }
  const auto explained = [&](const AuditUnresolvedCall& r) {
    const std::string_view last = call_name_last_segment(r.name);
    const auto site = at_site.find({r.file.value, r.site_byte});
    if (site == at_site.end()) return false;
    for (const auto& [simple_name, owner] : site->second) {
      if (simple_name == last || simple_name == r.name) return true;
      if (!owner.empty() && (owner == last || owner == r.name)) return true;
    }
    return false;
  };
  std::uint64_t dropped[3] = {0, 0, 0};
  std::vector<AuditFileRecord> want_audits = audits;
  for (auto& a : want_audits) {
    std::vector<AuditUnresolvedCall>* lists[3] = {&a.unresolved_calls, &a.stdlib_calls, &a.external_calls};
    for (int k = 0; k < 3; ++k) dropped[k] += std::erase_if(*lists[k], explained);
  }
  // The graph's list: per (file, site, last segment), the first record with a specific
  // reason, else the first, in list order.
  std::vector<AuditUnresolvedCall> want_list;
  {
    const auto vague = [](const AuditUnresolvedCall& c) {
      return c.reason.kind == R::NoCandidateInFile || c.reason.kind == R::Other;
    };
    std::map<std::tuple<std::uint64_t, std::uint32_t, std::string>, std::size_t> chosen;
    for (std::size_t i = 0; i < g.unresolved.size(); ++i) {
      const AuditUnresolvedCall& r = g.unresolved[i];
      if (explained(r)) continue;
      const auto key = std::make_tuple(r.file.value, r.site_byte, std::string(call_name_last_segment(r.name)));
      const auto [it, fresh] = chosen.try_emplace(key, i);
      if (!fresh && vague(g.unresolved[it->second]) && !vague(r)) it->second = i;
    }
    std::set<std::size_t> positions;
    for (const auto& [key, at] : chosen) positions.insert(at);
    for (const std::size_t at : positions) want_list.push_back(g.unresolved[at]);
  }

  // The run does what it is for: calls go, from listed and unlisted files alike, and the
  // graph's list collapses.
  const auto total = [](const AuditFileRecord& a) {
    return a.unresolved_calls.size() + a.stdlib_calls.size() + a.external_calls.size();
  };
  std::size_t unlisted_dropped = 0;
  for (std::size_t k = kListed; k < kFiles; ++k) unlisted_dropped += total(audits[k]) - total(want_audits[k]);
  EXPECT_GT(unlisted_dropped, 10u);
  EXPECT_GT(dropped[0] + dropped[1] + dropped[2], 100u);
  EXPECT_LT(want_list.size() + 1000, g.unresolved.size());

  RunMetrics m;
  m.unresolved_calls = m.stdlib_calls = m.external_calls = 1000000;
  reconcile_unresolved(g, audits, m);
  EXPECT_EQ(g.unresolved, want_list);
  EXPECT_EQ(audits, want_audits);
  EXPECT_EQ(m.unresolved_calls, 1000000 - dropped[0]);
  EXPECT_EQ(m.stdlib_calls, 1000000 - dropped[1]);
  EXPECT_EQ(m.external_calls, 1000000 - dropped[2]);
}

}  // namespace
}  // namespace qov
