// The filter view: neighbourhood mode, path mode (cycles, max_paths, the depth cut), and
// the pruned walk checked against the plain recursive walk on random graphs.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "driver/filter_view.hpp"
#include "format_fixture.hpp"

namespace qov {
namespace {

using format_fixture::callable;
using format_fixture::edge;
using format_fixture::file;

constexpr FileId kFile{100};

// Callables named by single letters or words, ids 1.., all in one file; edges by name.
Graph make_graph(const std::vector<std::string>& names, const std::vector<std::pair<std::string, std::string>>& calls) {
  Graph g = graph_new();
  insert_file(g, file(kFile, "m.py", "python", 10, 0.0));
  insert_file(g, file(FileId{101}, "unused.py", "python", 10, 0.0));
  std::unordered_map<std::string, CallableId> ids;
  for (std::size_t i = 0; i < names.size(); ++i) {
    ids[names[i]] = CallableId{i + 1};
    insert_callable(g, callable(CallableId{i + 1}, names[i], names[i], CallableKind::Function, "python", kFile,
                                static_cast<std::uint32_t>(i + 1)));
  }
  std::uint32_t line = 1;
  for (const auto& [s, d] : calls) {
    const CallableId dst = ids.count(d) ? ids[d] : CallableId{999};  // unknown names dangle
    g.edges.push_back(edge(ids.at(s), dst, ViaKind::Direct, "intra-file", line++));
  }
  g.unresolved.push_back(format_fixture::unresolved_call(CallableId{1}, kFile, 1, "x", {}));
  g.file_audits.push_back(AuditFileRecord{});
  g.metrics.callables = 42;
  return g;
}

std::set<std::string> names_of(const Graph& g) {
  std::set<std::string> out;
  for (const auto& [id, node] : g.callables) out.insert(node.qualified_name);
  return out;
}

FilterViewResult run(const Graph& g, std::vector<std::string> filter, std::int32_t hops, std::uint32_t max_paths) {
  auto r = apply_filter_view(g, filter, hops, max_paths);
  EXPECT_TRUE(std::holds_alternative<FilterViewResult>(r)) << std::get<std::string>(r);
  return std::move(std::get<FilterViewResult>(r));
}

TEST(FilterView, CopiesWithoutPatternsAndEmptiesWithoutMatches) {
  const Graph g = make_graph({"a", "b"}, {{"a", "b"}});
  const FilterViewResult all = run(g, {}, 0, 0);
  EXPECT_EQ(all.graph.callables.size(), 2u);
  EXPECT_EQ(all.graph.unresolved, g.unresolved);
  EXPECT_EQ(all.graph.file_audits.size(), 1u);
  EXPECT_EQ(all.graph.files.size(), 2u);
  EXPECT_FALSE(all.stopped);

  for (std::int32_t hops : {-1, 0, 3}) {
    const FilterViewResult none = run(g, {"^zzz$"}, hops, 0);
    EXPECT_TRUE(none.graph.callables.empty() && none.graph.files.empty() && none.graph.edges.empty());
    EXPECT_EQ(none.graph.metrics.callables, 0u) << "an empty match has zeroed metrics";
    EXPECT_FALSE(none.stopped);
  }
  // Any pattern drops the unresolved calls and file audits, keeps the metrics.
  const FilterViewResult some = run(g, {"^a$"}, 1, 0);
  EXPECT_TRUE(some.graph.unresolved.empty() && some.graph.file_audits.empty());
  EXPECT_EQ(some.graph.metrics.callables, 42u);
  EXPECT_EQ(some.graph.files.size(), 1u);

  auto bad = apply_filter_view(g, std::vector<std::string>{"a", "glob:[", "("}, 1, 0);
  ASSERT_TRUE(std::holds_alternative<std::string>(bad));
  EXPECT_EQ(std::get<std::string>(bad),
            "--filter: invalid glob pattern '[': Pattern syntax error near position 0: invalid range pattern");
}

TEST(FilterView, Neighbourhood) {
  // x -> a -> b -> c -> d, y -> b
  const Graph g = make_graph({"a", "b", "c", "d", "x", "y"}, {{"x", "a"}, {"a", "b"}, {"b", "c"}, {"c", "d"}, {"y", "b"}});
  struct Case {
    std::int32_t hops;
    std::set<std::string> kept;
  };
  const Case cases[] = {
      {-1, {"a", "b", "x"}},
      {1, {"a", "b", "x"}},
      {-7, {"a", "b", "x"}},
      {2, {"a", "b", "c", "x", "y"}},  // y is a caller of a callee
      {3, {"a", "b", "c", "d", "x", "y"}},
  };
  for (const Case& c : cases) EXPECT_EQ(names_of(run(g, {"^a$"}, c.hops, 0).graph), c.kept) << c.hops;

  // Every edge among the kept callables survives, not only the edges walked.
  const Graph tri = make_graph({"a", "b", "c"}, {{"a", "b"}, {"a", "c"}, {"b", "c"}, {"c", "c"}});
  EXPECT_EQ(run(tri, {"^a$"}, 1, 0).graph.edges.size(), 4u);
}

TEST(FilterView, PathMode) {
  struct Case {
    const char* title;
    std::vector<std::string> names;
    std::vector<std::pair<std::string, std::string>> calls;
    std::string filter;
    std::uint32_t max_paths;
    std::set<std::string> kept;
    std::uint32_t paths;
    bool stopped;
  };
  const Case cases[] = {
      {"two leaves", {"e", "m", "x", "y"}, {{"e", "m"}, {"m", "x"}, {"m", "y"}}, "^m$", 1000, {"e", "m", "x", "y"}, 2,
       false},
      {"first leaf by edge order", {"e", "m", "x", "y"}, {{"e", "m"}, {"m", "y"}, {"m", "x"}}, "^m$", 1,
       {"e", "m", "y"}, 1, true},
      {"limit reached with nothing left to walk", {"e", "m"}, {{"e", "m"}}, "^m$", 1, {"e", "m"}, 1, false},
      {"max_paths 0 with an entry", {"e", "m"}, {{"e", "m"}}, "^m$", 0, {}, 0, true},
      {"lone matched callable", {"m", "o"}, {}, "^m$", 1000, {"m"}, 1, false},
      {"mutual calls, no entry", {"a", "b"}, {{"a", "b"}, {"b", "a"}}, "^a$", 1000, {}, 0, false},
      {"two call sites, two paths", {"e", "x"}, {{"e", "x"}, {"e", "x"}}, "^e$", 1000, {"e", "x"}, 2, false},
      {"cycle through the match is cut, the leaf path misses it", {"e", "a", "b", "l"}, {{"e", "a"}, {"a", "b"}, {"b", "a"}, {"a", "l"}},
       "^b$", 1000, {}, 0, false},
      {"cycle on a matched path", {"e", "a", "b", "l"}, {{"e", "a"}, {"a", "b"}, {"b", "a"}, {"b", "l"}}, "^b$", 1000,
       {"e", "a", "b", "l"}, 1, false},
      {"self-call only", {"e"}, {{"e", "e"}}, "^e$", 1000, {}, 0, false},
      {"unmatched entries are walked", {"e1", "n", "e2", "m"}, {{"e1", "n"}, {"e2", "m"}}, "^m$", 1000, {"e2", "m"}, 1,
       false},
      {"dangling callee is a leaf", {"e"}, {{"e", "ghost"}}, "^e$", 1000, {"e"}, 1, false},
  };
  for (const Case& c : cases) {
    const FilterViewResult r = run(make_graph(c.names, c.calls), {c.filter}, 0, c.max_paths);
    EXPECT_EQ(names_of(r.graph), c.kept) << c.title;
    EXPECT_EQ(r.paths_kept, c.paths) << c.title;
    EXPECT_EQ(r.stopped, c.stopped) << c.title;
  }
  // An empty graph has no entry, so max_paths 0 does not stop it.
  const FilterViewResult none = run(make_graph({"m"}, {{"m", "m"}}), {"^m$"}, 0, 0);
  EXPECT_FALSE(none.stopped);
}

TEST(FilterView, PathDepthCut) {
  for (const std::uint32_t calls : {kMaxPathDepth, kMaxPathDepth + 1}) {
    Graph g = graph_new();
    insert_file(g, file(kFile, "m.py", "python", 10, 0.0));
    for (std::uint64_t i = 0; i <= calls; ++i) {
      insert_callable(g, callable(CallableId{i + 1}, i == 0 ? "entry" : "f" + std::to_string(i), "f",
                                  CallableKind::Function, "python", kFile, 1));
      if (i > 0) g.edges.push_back(edge(CallableId{i}, CallableId{i + 1}, ViaKind::Direct, "intra-file", 1));
    }
    const FilterViewResult r = run(g, {"^entry$"}, 0, 1000);
    if (calls == kMaxPathDepth) {
      EXPECT_EQ(r.paths_kept, 1u);
      EXPECT_EQ(r.graph.callables.size(), calls + 1);
      EXPECT_FALSE(r.stopped);
    } else {
      EXPECT_EQ(r.paths_kept, 0u);
      EXPECT_TRUE(r.stopped);
    }
  }
}

// The walk exactly as defined: recursive, no pruning.
struct PlainWalk {
  std::unordered_map<std::uint64_t, std::vector<std::uint64_t>> callees;
  std::set<std::uint64_t> matched, kept;
  std::vector<std::uint64_t> path;
  std::uint32_t max_paths = 0, paths = 0;
  bool stopped = false;
  std::uint64_t looked_at = 0;  // callees looked at from a callable on the path

  void walk(std::uint64_t v) {
    if (paths >= max_paths) {
      stopped = true;
      return;
    }
    for (auto p : path) {
      if (p == v) return;
    }
    path.push_back(v);
    auto it = callees.find(v);
    if (it != callees.end() && !it->second.empty()) {
      for (auto c : it->second) {
        ++looked_at;
        walk(c);
      }
    } else {
      bool hit = false;
      for (auto p : path) hit = hit || matched.count(p);
      if (hit) {
        kept.insert(path.begin(), path.end());
        ++paths;
      }
    }
    path.pop_back();
  }
};

TEST(FilterView, PrunedWalkAgreesWithThePlainWalk) {
  std::mt19937 rng(20240607);
  int over_budget = 0;
  for (int round = 0; round < 4000; ++round) {
    const int n = 1 + static_cast<int>(rng() % 9);
    const int m = static_cast<int>(rng() % (2 * n + 3));
    Graph g = graph_new();
    insert_file(g, file(kFile, "m.py", "python", 10, 0.0));
    std::vector<std::string> names;
    for (int i = 0; i < n; ++i) {
      const bool hit = rng() % 4 == 0;
      names.push_back((hit ? "hit" : "f") + std::to_string(i));
      insert_callable(g, callable(CallableId{std::uint64_t(i + 1)}, names.back(), names.back(), CallableKind::Function,
                                  "python", kFile, 1));
    }
    PlainWalk plain;
    bool dangling = false;
    std::unordered_map<std::uint64_t, int> in_degree;
    for (int k = 0; k < m; ++k) {
      const std::uint64_t s = 1 + rng() % n;
      const std::uint64_t d = rng() % 10 == 0 ? 500 : 1 + rng() % n;  // sometimes a dangling id
      dangling = dangling || d == 500;
      g.edges.push_back(edge(CallableId{s}, CallableId{d}, ViaKind::Direct, "intra-file", 1));
      plain.callees[s].push_back(d);
      ++in_degree[d];
    }
    for (int i = 0; i < n; ++i) {
      if (names[i].starts_with("hit")) plain.matched.insert(i + 1);
    }
    if (plain.matched.empty()) continue;
    const std::uint32_t limits[] = {0, 1, 2, 3, 5, 1000};
    plain.max_paths = limits[rng() % 6];
    for (std::uint64_t e = 1; e <= std::uint64_t(n); ++e) {
      if (in_degree[e] != 0) continue;
      if (plain.paths >= plain.max_paths) {
        plain.stopped = true;
        break;
      }
      plain.walk(e);
    }

    const FilterViewResult r = run(g, {"^hit"}, 0, plain.max_paths);
    std::set<std::uint64_t> kept;
    for (const auto& [id, node] : r.graph.callables) kept.insert(id.value);
    plain.kept.erase(500);
    // The pruned walk looks at no more callees than the plain one: within its step budget
    // (the callables, the dangling id and the edges, once per path allowed and once more)
    // it finds exactly what the plain walk finds.
    const std::uint64_t budget = (std::uint64_t{plain.max_paths} + 1) * (n + (dangling ? 1 : 0) + m + 1);
    if (plain.looked_at <= budget) {
      ASSERT_EQ(kept, plain.kept) << "round " << round;
      ASSERT_EQ(r.paths_kept, plain.paths) << "round " << round;
      ASSERT_EQ(r.stopped, plain.stopped) << "round " << round;
    } else {
      ++over_budget;
      ASSERT_TRUE(std::includes(plain.kept.begin(), plain.kept.end(), kept.begin(), kept.end())) << "round " << round;
      ASSERT_LE(r.paths_kept, plain.paths) << "round " << round;
    }
  }
  EXPECT_LT(over_budget, 40);  // nearly every small graph is walked in full
}

// A ladder of two-way branches whose last rung calls back into the path: every path through
// it is a dead end, cut where it would repeat a callable, and none is counted. The walk
// stops at its step budget, after keeping the one path that ends in a leaf.
TEST(FilterView, DeadEndsStopTheWalkAtItsStepBudget) {
  for (const int levels : {8, 40}) {
    Graph g = graph_new();
    insert_file(g, file(kFile, "m.py", "python", 10, 0.0));
    std::uint64_t next = 1;
    auto add = [&](const std::string& name) {
      insert_callable(g, callable(CallableId{next}, name, name, CallableKind::Function, "python", kFile, 1));
      return CallableId{next++};
    };
    auto call = [&](CallableId s, CallableId d) { g.edges.push_back(edge(s, d, ViaKind::Direct, "intra-file", 1)); };
    const CallableId e = add("e"), h = add("h"), x = add("x");
    call(e, h);
    call(h, x);
    std::vector<CallableId> rung = {add("a1"), add("b1")};
    for (CallableId r : rung) call(h, r);
    for (int i = 2; i <= levels; ++i) {
      std::vector<CallableId> below = {add("a" + std::to_string(i)), add("b" + std::to_string(i))};
      for (CallableId from : rung) {
        for (CallableId to : below) call(from, to);
      }
      rung = below;
    }
    for (CallableId r : rung) call(r, h);
    const FilterViewResult r = run(g, {"^h$"}, 0, 1000);
    EXPECT_EQ(names_of(r.graph), (std::set<std::string>{"e", "h", "x"})) << levels;
    EXPECT_EQ(r.paths_kept, 1u) << levels;
    // Eight levels take 2^8 dead ends, well within the budget; forty would take 2^40.
    EXPECT_EQ(r.stopped, levels == 40) << levels;
  }
}

}  // namespace
}  // namespace qov
