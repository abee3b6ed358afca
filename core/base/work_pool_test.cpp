#include "core/base/work_pool.h"

#include "core/base/sha256.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace quen::base {
namespace {

TEST(WorkPool, EveryIndexRunsOnceAndAllAreDoneWhenRunReturns) {
  for (std::size_t workers : {1u, 2u, 8u}) {
    WorkPool pool(workers);
    EXPECT_EQ(pool.workers(), workers);
    for (std::size_t count : {0u, 1u, 2u, 7u, 1000u}) {
      std::vector<std::atomic<int>> runs(count);
      std::atomic<int> running{0};
      pool.run(count, [&](std::size_t i) {
        ++running;
        runs[i].fetch_add(1);
        --running;
      });
      // Nothing still runs once run() has returned.
      EXPECT_EQ(running.load(), 0);
      for (std::size_t i = 0; i < count; ++i) EXPECT_EQ(runs[i].load(), 1) << workers << " " << count << " " << i;
    }
  }
}

TEST(WorkPool, OneWorkerRunsEverythingInOrderOnTheCaller) {
  WorkPool pool(1);
  std::vector<std::size_t> order;
  const auto caller = std::this_thread::get_id();
  bool elsewhere = false;
  pool.run(50, [&](std::size_t i) {
    order.push_back(i);
    if (std::this_thread::get_id() != caller) elsewhere = true;
  });
  ASSERT_EQ(order.size(), 50u);
  for (std::size_t i = 0; i < order.size(); ++i) EXPECT_EQ(order[i], i);
  EXPECT_FALSE(elsewhere);
}

TEST(WorkPool, ManyCallersAndCallsFromInsideATaskAllFinish) {
  WorkPool pool(4);
  std::atomic<std::size_t> total{0};
  std::vector<std::thread> callers;
  for (int c = 0; c < 6; ++c) {
    callers.emplace_back([&] {
      for (int round = 0; round < 20; ++round) {
        pool.run(8, [&](std::size_t) {
          // A nested call: the caller works on its own tasks, so it cannot
          // wait for workers that all wait for it.
          pool.run(4, [&](std::size_t) { total.fetch_add(1); });
        });
      }
    });
  }
  for (auto& t : callers) t.join();
  EXPECT_EQ(total.load(), 6u * 20u * 8u * 4u);
}

TEST(WorkPool, AThrowingTaskIsRethrownAfterTheOthersFinished) {
  for (std::size_t workers : {1u, 4u}) {
    WorkPool pool(workers);
    std::atomic<int> done{0};
    auto call = [&] {
      pool.run(64, [&](std::size_t i) {
        if (i == 5) throw std::runtime_error("task 5");
        done.fetch_add(1);
      });
    };
    EXPECT_THROW(call(), std::runtime_error);
    if (workers > 1) {
      EXPECT_EQ(done.load(), 63);  // the serial path stops at the throw
    }
    // The pool still works afterwards.
    std::atomic<int> after{0};
    pool.run(10, [&](std::size_t) { after.fetch_add(1); });
    EXPECT_EQ(after.load(), 10);
  }
}

TEST(WorkPool, TheSharedPoolDefaultsToAtMostEightWorkersAndCanBeMadeSerial) {
  EXPECT_GE(WorkPool::default_workers(), 1u);
  EXPECT_LE(WorkPool::default_workers(), 8u);
  {
    ScopedSharedWorkers serial(1);
    EXPECT_EQ(WorkPool::shared().workers(), 1u);
  }
  EXPECT_EQ(WorkPool::shared().workers(), WorkPool::default_workers());
}

// The first hashes of a process may happen on the shared pool's workers; the
// library state they take is released by the time the process ends (a leak
// checker in the sanitizer build fails the child's exit code otherwise). The
// race only shows now and then, so it is tried in several fresh children
// (started anew, not forked from this process with its own pool).
TEST(WorkPool, HashingFirstOnTheSharedWorkersLeavesNothingAtExit) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (int child = 0; child < 20; ++child) {
    EXPECT_EXIT(
        {
          WorkPool::set_shared_workers(8);
          WorkPool::shared().run(64, [](std::size_t i) { sha256_hex(std::string(i + 1, 'x')); });
          std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
  }
}

}  // namespace
}  // namespace quen::base
