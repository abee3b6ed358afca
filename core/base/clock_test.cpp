#include "core/base/clock.h"

#include <gtest/gtest.h>

namespace quen::base {
namespace {

using namespace std::chrono;

TEST(FixedClock, BothReadingsAreTheTestsAndMoveAsTold) {
  const WallTime noon = sys_days(2026y / January / 31) + 12h;
  FixedClock clock(noon);
  EXPECT_EQ(clock.now(), noon);
  EXPECT_EQ(clock.today(), 2026y / January / 31);
  const MonotonicTime start = clock.monotonic();

  clock.advance(13h);  // past midnight UTC
  EXPECT_EQ(clock.now(), noon + 13h);
  EXPECT_EQ(clock.today(), 2026y / February / 1);
  EXPECT_EQ(clock.monotonic() - start, 13h);

  // Setting the wall clock back (the owner changing the computer's time)
  // leaves the monotonic reading where it is.
  clock.set(noon - 24h);
  EXPECT_EQ(clock.now(), noon - 24h);
  EXPECT_EQ(clock.monotonic() - start, 13h);

  clock.set_monotonic(MonotonicTime(5s));
  EXPECT_EQ(clock.monotonic(), MonotonicTime(5s));
  EXPECT_EQ(clock.now(), noon - 24h);
}

TEST(SystemClock, MonotonicReadingNeverGoesBack) {
  SystemClock clock;
  MonotonicTime last = clock.monotonic();
  for (int i = 0; i < 1000; ++i) {
    MonotonicTime next = clock.monotonic();
    EXPECT_GE(next, last);
    last = next;
  }
}

}  // namespace
}  // namespace quen::base
