// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <set>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "core/Parallel.h"

namespace pelorin {
namespace {

// Tracks how many calls run at the same moment.
struct Concurrency {
  std::atomic<int> now{0};
  std::atomic<int> most{0};
  void enter() {
    const int n = ++now;
    for (int seen = most.load(); n > seen && !most.compare_exchange_weak(seen, n);) {
    }
  }
  void leave() { --now; }
};

class ParallelFor : public testing::TestWithParam<int> {};

TEST_P(ParallelFor, CallsEveryIndexOnceWithinTheBudget) {
  const int threads = GetParam();
  std::vector<std::atomic<int>> calls(997);
  Concurrency concurrency;
  parallelFor(calls.size(), threads, [&](std::size_t i) {
    concurrency.enter();
    ++calls[i];
    std::this_thread::sleep_for(std::chrono::microseconds(50));
    concurrency.leave();
  });
  for (std::size_t i = 0; i < calls.size(); ++i) ASSERT_EQ(calls[i], 1) << i;
  EXPECT_LE(concurrency.most, threadBudget(threads));
  EXPECT_GE(concurrency.most, 1);
}

INSTANTIATE_TEST_SUITE_P(Threads, ParallelFor, testing::Values(0, 1, 2, 3, 64));

TEST(ParallelFor, NestedCallsFinishAndShareOneBudget) {
  Concurrency concurrency;
  std::atomic<int> inner{0};
  // Every outer call waits on inner work while the pool is full of outer calls: a pool that
  // waited for work no thread had started would hang here.
  parallelFor(64, 0, [&](std::size_t) {
    parallelFor(16, 0, [&](std::size_t) {
      concurrency.enter();
      ++inner;
      std::this_thread::sleep_for(std::chrono::microseconds(20));
      concurrency.leave();
    });
  });
  EXPECT_EQ(inner, 64 * 16);
  EXPECT_LE(concurrency.most, coreCount());
}

TEST(ParallelFor, CallersOnManyThreadsNeverExceedTheCores) {
  Concurrency concurrency;
  std::atomic<int> done{0};
  std::vector<std::thread> callers;
  // Outside callers count as working threads too, so this checks the pool's side only.
  for (int c = 0; c < 4; ++c)
    callers.emplace_back([&] {
      parallelFor(200, 0, [&](std::size_t) {
        concurrency.enter();
        ++done;
        std::this_thread::sleep_for(std::chrono::microseconds(20));
        concurrency.leave();
      });
    });
  for (std::thread& t : callers) t.join();
  EXPECT_EQ(done, 800);
  EXPECT_LE(concurrency.most, coreCount() - 1 + 4);
}

// A background job returns to its caller at once, runs elsewhere, and may use the pool itself.
TEST(RunInBackground, ReturnsAtOnceAndRunsOnAnotherThread) {
  std::atomic<bool> release{false};
  std::atomic<bool> done{false};
  std::atomic<int> calls{0};
  std::thread::id ranOn;
  runInBackground([&] {
    ranOn = std::this_thread::get_id();
    while (!release.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    parallelFor(64, 0, [&](std::size_t) { ++calls; });
    done.store(true);
  });
  // The caller is not held: the job waits for it.
  EXPECT_FALSE(done.load());
  release.store(true);
  for (int i = 0; i < 5000 && !done.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_TRUE(done.load());
  EXPECT_NE(ranOn, std::this_thread::get_id());
  EXPECT_EQ(calls.load(), 64);
}

TEST(ThreadBudget, ZeroMeansEveryCoreAndNoCallGetsMore) {
  EXPECT_EQ(threadBudget(0), coreCount());
  EXPECT_EQ(threadBudget(-5), coreCount());
  EXPECT_EQ(threadBudget(1), 1);
  EXPECT_EQ(threadBudget(coreCount() + 10), coreCount());
}

TEST(ThreadBudget, TheLimitCapsEveryLaterCall) {
  setThreadLimit(2);
  const int limit = std::min(2, coreCount());
  EXPECT_EQ(threadLimit(), limit);
  EXPECT_EQ(threadBudget(0), limit);
  EXPECT_EQ(threadBudget(coreCount()), limit);
  EXPECT_EQ(threadBudget(1), 1);
  std::mutex mutex;
  std::set<std::thread::id> threads;
  parallelFor(64, 0, [&](std::size_t) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::lock_guard lock(mutex);
    threads.insert(std::this_thread::get_id());
  });
  EXPECT_LE(int(threads.size()), limit);
  setThreadLimit(0);
  EXPECT_EQ(threadLimit(), coreCount());
  EXPECT_EQ(threadBudget(0), coreCount());
}

}  // namespace
}  // namespace pelorin
