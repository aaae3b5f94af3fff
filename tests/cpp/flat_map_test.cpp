// The flat tables of the cross-file index: lookups through growth and collisions, the
// insert rules of each operation, insertion-order iteration, and the text hash.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <string_view>

#include "resolve/flat_map.hpp"

namespace qov {
namespace {

// Hashes every key to one of three values with equal high halves: every lookup then walks
// a long probe run and must tell keys apart by comparing them.
struct ThreeWayHash {
  std::uint64_t operator()(std::string_view text) const noexcept { return text.size() % 3; }
};
using CrowdedMap = FlatMap<std::string, int, ThreeWayHash, FlatEqual>;
using TextMap = FlatMap<std::string, int, QuickTextHash, FlatEqual>;

template <class Map>
void fill_and_check(Map& map, int n) {
  for (int i = 0; i < n; ++i) map[std::to_string(i)] = i;
  ASSERT_EQ(map.size(), static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    const std::string key = std::to_string(i);
    ASSERT_TRUE(map.contains(std::string_view(key))) << key;
    EXPECT_EQ(map.at(key), i);
    EXPECT_EQ(map.find(std::string_view(key))->second, i);
  }
  for (const std::string_view absent : {"-1", "x", "", "00"}) {
    EXPECT_FALSE(map.contains(absent)) << absent;
    EXPECT_EQ(map.find(absent), map.end());
  }
  // Iteration follows insertion order, whatever the hashes.
  int expected = 0;
  for (const auto& [key, value] : map) EXPECT_EQ(value, expected++);
}

TEST(FlatMap, LookupsThroughGrowthAndCollisions) {
  TextMap spread;
  fill_and_check(spread, 5000);  // grows from 16 slots many times
  CrowdedMap crowded;
  fill_and_check(crowded, 300);
  TextMap sized;
  sized.reserve(1000);
  fill_and_check(sized, 1000);
}

TEST(FlatMap, WhatEachInsertDoes) {
  FlatIdMap<std::string> map;
  EXPECT_TRUE(map.empty());
  EXPECT_FALSE(map.contains(CallableId{1}));
  EXPECT_THROW((void)map.at(CallableId{1}), std::out_of_range);

  EXPECT_TRUE(map.try_emplace(CallableId{1}, "first").second);
  EXPECT_FALSE(map.try_emplace(CallableId{1}, "second").second);  // keeps the first
  EXPECT_EQ(map.at(CallableId{1}), "first");
  map.insert_or_assign(CallableId{1}, "third");  // replaces
  EXPECT_EQ(map.at(CallableId{1}), "third");
  map[CallableId{2}] += "made";  // value-initialized, then changed
  EXPECT_EQ(map.at(CallableId{2}), "made");
  EXPECT_EQ(map.size(), 2u);
  EXPECT_EQ(map.index_of(CallableId{2}), 1u);
  EXPECT_EQ(map.index_of(CallableId{3}), map.kNone);

  FlatTextTripleMap<int> triples;
  triples[{"python", "C", "m"}] = 1;
  triples[{"python", "C", "n"}] = 2;
  EXPECT_EQ(triples.at({"python", "C", "n"}), 2);
  EXPECT_FALSE(triples.contains(TextTripleViewKey{"python", "Cm", ""}));  // parts never join
  EXPECT_FALSE(triples.contains(TextTripleViewKey{"python", "", "Cm"}));

  FlatIdSet set;
  EXPECT_TRUE(set.insert(CallableId{7}));
  EXPECT_FALSE(set.insert(CallableId{7}));
  EXPECT_TRUE(set.contains(CallableId{7}));
  EXPECT_FALSE(set.contains(CallableId{8}));
}

// Every one-byte change, and every change of length, of short texts changes the hash: a
// byte the tail reads skip, or a length that does not enter, shows as a repeat.
TEST(QuickTextHash, EveryByteAndTheLengthCount) {
  std::set<std::uint64_t> seen;
  std::size_t texts = 0;
  for (std::size_t n = 0; n <= 24; ++n) {
    const std::string base(n, 'a');
    seen.insert(quick_text_hash(base));
    ++texts;
    if (n != 0) {
      seen.insert(quick_text_hash(std::string(n, '\0')));
      ++texts;
    }
    for (std::size_t at = 0; at < n; ++at) {
      std::string changed = base;
      changed[at] = 'b';
      seen.insert(quick_text_hash(changed));
      ++texts;
    }
  }
  EXPECT_EQ(seen.size(), texts);
  EXPECT_NE(quick_text_hash("ab", 1), quick_text_hash("ab", 2));  // the seed counts
  // A key of parts differs from the same texts cut elsewhere.
  EXPECT_NE(QuickTextTupleHash<2>{}(TextPairViewKey{"ab", "c"}), QuickTextTupleHash<2>{}(TextPairViewKey{"a", "bc"}));
}

}  // namespace
}  // namespace qov
