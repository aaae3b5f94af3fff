#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <cstdint>
#include <mutex>
#include <stdexcept>
#include <vector>

#include "driver/largest_first.hpp"
#include "driver/pool.hpp"

namespace qov {
namespace {

TEST(LargestFirst, OrdersByCostDescendingTiesInInputOrder) {
  const std::vector<std::uint64_t> costs = {5, 9, 5, 1, 9, 0};
  EXPECT_EQ(largest_first_order(costs), (std::vector<std::size_t>{1, 4, 0, 2, 3, 5}));
  EXPECT_TRUE(largest_first_order({}).empty());
}

// Every item runs exactly once and its result lands in its own slot, whatever the pool
// size; with one thread the items start in cost order.
TEST(LargestFirst, ResultsInIndexOrderEveryItemOnce) {
  for (std::size_t threads : {std::size_t{1}, std::size_t{4}}) {
    auto pool = WorkerPool::build(threads);
    ASSERT_TRUE(pool.ok());
    for (std::size_t n : {std::size_t{0}, std::size_t{1}, std::size_t{3}, std::size_t{1000}}) {
      std::vector<std::uint64_t> costs(n);
      for (std::size_t i = 0; i < n; ++i) costs[i] = (i * 7919) % 13;
      std::vector<std::atomic<int>> runs(n);
      std::mutex mu;
      std::vector<std::size_t> started;
      const auto out = pool.value()->run([&] {
        return parallel_map_largest_first<std::size_t>(costs, [&](std::size_t i) {
          runs[i].fetch_add(1);
          std::lock_guard lock(mu);
          started.push_back(i);
          return i * 3;
        });
      });
      ASSERT_EQ(out.size(), n);
      for (std::size_t i = 0; i < n; ++i) {
        EXPECT_EQ(out[i], i * 3);
        EXPECT_EQ(runs[i].load(), 1) << i;
      }
      if (threads == 1) {
        EXPECT_EQ(started, largest_first_order(costs));
      }
    }
  }
}

// A broken invariant in one item reaches the caller, and the loop stops taking items.
TEST(LargestFirst, CarriesAnItemsExceptionToTheCaller) {
  auto pool = WorkerPool::build(3);
  ASSERT_TRUE(pool.ok());
  const std::vector<std::uint64_t> costs(10'000, 1);
  std::atomic<std::size_t> ran{0};
  std::atomic<bool> thrown{false};
  // The other items wait for the throw and then take a millisecond each: a loop that kept
  // taking items would run all ten thousand, which a throw caught in microseconds never lets.
  EXPECT_THROW(pool.value()->run([&] {
    return parallel_map_largest_first<int>(costs, [&](std::size_t i) {
      ran.fetch_add(1);
      if (i == 0) {
        thrown.store(true);
        throw std::runtime_error("broken");
      }
      while (!thrown.load()) std::this_thread::yield();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      return 0;
    });
  }),
               std::runtime_error);
  EXPECT_LT(ran.load(), costs.size());
}

}  // namespace
}  // namespace qov
