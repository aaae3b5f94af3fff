// The flat position index under the ordered maps and edge de-duplication: look-ups, inserts
// and repoints must hold through growth, whatever the spread of the hashes.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <set>
#include <vector>

#include "core/ordered_map.hpp"
#include "core/position_index.hpp"

namespace qov {
namespace {

TEST(PositionIndex, FindsInsertsAndRepointsThroughGrowthForAnyHashSpread) {
  // Only the hash varies between the cases; the expected results are the same for all. With k <<
  // 40 the low 40 bits are zero, and with one constant hash the equality callback alone tells keys
  // apart.
  struct Case {
    const char* what;
    std::function<std::size_t(std::uint64_t)> hash;
  };
  const Case cases[] = {
      {"spread", [](std::uint64_t k) { return std::hash<std::uint64_t>{}(k * 0x9E3779B97F4A7C15ULL); }},
      {"identity", [](std::uint64_t k) { return static_cast<std::size_t>(k); }},
      {"high bits only", [](std::uint64_t k) { return static_cast<std::size_t>(k << 40); }},
      {"eight values", [](std::uint64_t k) { return static_cast<std::size_t>(k % 8); }},
      {"all equal", [](std::uint64_t) { return std::size_t{42}; }},
  };
  for (const Case& c : cases) {
    // keys[p] is the key at position p; every key appears twice, the second copy later.
    std::vector<std::uint64_t> keys;
    for (std::uint64_t k = 0; k < 700; ++k) keys.push_back(k * 3);
    // These 100 second copies take positions 700 to 799. Position 701, for example, holds key 21,
    // which first stands at position 7.
    for (std::uint64_t k = 0; k < 700; k += 7) keys.push_back(k * 3);
    PositionIndex index;
    for (std::size_t p = 0; p < keys.size(); ++p) {
      // The index is given a hash and a position, never the key, so the callback must look the key
      // up by position. For a key already present, insert returns the earlier position and leaves
      // it in place.
      const auto [at, fresh] = index.insert(c.hash(keys[p]), p, [&](std::uint32_t q) { return keys[q] == keys[p]; });
      if (p < 700) {
        ASSERT_TRUE(fresh) << c.what << " " << p;
        ASSERT_EQ(at, p) << c.what;
      } else {
        ASSERT_FALSE(fresh) << c.what << " " << p;
        ASSERT_EQ(at, keys[p] / 3) << c.what << ": a second copy finds the first";
      }
    }
    EXPECT_EQ(index.size(), 700u) << c.what;
    // Later copies take over their key.
    for (std::size_t p = 700; p < keys.size(); ++p) {
      // Repointing replaces the stored position: key 21 moves from 7 to 701. The hash must be the
      // one used at insertion, or the entry would not be found.
      index.repoint(c.hash(keys[p]), p, [&](std::uint32_t q) { return keys[q] == keys[p]; });
    }
    for (std::uint64_t k = 0; k < 2200; ++k) {
      const auto found = index.find(c.hash(k), [&](std::uint32_t q) { return keys[q] == k; });
      // Absent keys are probed too: those not divisible by 3, and those from 2100 on, as the
      // largest key stored is 699 * 3 = 2097.
      if (k % 3 != 0 || k >= 2100) {
        EXPECT_FALSE(found) << c.what << " " << k;
      } else if ((k / 3) % 7 == 0) {
        ASSERT_TRUE(found) << c.what << " " << k;
        EXPECT_EQ(keys[*found], k) << c.what;
        EXPECT_GE(*found, 700u) << c.what << ": repointed";
      } else {
        ASSERT_TRUE(found) << c.what << " " << k;
        EXPECT_EQ(*found, k / 3) << c.what;
      }
    }
    std::set<std::uint32_t> live;
    // A position visited twice fails here, and the count of 700 below shows that repointing left
    // no old entry behind.
    index.for_each_position([&](std::uint32_t p) { EXPECT_TRUE(live.insert(p).second) << c.what; });
    EXPECT_EQ(live.size(), 700u) << c.what;
  }
}

TEST(PositionIndex, OrderedMapKeepsPositionsAcrossGrowthAndReserve) {
  for (const bool reserve : {false, true}) {
    OrderedMap<std::uint64_t, std::uint64_t> map;
    if (reserve) map.reserve(5000);
    for (std::uint64_t k = 0; k < 5000; ++k) ASSERT_TRUE(map.insert(k * 17, k));
    EXPECT_FALSE(map.insert(17, 99)) << "a present key stays as it is";
    map.insert_or_assign(34, 7);
    // This key is new, so it is appended at position 5000, while assigning to 34 above changes the
    // value at position 2 and moves nothing.
    map.insert_or_assign(5000 * 17, 5000);
    EXPECT_EQ(map.get_or_insert(51), 3u);
    EXPECT_EQ(map.get_or_insert(1), 0u) << "an absent key gets a default value at the end";
    // The 5000 first entries plus the two appended keys, 85000 and 1; the refused insert and the
    // look-up of 51 add none.
    ASSERT_EQ(map.size(), 5002u);
    EXPECT_EQ(*map.find(17), 1u);
    EXPECT_EQ(*map.find(34), 7u);
    EXPECT_EQ(map.position(34), 2u) << "assigned in place";
    EXPECT_EQ(map.position(5000 * 17), 5000u);
    EXPECT_EQ(map.position(1), 5001u);
    EXPECT_EQ(map.find(18), nullptr);
    EXPECT_FALSE(map.contains(5001 * 17));
    for (std::size_t i = 0; i < 5000; ++i) ASSERT_EQ(map.at_position(i).first, i * 17);
    const auto copy = map;
    EXPECT_EQ(copy.position(4999 * 17), 4999u) << "a copy finds its own entries";
  }
}

}  // namespace
}  // namespace qov
