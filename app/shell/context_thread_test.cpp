/*
 * Checks run_on_joined_thread from inside the thread it makes, where the work records the stack
 * size and name in captured variables that are read after the join.
 */
#include "app/shell/context_thread.h"

#include <pthread.h>

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace quen::shell {
namespace {

TEST(ContextThread, HasTheRealStackSizeAndName) {
  std::size_t stack = 0;
  std::string name;
  bool other_thread = false;
  const pthread_t caller = pthread_self();
  // A failed ASSERT returns from the lambda only, so the work still counts as finished and the
  // checks after the join run on whatever was recorded.
  const ThreadOutcome outcome = run_on_joined_thread([&] {
    other_thread = !pthread_equal(caller, pthread_self());
    pthread_attr_t attributes;
    ASSERT_EQ(pthread_getattr_np(pthread_self(), &attributes), 0);
    ASSERT_EQ(pthread_attr_getstacksize(&attributes, &stack), 0);
    pthread_attr_destroy(&attributes);
    char buffer[64] = {};
    ASSERT_EQ(pthread_getname_np(pthread_self(), buffer, sizeof buffer), 0);
    name = buffer;
  });
  EXPECT_EQ(outcome, ThreadOutcome::finished);
  EXPECT_TRUE(other_thread);
  EXPECT_GE(stack, std::size_t{8388608});
  // The system may report a little more than was asked for; an excess of 1 MiB or more fails.
  EXPECT_LT(stack, std::size_t{8388608} + 1024 * 1024);
  EXPECT_EQ(name, "gen-context");
  EXPECT_LE(kContextThreadName.size(), 15u);
}

TEST(ContextThread, UsesTheStackItWasGiven) {
  // 7 MiB of locals fit on the 8 MiB stack and would overrun a smaller one.
  const ThreadOutcome outcome = run_on_joined_thread([] {
    // volatile keeps the compiler from removing the array accesses; writing both ends reaches
    // across the full 7 MiB.
    volatile char big[7 * 1024 * 1024];
    big[0] = 1;
    big[sizeof big - 1] = 2;
    EXPECT_EQ(big[0] + big[sizeof big - 1], 3);
  });
  EXPECT_EQ(outcome, ThreadOutcome::finished);
}

TEST(ContextThread, LongNamesAreCutTo15Bytes) {
  std::string name;
  run_on_joined_thread(
      [&] {
        char buffer[64] = {};
        pthread_getname_np(pthread_self(), buffer, sizeof buffer);
        name = buffer;
      },
      kContextThreadStack, "a-name-much-longer-than-fifteen");
  EXPECT_EQ(name, "a-name-much-lon");
}

TEST(ContextThread, ReportsWorkThatThrowsAndStacksThatCannotBeMade) {
  EXPECT_EQ(run_on_joined_thread([] { throw std::runtime_error("bad constant"); }), ThreadOutcome::failed);
  // Below PTHREAD_STACK_MIN the stack size is refused.
  bool ran = false;
  // A size of one byte is refused before any thread starts, so the work must not run.
  EXPECT_EQ(run_on_joined_thread([&] { ran = true; }, 1), ThreadOutcome::not_created);
  EXPECT_FALSE(ran);
}

}  // namespace
}  // namespace quen::shell
