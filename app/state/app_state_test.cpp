/*
 * Exercises the state layer through its public parts: the idle clock's two readings, the opening
 * names, the choice of core clock and the session slot's life under SessionHold. The SessionHold
 * tests first let a hold end normally, then leave one by an exception, and look at the slot or
 * mutex afterwards. The last test opens a real vault in a test folder, because only that shows the
 * folder lock being given back.
 */
#include "app/state/app_state.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "core/open_vault/open_vault_test_util.h"

namespace quen::state {
namespace {

TEST(IdleClock, MonotonicCountsFromTheStartAndWallFrom1970) {
  // A start five seconds in the past gives the lower bound checked below without any waiting.
  auto start = std::chrono::steady_clock::now() - std::chrono::seconds(5);
  IdleClock clock = system_idle_clock(start);
  Moment a = idle_clock_now(clock);
  Moment b = idle_clock_now(clock);
  EXPECT_GE(a.monotonic.seconds, 5u);
  EXPECT_LE(a.monotonic, b.monotonic);
  // The wall reading must count from 1970 and not from the clock's start, which would give only
  // about 5.
  EXPECT_GT(a.wall.seconds, 1'700'000'000u);
  EXPECT_LT(a.monotonic.nanos, 1'000'000'000u);
}

TEST(IdleClock, NegativeDurationsAreZero) {
  EXPECT_EQ(span_of(std::chrono::nanoseconds(-1)), Span{});
  EXPECT_EQ(span_of(std::chrono::nanoseconds(2'500'000'000)), (Span{2, 500'000'000}));
}

TEST(Opening, Texts) {
  EXPECT_EQ(opening_text(Opening::firstRun), "firstRun");
  EXPECT_EQ(opening_text(Opening::missing), "missing");
  EXPECT_EQ(opening_text(Opening::earlierBuild), "earlierBuild");
  EXPECT_EQ(opening_text(Opening::password), "password");
  EXPECT_EQ(opening_text(Opening::noPassword), "noPassword");
  EXPECT_EQ(opening_text(Opening::code), "code");
}

TEST(AppState, CoreClockIsTheOneGivenElseANewSystemClock) {
  auto fixed = std::make_shared<base::FixedClock>(records::Timestamp{});
  AppState with("/p", std::nullopt, system_idle_clock(), fixed);
  EXPECT_EQ(with.clock_for_opening().get(), fixed.get());
  AppState without("/p", std::filesystem::path("/d"), system_idle_clock());
  // The cast tells the fallback's real type, since clock_for_opening returns only the base class.
  EXPECT_NE(dynamic_cast<const base::SystemClock*>(without.clock_for_opening().get()), nullptr);
  EXPECT_EQ(without.data_folder_override, std::filesystem::path("/d"));
}

TEST(SessionHold, LeavingByAnExceptionEndsTheSessionAndReleasesTheMutex) {
  AppState state("/p", std::nullopt, system_idle_clock());
  // No vault is needed to see the slot emptied: a hold that leaves normally
  // keeps the slot as it is, one left by an exception empties it.
  {
    SessionHold hold(state);
    EXPECT_FALSE(hold.slot().has_value());
  }
  EXPECT_THROW(
      {
        SessionHold hold(state);
        throw std::runtime_error("body failed");
      },
      std::runtime_error);
  // The lock taken by the throwing hold must be gone by now. The unlock that follows is needed
  // because destroying a mutex that is still held is undefined.
  EXPECT_TRUE(state.session_mutex.try_lock());
  state.session_mutex.unlock();
}

TEST(SessionHold, ABodyThatThrowsWhileHoldingAnOpenSessionEndsIt) {
  open_vault::test::DataFolder folder;
  auto opened = folder.open(folder.daily);
  ASSERT_TRUE(opened) << base::error_text(opened.error());
  AppState state("/p", folder.folder, system_idle_clock(), folder.clock);
  // The last two values set opened_with_code to false and idle_lock to true; typed_code keeps its
  // default. The vault is moved in, so the slot becomes the owner that decides when the folder
  // lock is released.
  state.current_session.emplace(
      Session{std::move(*opened), Activity{}, codes::CodeKey(folder.daily.key.bytes()), false, true});
  {
    SessionHold hold(state);
    ASSERT_TRUE(hold.slot().has_value());
  }
  EXPECT_TRUE(state.current_session.has_value()) << "a normal return keeps the session";
  EXPECT_THROW(
      {
        SessionHold hold(state);
        throw std::bad_alloc();
      },
      std::bad_alloc);
  EXPECT_FALSE(state.current_session.has_value());
  // The folder lock went with the session: the folder opens again.
  auto again = folder.open(folder.daily);
  // This opening would fail if any part of the ended session still held the folder.
  EXPECT_TRUE(again) << base::error_text(again.error());
}

}  // namespace
}  // namespace quen::state
