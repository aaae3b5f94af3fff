/*
 * Pins down how the graph stores callables and files: in insertion order, findable by id and by
 * position, with a repeated id raising InvariantViolation. Callables go in one at a time or as a
 * batch of pointers, the batch optionally with storage prepared beforehand, and these ways must
 * agree on order, on the error text and on what stays in the graph after a failure. Deep copying
 * and the enum texts are checked as well.
 */
#include <gtest/gtest.h>

#include "core/error.hpp"
#include "core/graph.hpp"

namespace qov {
namespace {

CallableNode node(std::uint64_t id, std::string name) {
  CallableNode n;
  n.id = CallableId{id};
  n.qualified_name = std::move(name);
  return n;
}

TEST(Graph, KeepsInsertionOrderAndPositions) {
  Graph g = graph_new();
  // The ids are neither ascending nor descending, so a container that sorted them would fail the
  // order check below.
  for (std::uint64_t id : {9, 3, 7}) insert_callable(g, node(id, "f" + std::to_string(id)));
  std::vector<std::uint64_t> order;
  for (const auto& [id, n] : g.callables) order.push_back(id.value);
  EXPECT_EQ(order, (std::vector<std::uint64_t>{9, 3, 7}));
  EXPECT_EQ(g.callables.position(CallableId{3}), 1u);
  EXPECT_FALSE(g.callables.position(CallableId{4}).has_value());
  EXPECT_EQ(g.callables.find(CallableId{7})->qualified_name, "f7");
}

TEST(Graph, NewGraphIsEmpty) {
  Graph g = graph_new();
  EXPECT_TRUE(g.callables.empty());
  EXPECT_TRUE(g.files.empty());
  EXPECT_TRUE(g.edges.empty());
  EXPECT_EQ(g.metrics.wall_ms, 0.0);
  EXPECT_TRUE(g.metrics.by_language.empty());
}

TEST(Graph, DuplicateIdsBreakTheInvariant) {
  Graph g = graph_new();
  insert_callable(g, node(46655, "a"));
  try {
    insert_callable(g, node(46655, "b"));
    FAIL() << "duplicate accepted";
  } catch (const InvariantViolation& e) {
    // The message spells the id in base 36 after a kind letter: 46655 is 36 * 36 * 36 - 1, hence
    // zzz.
    EXPECT_STREQ(e.what(), "duplicate callable id Czzz");
  }
  FileRecord f;
  f.id = FileId{46655};  // same number as a callable: allowed
  insert_file(g, f);
  try {
    insert_file(g, f);
    FAIL() << "duplicate accepted";
  } catch (const InvariantViolation& e) {
    EXPECT_STREQ(e.what(), "duplicate file id Fzzz");
  }
  // The rejected second inserts left nothing behind: one callable and one file remain.
  EXPECT_EQ(g.callables.size(), 1u);
  EXPECT_EQ(g.files.size(), 1u);
}

// The nodes moved in on the pool land in batch order after what the graph held, each
// findable by id; a duplicate (against the graph or earlier in the batch) keeps the nodes
// before it and breaks the invariant naming it.
TEST(Graph, BatchInsertKeepsOrderAndCatchesDuplicates) {
  Graph g = graph_new();
  insert_callable(g, node(5, "first"));
  std::vector<CallableNode> batch;
  for (std::uint64_t id = 1000; id > 0; --id) {
    // Leaving out 5 gives 999 nodes, which with the one already held make the 1000 expected below.
    // The ids are multiples of 7 in falling order, from 7000 down to 7, so none equals the held id
    // 5 and sorting would show.
    if (id != 5) batch.push_back(node(id * 7, "f" + std::to_string(id * 7)));
  }
  std::vector<CallableNode*> ptrs;
  // Pointers are taken only once the batch is full, because a push_back that reallocates would
  // leave earlier ones dangling.
  for (CallableNode& n : batch) ptrs.push_back(&n);
  insert_callables(g, ptrs);
  ASSERT_EQ(g.callables.size(), 1000u);
  EXPECT_EQ(g.callables.at_position(0).second.qualified_name, "first");
  for (std::size_t i = 0; i < batch.size(); ++i) {
    // Position 0 belongs to the node inserted first, so batch element i sits at i + 1.
    const auto& [id, n] = g.callables.at_position(i + 1);
    ASSERT_EQ(id, batch[i].id);
    EXPECT_EQ(n.qualified_name, "f" + std::to_string(id.value));
    EXPECT_EQ(g.callables.position(id), i + 1);
  }

  const struct {
    std::vector<std::uint64_t> ids;
    const char* message;
    // Counts the node held beforehand too: for 1, 2, 5, 3 the old 5 stays, 1 and 2 land, and the
    // second 5 stops the batch before 3.
    std::size_t kept;
  } cases[] = {
      {{1, 2, 5, 3}, "duplicate callable id C5", 3},  // 5 is in the graph already
      {{1, 2, 1, 3}, "duplicate callable id C1", 3},  // 1 twice in the batch
  };
  for (const auto& c : cases) {
    Graph h = graph_new();
    insert_callable(h, node(5, "old"));
    std::vector<CallableNode> nodes;
    for (std::uint64_t id : c.ids) nodes.push_back(node(id, "n"));
    std::vector<CallableNode*> refs;
    for (CallableNode& n : nodes) refs.push_back(&n);
    try {
      insert_callables(h, refs);
      // Unlike FAIL, this does not return from the test, so the checks below and the remaining
      // cases still run.
      ADD_FAILURE() << "duplicate accepted: " << c.message;
    } catch (const InvariantViolation& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
    EXPECT_EQ(h.callables.size(), c.kept) << c.message;
    EXPECT_EQ(h.callables.find(CallableId{5})->qualified_name, "old") << c.message;
    EXPECT_FALSE(h.callables.contains(CallableId{3})) << c.message;
  }
}

// Room made ahead: an empty graph takes it over (with its capacity), a graph that holds
// callables makes its own; either way the batch lands as without room, duplicates included.
TEST(Graph, BatchInsertIntoRoomMadeAhead) {
  const struct {
    const char* title;
    bool graph_holds_one;
    std::vector<std::uint64_t> ids;
    const char* duplicate;  // the message, or null
    // Size of the graph afterwards, including C5 where it was held: 1, 5, 3 leaves the old 5 and
    // the new 1, so 2.
    std::size_t kept;
  } cases[] = {
      {"empty graph", false, {9, 4, 7, 1}, nullptr, 4},
      {"graph holding C5", true, {9, 4, 7, 1}, nullptr, 5},
      {"duplicate in the batch, empty graph", false, {1, 2, 1, 3}, "duplicate callable id C1", 2},
      {"duplicate of the graph's", true, {1, 5, 3}, "duplicate callable id C5", 2},
  };
  for (const auto& c : cases) {
    Graph g = graph_new();
    if (c.graph_holds_one) insert_callable(g, node(5, "old"));
    std::vector<CallableNode> nodes;
    for (std::uint64_t id : c.ids) nodes.push_back(node(id, "n" + std::to_string(id)));
    std::vector<CallableNode*> refs;
    for (CallableNode& n : nodes) refs.push_back(&n);
    // The first argument is the number of callables the room is for and must equal the batch size;
    // the second is the capacity, here with 100 to spare.
    CallableRoom room = make_callable_room(refs.size(), refs.size() + 100);
    ASSERT_EQ(room.size(), refs.size());
    try {
      insert_callables(g, refs, std::move(room));
      // Reached only when nothing was thrown, so a case that names a duplicate fails here.
      EXPECT_EQ(c.duplicate, nullptr) << c.title;
    } catch (const InvariantViolation& e) {
      ASSERT_NE(c.duplicate, nullptr) << c.title;
      EXPECT_STREQ(e.what(), c.duplicate) << c.title;
    }
    ASSERT_EQ(g.callables.size(), c.kept) << c.title;
    // Skips the held node, so that position i lines up with c.ids[i - first].
    const std::size_t first = c.graph_holds_one ? 1 : 0;
    for (std::size_t i = first; i < c.kept; ++i) {
      const auto& [id, n] = g.callables.at_position(i);
      EXPECT_EQ(id.value, c.ids[i - first]) << c.title;
      EXPECT_EQ(n.qualified_name, "n" + std::to_string(id.value)) << c.title;
      EXPECT_EQ(g.callables.position(id), i) << c.title;
    }
    if (c.graph_holds_one) {
      EXPECT_EQ(g.callables.find(CallableId{5})->qualified_name, "old") << c.title;
    }
    // The room's spare capacity came along: later nodes do not move the ones in place.
    if (!c.graph_holds_one && !c.duplicate) {
      // The address of the first node reveals a reallocation. Four nodes plus the 50 added here
      // make 54, within the capacity of 104, so it must not change.
      const CallableNode* before = &g.callables.at_position(0).second;
      for (std::uint64_t id = 100; id < 150; ++id) insert_callable(g, node(id, "later"));
      EXPECT_EQ(&g.callables.at_position(0).second, before) << c.title;
    }
  }
  // Room made for another number of callables is a broken invariant.
  Graph g = graph_new();
  std::vector<CallableNode> one = {node(1, "a")};
  std::vector<CallableNode*> refs = {&one[0]};
  // One node against room for two throws, although the room would be large enough.
  EXPECT_THROW(insert_callables(g, refs, make_callable_room(2, 2)), InvariantViolation);
}

TEST(Graph, CopiesAreDeep) {
  Graph g = graph_new();
  CallableNode n = node(1, "group");
  n.rollup = RollupBox(RollupMeta{"file", 3, 1, {"python"}, 2, 0});
  insert_callable(g, n);
  Graph copy = g;
  // Differing addresses show that the copied graph owns its own rollup instead of sharing the one
  // in the source graph.
  EXPECT_NE(copy.callables.find(CallableId{1})->rollup.get(), g.callables.find(CallableId{1})->rollup.get());
  EXPECT_EQ(copy.callables.find(CallableId{1})->rollup->members, 3u);
}

TEST(Graph, EnumTextsRoundTrip) {
  EXPECT_EQ(text_of(ViaKind::FrameworkEntry), "framework_entry");
  EXPECT_EQ(text_of(TestFileRule::LanguageRule), "language-rule");
  EXPECT_EQ(text_of(CallableKind::Group), "group");
  EXPECT_EQ(enum_from_text<Visibility>("protected"), Visibility::Protected);
  // Matching is case-sensitive, and a text that names no enumerator gives an empty optional
  // instead of a default.
  EXPECT_FALSE(enum_from_text<Confidence>("High").has_value());
  // The table is indexed by enumerator value, so reordering either the texts or the enumerators
  // alone breaks this.
  for (std::size_t i = 0; i < kEntryKindTexts.size(); ++i) {
    EXPECT_EQ(enum_from_text<EntryKind>(kEntryKindTexts[i]), static_cast<EntryKind>(i));
  }
}

}  // namespace
}  // namespace qov
