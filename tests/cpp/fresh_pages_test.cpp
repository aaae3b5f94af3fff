// Taking a fresh allocation's pages ahead is only a request to the system: whatever the
// range (short, off page edges, many parts with a short last one), what the memory holds
// stays as it was, and a list's room is there for its elements.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/fresh_pages.hpp"

namespace qov {
namespace {

TEST(FreshPages, TakingPagesLeavesTheContentsAsTheyWere) {
  struct Case {
    const char* what;
    std::size_t words;
    std::size_t skip;  // words from the start of the range that are not asked about
  };
  const Case cases[] = {
      {"a few words", 16, 0},
      {"off page edges", (std::size_t{3} << 20) / 8 + 123, 5},
      {"many parts, a short last one", (std::size_t{9} << 20) / 8 + 511, 1},
  };
  for (const Case& c : cases) {
    std::vector<std::uint64_t> words(c.words);
    for (std::size_t i = 0; i < words.size(); ++i) words[i] = i * 0x9E3779B97F4A7C15ULL + 1;
    take_pages_on_pool(words.data() + c.skip, (words.size() - c.skip) * sizeof(std::uint64_t));
    std::size_t changed = 0;
    for (std::size_t i = 0; i < words.size(); ++i) changed += words[i] != i * 0x9E3779B97F4A7C15ULL + 1 ? 1 : 0;
    EXPECT_EQ(changed, 0u) << c.what;
  }
  take_pages_on_pool(nullptr, 0);
}

TEST(FreshPages, ReservingKeepsTheElementsAndMakesTheRoom) {
  std::vector<std::uint32_t> list{7, 8, 9};
  const std::size_t n = (std::size_t{5} << 20) / sizeof(std::uint32_t);
  reserve_taking_pages(list, n);
  EXPECT_GE(list.capacity(), n);
  EXPECT_EQ(list, (std::vector<std::uint32_t>{7, 8, 9}));
  list.resize(n, 3);
  EXPECT_EQ(list[n - 1], 3u);
  EXPECT_EQ(list[2], 9u);
}

}  // namespace
}  // namespace qov
