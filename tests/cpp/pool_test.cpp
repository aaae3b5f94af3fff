#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "driver/pool.hpp"

namespace qov {
namespace {

// How many distinct threads a loop of `threads` items on the pool runs on, each item
// waiting (up to a deadline) until that many threads have shown up.
std::size_t threads_seen(WorkerPool& pool) {
  const std::size_t n = pool.threads();
  std::mutex mu;
  std::set<std::thread::id> ids;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  pool.run([&] {
    parallel_for_indexed(n, [&](std::size_t) {
      {
        std::lock_guard lock(mu);
        ids.insert(std::this_thread::get_id());
      }
      for (;;) {
        {
          std::lock_guard lock(mu);
          if (ids.size() >= n) return;
        }
        if (std::chrono::steady_clock::now() > deadline) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    });
  });
  return ids.size();
}

// More threads than processors run as asked, with nothing printed by the threading
// runtime; several such pools at once each get all of theirs.
TEST(WorkerPool, RunsOnTheThreadsAskedFor) {
  const std::size_t cpus = std::max(1u, std::thread::hardware_concurrency());
  for (std::size_t n : {std::size_t{1}, std::size_t{3}, 3 * cpus + 1}) {
    testing::internal::CaptureStderr();
    auto pool = WorkerPool::build(n);
    ASSERT_TRUE(pool.ok()) << pool.error().to_line();
    EXPECT_EQ(pool.value()->threads(), n);
    EXPECT_EQ(threads_seen(*pool.value()), n);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << n << " threads";
  }

  std::vector<std::size_t> seen(3);
  std::vector<std::thread> runs;
  for (std::size_t i = 0; i < seen.size(); ++i) {
    runs.emplace_back([&, i] {
      auto pool = WorkerPool::build(2 * cpus);
      if (pool.ok()) seen[i] = threads_seen(*pool.value());
    });
  }
  for (auto& t : runs) t.join();
  EXPECT_EQ(seen, std::vector<std::size_t>(3, 2 * cpus));
}

TEST(WorkerPool, RefusesMoreThreadsThanItHolds) {
  auto pool = WorkerPool::build(kMaxPoolThreads + 1);
  ASSERT_FALSE(pool.ok());
  EXPECT_EQ(pool.error().to_line(),
            "building the worker thread pool: 65536 threads asked for, the most a pool holds is 65535");
}

// Collecting by stretches gives what one pass in index order gives, whatever the stretch
// size against the count (none, part of one, several with a short last one).
TEST(ParallelCollect, JoinsTheStretchesInIndexOrder) {
  for (const std::size_t n : {std::size_t{0}, std::size_t{5}, std::size_t{64}, std::size_t{1001}}) {
    for (const std::size_t stretch : {std::size_t{1}, std::size_t{7}, std::size_t{64}, std::size_t{4096}}) {
      const std::vector<std::size_t> got =
          parallel_collect<std::size_t>(n, stretch, [](std::size_t from, std::size_t to, std::vector<std::size_t>& out) {
            for (std::size_t i = from; i < to; ++i) {
              if (i % 3 != 1) out.push_back(i);
            }
          });
      std::vector<std::size_t> want;
      for (std::size_t i = 0; i < n; ++i) {
        if (i % 3 != 1) want.push_back(i);
      }
      EXPECT_EQ(got, want) << n << " by " << stretch;
    }
  }
}

}  // namespace
}  // namespace qov
