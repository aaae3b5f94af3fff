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
  EXPECT_EQ(g.callables.size(), 1u);
  EXPECT_EQ(g.files.size(), 1u);
}

TEST(Graph, CopiesAreDeep) {
  Graph g = graph_new();
  CallableNode n = node(1, "group");
  n.rollup = RollupBox(RollupMeta{"file", 3, 1, {"python"}, 2, 0});
  insert_callable(g, n);
  Graph copy = g;
  EXPECT_NE(copy.callables.find(CallableId{1})->rollup.get(), g.callables.find(CallableId{1})->rollup.get());
  EXPECT_EQ(copy.callables.find(CallableId{1})->rollup->members, 3u);
}

TEST(Graph, EnumTextsRoundTrip) {
  EXPECT_EQ(text_of(ViaKind::FrameworkEntry), "framework_entry");
  EXPECT_EQ(text_of(TestFileRule::LanguageRule), "language-rule");
  EXPECT_EQ(text_of(CallableKind::Group), "group");
  EXPECT_EQ(enum_from_text<Visibility>("protected"), Visibility::Protected);
  EXPECT_FALSE(enum_from_text<Confidence>("High").has_value());
  for (std::size_t i = 0; i < kEntryKindTexts.size(); ++i) {
    EXPECT_EQ(enum_from_text<EntryKind>(kEntryKindTexts[i]), static_cast<EntryKind>(i));
  }
}

}  // namespace
}  // namespace qov
