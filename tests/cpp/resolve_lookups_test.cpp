// The lookups and orderings the resolution passes share, and the per-language rule table.
#include <gtest/gtest.h>

#include <algorithm>

#include "lang/plugins.hpp"
#include "resolve/language_rules.hpp"
#include "resolve/lookups.hpp"
#include "resolve/orderings.hpp"

namespace qov {
namespace {

// Pins down the lookups and sort orders shared by the resolution passes, using small hand-made
// inputs. The graph built here takes its ids in the order given, and that order, not the size of
// an id, is the position that lookups return and graph orderings sort by. Many ordering tests tag
// their elements with a line or a creation number that is no part of the sort key, so the expected
// list of tags shows how ties fall and which duplicate survives. The last test holds the language
// rule table against the registered plugins.
Graph graph_with(std::vector<std::uint64_t> callables, std::vector<std::uint64_t> files = {}) {
  Graph g = graph_new();
  for (std::uint64_t id : callables) {
    CallableNode n;
    n.id = CallableId{id};
    insert_callable(g, std::move(n));
  }
  for (std::uint64_t id : files) {
    FileRecord f;
    f.id = FileId{id};
    insert_file(g, std::move(f));
  }
  return g;
}

TEST(Lookups, TextIndexes) {
  TextIndex<std::vector<int>> by_name;
  EXPECT_EQ(map_get_by_name(by_name, "a"), nullptr);
  by_name["a"] = {1};
  EXPECT_EQ(*map_get_by_name(by_name, "a"), std::vector<int>{1});
  EXPECT_EQ(map_get_by_name(by_name, "A"), nullptr);

  TextPairIndex<std::vector<int>> pairs;
  // Joined, ("ab", "c") and ("a", "bc") would both read "abc", so a key glued together from its
  // parts would find the wrong entry here.
  pairs[{"ab", "c"}] = {1};
  EXPECT_EQ(map_get_by_name_pair(pairs, "a", "bc"), nullptr);  // parts are never joined
  EXPECT_NE(map_get_by_name_pair(pairs, "ab", "c"), nullptr);
  TextTripleIndex<int> triples;
  triples[{"a", "b", "c"}] = 3;
  EXPECT_EQ(*map_get_by_name_triple(triples, "a", "b", "c"), 3);
  EXPECT_EQ(map_get_by_name_triple(triples, "a", "bc", ""), nullptr);
  TextPairIndex<std::uint64_t> words;
  // This lookup returns the number itself in an optional, not a pointer into the index, so a miss
  // is nullopt and not null.
  EXPECT_EQ(map_get_by_name_pair_word(words, "a", "b"), std::nullopt);
  words[{"a", "b"}] = 42;
  EXPECT_EQ(map_get_by_name_pair_word(words, "a", "b"), 42u);

  TextPairSet owned = {{"a", "b"}};
  EXPECT_TRUE(name_pair_set_contains(owned, "a", "b"));
  EXPECT_FALSE(name_pair_set_contains(owned, "b", "a"));
  const std::string left = "x";
  TextSlicePairSet borrowed = {{left, "y"}};
  EXPECT_TRUE(slice_pair_set_contains(borrowed, "x", "y"));
  EXPECT_FALSE(slice_pair_set_contains(borrowed, "y", "x"));
  EXPECT_FALSE(string_set_contains(TextSet{}, "a"));
  EXPECT_TRUE(string_set_contains(TextSet{"a"}, "a"));
}

TEST(Lookups, GraphPositions) {
  // The ids are deliberately not ascending: 30 is at position 0, 10 at 1 and 20 at 2. A search
  // that took the ids for sorted could miss them.
  const Graph g = graph_with({30, 10, 20}, {5});
  EXPECT_EQ(callable_index_of(g, CallableId{20}), 2u);
  EXPECT_EQ(callable_index_of(g, CallableId{99}), std::nullopt);
  EXPECT_EQ(file_index_of(g, FileId{5}), 0u);  // one entry: compared directly
  EXPECT_EQ(file_index_of(g, FileId{6}), std::nullopt);
  EXPECT_EQ(callable_index_of(graph_new(), CallableId{1}), std::nullopt);
}

TEST(Lookups, ListHelpers) {
  // Only neighbouring repeats collapse, so the last "a" stays because "b" stands before it. A
  // caller that needs unique texts has to bring equal ones together first.
  std::vector<std::string> texts = {"a", "a", "b", "a"};
  dedup_strings(texts);
  EXPECT_EQ(texts, (std::vector<std::string>{"a", "b", "a"}));

  const std::vector<LanguageTaggedEntry> entries = {{1, "c"}, {2, "asm"}, {3, "cpp"}, {4, "asm"}};
  // The cursor carries the progress from call to call. The first call stops at entry 2, the second
  // resumes after it and finds entry 4, and the third has nothing left. Starting again takes a
  // fresh cursor.
  std::size_t cursor = 0;
  EXPECT_EQ(find_asm_entry(&entries, cursor)->first, 2u);
  EXPECT_EQ(find_asm_entry(&entries, cursor)->first, 4u);
  EXPECT_EQ(find_asm_entry(&entries, cursor), nullptr);
  std::size_t none = 0;
  EXPECT_EQ(find_asm_entry(nullptr, none), nullptr);
}

// The line serves as a tag by which lines_of shows the resulting order.
CallEdge edge(std::uint64_t src, std::uint64_t dst, std::uint32_t byte, std::uint32_t line) {
  CallEdge e;
  e.src = CallableId{src};
  e.dst = CallableId{dst};
  e.site_byte = byte;
  e.site_line = line;
  return e;
}

std::vector<std::uint32_t> lines_of(const std::vector<CallEdge>& edges) {
  std::vector<std::uint32_t> out;
  for (const CallEdge& e : edges) out.push_back(e.site_line);
  return out;
}

TEST(Orderings, Edges) {
  std::vector<CallEdge> edges = {edge(2, 1, 5, 1), edge(1, 2, 9, 2), edge(1, 2, 5, 9), edge(1, 2, 5, 3)};
  by_edge_site(edges);
  EXPECT_EQ(lines_of(edges), (std::vector<std::uint32_t>{9, 3, 2, 1}));  // equal keys keep creation order

  const Graph g = graph_with({30, 10, 20});
  // Source 99 is not in the graph and sorts first. Of the edges from 10, the one to 30 leads
  // because 30 is at position 0 and 20 at position 2, though 20 is the smaller id.
  std::vector<CallEdge> by_pos = {edge(20, 10, 0, 1), edge(10, 30, 0, 2), edge(99, 30, 0, 3), edge(10, 20, 0, 4),
                                  edge(10, 20, 0, 5)};
  by_edge_positions(g, by_pos);
  EXPECT_EQ(lines_of(by_pos), (std::vector<std::uint32_t>{3, 2, 4, 5, 1}));
}

TEST(Orderings, GraphPositions) {
  const Graph g = graph_with({30, 10, 20}, {7, 3});
  std::vector<CallableId> ids = {CallableId{20}, CallableId{5}, CallableId{30}};
  by_graph_position(g, ids);
  EXPECT_EQ(ids, (std::vector<CallableId>{CallableId{5}, CallableId{30}, CallableId{20}}));
  // Besides ordering by position, this removes repeats: the second FileId 3 is gone from the
  // result.
  std::vector<FileId> files = {FileId{3}, FileId{7}, FileId{3}};
  by_graph_position(g, files);
  EXPECT_EQ(files, (std::vector<FileId>{FileId{7}, FileId{3}}));

  struct Handler {
    CallableId callable;
    std::string rule_id;
    std::string display_name;
    int made;
  };
  // Ids 99 and 98 are both absent and share a rule, so they keep creation order, 1 then 5, and are
  // not sorted by id. Callable 30 follows with rule "a" before "b". The two equal entries for 20
  // collapse into the earlier one.
  std::vector<Handler> handlers = {{CallableId{20}, "r", "", 0}, {CallableId{99}, "z", "", 1},
                                   {CallableId{30}, "b", "x", 2}, {CallableId{20}, "r", "", 3},
                                   {CallableId{30}, "a", "y", 4}, {CallableId{98}, "z", "", 5}};
  by_handler_position(g, handlers);
  std::vector<int> made;
  for (const Handler& h : handlers) made.push_back(h.made);
  EXPECT_EQ(made, (std::vector<int>{1, 5, 4, 2, 0}));  // absent first, by rule then creation; duplicate dropped
}

TEST(Orderings, Texts) {
  // Order is by byte value: "B" comes before the lower-case letters and the two-byte letter comes
  // after all of ASCII. Both copies of "a" stay, since this sorts without removing repeats.
  std::vector<std::string> texts = {"b", "ab", "a", "B", "\xc3\xa9", "a"};
  by_text(texts);
  EXPECT_EQ(texts, (std::vector<std::string>{"B", "a", "a", "ab", "b", "\xc3\xa9"}));
  std::vector<std::pair<std::string, std::string>> pairs = {{"b", "1"}, {"a", "2"}};
  by_text(pairs);
  EXPECT_EQ(pairs.front().first, "a");
  std::vector<std::string> empty;
  by_text(empty);
  EXPECT_TRUE(empty.empty());
}

TEST(Orderings, FrameworkRows) {
  struct Row {
    std::string framework_id;
    std::string language;
    std::uint32_t files = 0;
    std::uint32_t entries = 0;
    int made = 0;
  };
  auto made_of = [](const std::vector<Row>& rows) {
    std::vector<int> out;
    for (const Row& r : rows) out.push_back(r.made);
    return out;
  };
  std::vector<Row> seen = {{"flask", "python", 0, 0, 0}, {"django", "python", 0, 0, 1}, {"flask", "python", 0, 0, 2}};
  by_framework_then_language(seen);
  EXPECT_EQ(made_of(seen), (std::vector<int>{1, 0, 2}));
  // Equal counts fall back to the language name, so bash precedes lua although it was created
  // later.
  std::vector<Row> languages = {{"", "lua", 5, 0, 0}, {"", "bash", 5, 0, 1}, {"", "zig", 12, 0, 2}};
  by_file_count_desc(languages);
  EXPECT_EQ(made_of(languages), (std::vector<int>{2, 1, 0}));
  // Among the rows with 3 entries the framework decides before the language: (a, x), (a, y), (b,
  // x). Comparing the language first would put (b, x) second.
  std::vector<Row> found = {{"b", "x", 0, 3, 0}, {"a", "y", 0, 3, 1}, {"c", "x", 0, 9, 2}, {"a", "x", 0, 3, 3}};
  by_entry_count_desc(found);
  EXPECT_EQ(made_of(found), (std::vector<int>{2, 3, 1, 0}));
}

TEST(Orderings, DispatchKeys) {
  // The parts are compared from left to right, so "R" beats "S" before the last parts, "z" and
  // "f", are looked at.
  const TextTriple a{"rust", "S", "f"}, b{"go", "T", "g"}, c{"rust", "R", "z"};
  std::vector<const TextTriple*> keys = {&a, &b, &c};
  by_dispatch_key(keys);
  EXPECT_EQ(keys, (std::vector<const TextTriple*>{&b, &c, &a}));
}

TEST(Orderings, DeadCodeFindingsAndEvidence) {
  struct Finding {
    Confidence band;
    std::int32_t score;
    std::string path;
    std::uint32_t start_line;
    std::string qualified_name;
  };
  // The band outweighs the score, so the medium finding with 900 comes last. Paths compare by
  // component: "a/b.py" precedes "a.b/c.py" because "a" sorts before "a.b", whereas plain bytes
  // would reverse them, "." being smaller than "/". Start line and then name settle the rest.
  std::vector<Finding> findings = {{Confidence::Medium, 900, "a/b.py", 1, "m"}, {Confidence::High, 5, "a.b/c.py", 1, "x"},
                                   {Confidence::High, 5, "a/b.py", 9, "y"},     {Confidence::High, 5, "a/b.py", 2, "z"},
                                   {Confidence::High, 5, "a/b.py", 2, "w"},     {Confidence::High, -300, "a", 1, "v"}};
  by_finding_rank(findings);
  std::vector<std::string> names;
  for (const Finding& f : findings) names.push_back(f.qualified_name);
  EXPECT_EQ(names, (std::vector<std::string>{"w", "z", "y", "x", "v", "m"}));

  // The order is a fixed ranking, not the alphabet, and the repeated entry is dropped, so seven
  // texts become six.
  std::vector<std::string> evidence = {"private-visibility", "in-cycle", "private-visibility", "public-visibility",
                                       "ambiguous-site-in-same-file", "no-incoming-edges", "not-reexported"};
  by_evidence_rank(evidence, [](const std::string& s) { return std::string_view(s); });
  EXPECT_EQ(evidence, (std::vector<std::string>{"ambiguous-site-in-same-file", "public-visibility", "in-cycle",
                                                "no-incoming-edges", "not-reexported", "private-visibility"}));
}

TEST(Orderings, ArityGroupsByStartByte) {
  struct Group {
    std::uint32_t start_byte;
    int made;
  };
  // The two groups that start at 30 keep their creation order, 0 before 2.
  std::vector<Group> groups = {{30, 0}, {10, 1}, {30, 2}, {20, 3}};
  by_start_byte(groups);
  std::vector<int> made;
  for (const Group& g : groups) made.push_back(g.made);
  EXPECT_EQ(made, (std::vector<int>{1, 3, 0, 2}));
}

TEST(ResolveLanguageRules, RowsNameRegisteredPluginsInOrder) {
  const std::vector<std::string_view> ids = list_plugin_ids();
  std::string_view previous;
  for (const ResolveLanguageRules& row : resolve_language_rows()) {
    EXPECT_NE(std::find(ids.begin(), ids.end(), row.id), ids.end()) << row.id;
    // The strict comparison rules out disorder and duplicates together. As previous starts empty,
    // it also requires the first id to be non-empty.
    EXPECT_LT(previous, row.id) << "rows sorted, no duplicates";
    previous = row.id;
  }
  // An unknown language still gets a set of rules, one without overload sets, so callers need no
  // check of their own.
  EXPECT_FALSE(resolve_rules_for("no-such-language").overload_sets);
}

}  // namespace
}  // namespace qov
