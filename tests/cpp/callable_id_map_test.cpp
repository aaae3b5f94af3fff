#include <gtest/gtest.h>

#include <stdexcept>

#include "core/callable_id_map.hpp"

namespace qov {
namespace {

// Keys that differ only in the file or only in the position are distinct; a second filing
// of a key leaves the first id; absent keys answer end() and at() throws.
TEST(CallableIdMap, FilesEachKeyOnceAndFindsItAgain) {
  CallableIdMap ids;
  for (std::uint64_t file = 1; file <= 50; ++file) {
    for (std::uint32_t i = 0; i < 40; ++i) {
      EXPECT_TRUE(ids.emplace({FileId{file}, i}, CallableId{file * 1000 + i}).second);
    }
  }
  const auto [again, fresh] = ids.emplace({FileId{7}, 3}, CallableId{1});
  EXPECT_FALSE(fresh);
  EXPECT_EQ(again->second, CallableId{7003});
  EXPECT_EQ(ids.size(), 2000u);
  for (std::uint64_t file = 1; file <= 50; ++file) {
    for (std::uint32_t i = 0; i < 40; ++i) {
      const auto it = ids.find({FileId{file}, i});
      ASSERT_NE(it, ids.end());
      EXPECT_EQ(it->second, CallableId{file * 1000 + i});
    }
  }
  EXPECT_EQ(ids.find({FileId{51}, 0}), ids.end());
  EXPECT_EQ(ids.find({FileId{1}, 40}), ids.end());
  EXPECT_EQ(ids.at({FileId{2}, 5}), CallableId{2005});
  EXPECT_THROW((void)ids.at({FileId{0}, 0}), std::out_of_range);
}

}  // namespace
}  // namespace qov
