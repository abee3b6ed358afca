/*
 * Checks the idle rule on plain values, then the session operations on a real data folder with a
 * clock set by hand. Each test builds its own Fixture, whose AppState reads the time from the
 * `now` member, so a test moves time by assigning to it. The open tests look at the session left
 * in the state after success and failure, and the last two run commands through the frame.
 */
#include "app/state/session.h"

#include <filesystem>
#include <stdexcept>

#include <gtest/gtest.h>

#include "app/profile/profile.h"
#include "core/open_vault/open_vault_test_util.h"
#include "core/vault/folder_store.h"

namespace quen::state {
namespace {

namespace fs = std::filesystem;

// Both clocks get the same nanoseconds; cases where they must differ spell the Moment out.
Moment at(std::uint64_t mono, std::uint64_t wall, std::uint32_t nanos = 0) { return {{mono, nanos}, {wall, nanos}}; }

// Two limits are tried: 900 s since the last activity by either clock, and a wall gap of more than
// 120 s since the last check.
TEST(ShouldLock, TheIdleTable) {
  // Large enough that W - 3600 does not wrap below zero in unsigned arithmetic.
  constexpr std::uint64_t W = 1'769'860'800;
  struct Case {
    const char* name;
    Moment last_activity, last_check, now;
    bool locks;
    // The later of the old check and `now`, taken for each clock apart: check (10, W + 10) and now
    // (15, W - 3600) give (15, W + 10).
    Moment check_after;
  };
  // The first rows put the last check at 895, only 4 or 5 s before `now`, so the gap limit cannot
  // decide them. In the gap rows the monotonic clock moves 1 s while the wall moves 120 s or more,
  // as from W + 10 to W + 131, so only the gap can lock.
  const Case cases[] = {
      {"899 s by both clocks", at(0, W), at(895, W + 895), at(899, W + 899), false, at(899, W + 899)},
      {"900 s monotonic", at(0, W), at(895, W + 895), at(900, W + 899), true, at(900, W + 899)},
      {"900 s wall", at(0, W), at(895, W + 895), at(899, W + 900), true, at(899, W + 900)},
      {"899.999999999 s", at(0, W), at(895, W + 895), {{899, 999'999'999}, {W + 899, 999'999'999}}, false,
       {{899, 999'999'999}, {W + 899, 999'999'999}}},
      {"gap of exactly 120 s", at(10, W + 10), at(10, W + 10), at(11, W + 130), false, at(11, W + 130)},
      {"gap of 120 s and a nanosecond", at(10, W + 10), at(10, W + 10), {{11, 0}, {W + 130, 1}}, true,
       {{11, 0}, {W + 130, 1}}},
      {"gap of 121 s", at(10, W + 10), at(10, W + 10), at(11, W + 131), true, at(11, W + 131)},
      {"wall jumps back an hour", at(10, W + 10), at(10, W + 10), at(15, W - 3600), false, at(15, W + 10)},
      {"monotonic still counts after a jump back", at(10, W + 10), at(905, W + 10), at(910, W - 3600), true,
       at(910, W + 10)},
      {"an older reading keeps the later check", at(100, W + 100), at(200, W + 200), at(150, W + 150), false,
       at(200, W + 200)},
  };
  for (const Case& c : cases) {
    // A fresh copy for each row, because should_lock moves last_check forward even when it answers
    // true.
    Activity activity{c.last_activity, c.last_check};
    EXPECT_EQ(should_lock(activity, c.now), c.locks) << c.name;
    EXPECT_EQ(activity.last_check, c.check_after) << c.name;
    EXPECT_EQ(activity.last_activity, c.last_activity) << c.name;
  }
}

// The clock callback captures `this`, so a Fixture must stay at its address while the state lives.
// `state` is declared last and so destroyed first, closing any open session before the folders go.
struct Fixture {
  open_vault::test::DataFolder data;
  codes::testing::TempDir profile_dir;
  Moment now = at(0, 1'769'860'800);
  std::unique_ptr<AppState> state;

  explicit Fixture(bool with_override = true) {
    state = std::make_unique<AppState>(profile_dir.path / "profile",
                                       with_override ? std::optional<fs::path>(data.folder) : std::nullopt,
                                       [this] { return now; }, data.clock);
  }
  // open_session takes its key over; a copy leaves the fixture's key usable for a second opening
  // or a comparison.
  codes::CodeKey copy(const open_vault::test::TestCode& code) { return codes::CodeKey(code.key.bytes()); }
};

// One folder is taken through the openings by adding and removing files, so the steps depend on
// their order.
TEST(FindOpening, EveryOpening) {
  {
    Fixture f(false);
    EXPECT_EQ(find_opening(*f.state), Opening::firstRun);
    EXPECT_EQ(current_data_folder(*f.state), std::nullopt);
    ASSERT_TRUE(profile::set_data_folder(f.state->profile_folder, f.data.folder));
    EXPECT_EQ(current_data_folder(*f.state), f.data.folder);
    EXPECT_EQ(find_opening(*f.state), Opening::code);
    ASSERT_TRUE(profile::write_daily_code(f.state->profile_folder, f.data.daily.key));
    EXPECT_EQ(find_opening(*f.state), Opening::noPassword);
    // The daily code file is still there, so the password answer also shows that the unlock file
    // is asked about first.
    ASSERT_TRUE(codes::write_unlock_file(f.data.folder, f.data.daily.key, "a long enough password"));
    EXPECT_EQ(find_opening(*f.state), Opening::password);
    open_vault::test::write_text(f.data.folder / "c1.tar.age", "x");
    EXPECT_EQ(find_opening(*f.state), Opening::password) << "vault.tar.age beside c1.tar.age";
    // The unlock file stays behind from here on, yet without a vault file it no longer leads to
    // password.
    fs::remove(f.data.vault_file());
    EXPECT_EQ(find_opening(*f.state), Opening::earlierBuild);
    fs::remove(f.data.folder / "c1.tar.age");
    EXPECT_EQ(find_opening(*f.state), Opening::missing);
    // A broken profile reads as no data folder.
    open_vault::test::write_text(f.state->profile_folder / "settings.json", "{");
    EXPECT_EQ(find_opening(*f.state), Opening::firstRun);
  }
  {
    Fixture f(true);
    ASSERT_TRUE(profile::write_daily_code(f.state->profile_folder, f.data.daily.key));
    EXPECT_EQ(find_opening(*f.state), Opening::code) << "the override never gives noPassword";
    EXPECT_EQ(current_data_folder(*f.state), f.data.folder);
  }
}

TEST(OpenSession, OpensWithTheFlagsAndTheCurrentMoment) {
  Fixture f;
  // Moved off the fixture's start, so the activity times below can only match if the clock is read
  // at opening.
  f.now = at(42, 1'769'860'842);
  ASSERT_TRUE(open_session(*f.state, f.copy(f.data.daily), true, true, true));
  ASSERT_TRUE(f.state->current_session);
  const Session& s = *f.state->current_session;
  EXPECT_TRUE(s.opened_with_code);
  EXPECT_TRUE(s.idle_lock);
  EXPECT_TRUE(s.typed_code);
  EXPECT_EQ(s.activity.last_activity, f.now);
  EXPECT_EQ(s.activity.last_check, f.now);
  EXPECT_TRUE(s.key == f.data.daily.key);
  EXPECT_EQ(s.vault.clock, f.data.clock) << "the vault gets the state's core clock";
}

TEST(OpenSession, AWrongCodeEndsTheOpenSessionAndLeavesNone) {
  Fixture f;
  ASSERT_TRUE(open_session(*f.state, f.copy(f.data.daily), false, true));
  // Were the first session's folder lock still held, this would answer alreadyOpen and not
  // wrongCode.
  auto failed = open_session(*f.state, f.copy(f.data.other), false, true);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().code, "wrongCode");
  EXPECT_FALSE(f.state->current_session);
  // The folder lock went with it: the right code opens again.
  EXPECT_TRUE(open_session(*f.state, f.copy(f.data.paper), false, true));
}

TEST(OpenSession, ASecondStoreOnTheFolderIsRefusedAndNoFolderIsNoDataFolder) {
  Fixture f;
  // This store is outside the state, so open_session cannot end it and meets its folder lock.
  auto held = vault::FolderStore::open(f.data.folder, f.copy(f.data.daily));
  ASSERT_TRUE(held);
  auto failed = open_session(*f.state, f.copy(f.data.daily), false, true);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().code, "alreadyOpen");
  EXPECT_FALSE(f.state->current_session);
  held->reset();

  Fixture none(false);
  auto no_folder = open_session(*none.state, none.copy(none.data.daily), false, true);
  ASSERT_FALSE(no_folder);
  EXPECT_EQ(no_folder.error().code, "noDataFolder");
}

TEST(WithOpenVault, RunsUnderTheRuleAndEndsTheSessionOnAThrow) {
  Fixture f;
  auto none = with_open_vault(*f.state, [](open_vault::OpenVault& v) { return v.settings(); });
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().code, "locked");
  EXPECT_EQ(none.error().kind, Kind::locked);

  ASSERT_TRUE(open_session(*f.state, f.copy(f.data.daily), false, true));
  auto read = with_open_vault(*f.state, [](open_vault::OpenVault& v) { return v.settings(); });
  ASSERT_TRUE(read);
  EXPECT_EQ(read->level, settings::SupportLevel::standard);

  // A core error becomes a Failure and keeps the session.
  auto refused = with_open_vault(*f.state, [](open_vault::OpenVault& v) { return v.use_previous_copy(); });
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().code, "notDamaged");
  EXPECT_TRUE(f.state->current_session);

  // The return type is written out because the body only throws, and the frame derives its own
  // result type from a base::Result.
  EXPECT_THROW(with_open_vault(*f.state,
                               [](open_vault::OpenVault&) -> base::Status { throw std::runtime_error("core"); }),
               std::runtime_error);
  EXPECT_FALSE(f.state->current_session);
  // Getting the mutex shows the frame released it while the exception passed through; it is given
  // back at once.
  EXPECT_TRUE(f.state->session_mutex.try_lock());
  f.state->session_mutex.unlock();
}

TEST(WithOpenVault, TheIdleCountStartsWhenTheCommandEnds) {
  Fixture f;
  ASSERT_TRUE(open_session(*f.state, f.copy(f.data.daily), false, true));
  // The command takes three minutes.
  auto long_one = with_open_vault(*f.state, [&](open_vault::OpenVault& v) {
    // The clock moves inside the command, so the frame reads 0 s before the call and 180 s after
    // it.
    f.now = at(180, 1'769'860'800 + 180);
    return v.settings();
  });
  ASSERT_TRUE(long_one);
  // A tick that read the clock before the command ended, then the next one.
  Activity& a = f.state->current_session->activity;
  // This reading is older than the recorded 180 s; it must neither lock nor pull last_check back.
  EXPECT_FALSE(should_lock(a, at(1, 1'769'860'801)));
  // Only 5 s after the command's end. Had last_check stayed at 0, the gap would be 185 s, over the
  // 120 s limit, and the session would end.
  f.now = at(185, 1'769'860'985);
  EXPECT_FALSE(idle_lock_check(*f.state));
  EXPECT_TRUE(f.state->current_session);
}

}  // namespace
}  // namespace quen::state
