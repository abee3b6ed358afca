// The harness's own stand-ins, which the command tests rely on.
#include "app/commands/testing/command_harness.h"

#include <gtest/gtest.h>

#include <future>

namespace quen::commands::testing {
namespace {

// The idle tests need a clock whose two parts can disagree. Here the monotonic part gains 30
// seconds while the wall part loses 200.
TEST(FakeIdleClock, PartsMoveApartTheWallAlsoBackAndAReadingCanThrow) {
  FakeIdleClock fake;
  state::IdleClock clock = fake.clock();
  state::Moment start = state::idle_clock_now(clock);
  fake.advance(30, -200);
  state::Moment later = state::idle_clock_now(clock);
  EXPECT_EQ(later.monotonic.seconds, start.monotonic.seconds + 30);
  EXPECT_EQ(later.wall.seconds, start.wall.seconds - 200);
  // The cast comes before the minus so that the negation is done on a signed number. With a wall
  // reading of 1000 the step is -1005, which would end at -5 if the fake did not stop at zero.
  fake.advance(0, -static_cast<std::int64_t>(later.wall.seconds) - 5);
  EXPECT_EQ(state::idle_clock_now(clock).wall, state::Span{}) << "never below zero";
  fake.throw_at_next_reading();
  EXPECT_THROW(state::idle_clock_now(clock), std::runtime_error);
  EXPECT_NO_THROW(state::idle_clock_now(clock)) << "only the next reading throws";
}

// The promise carries the result across threads, and get() waits until the task has run, so the
// captured reference stays valid. The hand-over is asserted first: had it been refused, nothing
// would set the promise and get() would wait for ever.
TEST(FakeShell, MainThreadTasksRunOffTheCallersThreadOrAreRefused) {
  FakeShell shell;
  std::promise<bool> ran;
  ASSERT_TRUE(shell.run_on_main_thread([&] { ran.set_value(shell.on_main_thread()); }));
  EXPECT_TRUE(ran.get_future().get());
  EXPECT_FALSE(shell.on_main_thread());
  shell.set_refuse_hand_over(true);
  EXPECT_FALSE(shell.run_on_main_thread([] {}));
}

// Answers come out in the order they were pushed. A queued nullopt and an empty queue look the
// same to the caller.
TEST(FakeShell, TheFolderPickerAnswersFromItsQueueAndEventsAreKeptInOrder) {
  FakeShell shell;
  shell.push_folder_answer(std::filesystem::path("/srv/one"));
  shell.push_folder_answer(std::nullopt);
  EXPECT_EQ(shell.pick_folder_on_main_thread(), std::filesystem::path("/srv/one"));
  EXPECT_EQ(shell.pick_folder_on_main_thread(), std::nullopt);
  EXPECT_EQ(shell.pick_folder_on_main_thread(), std::nullopt) << "an empty queue answers cancelled";
  shell.send_event("locked", nullptr);
  shell.send_event("other", {{"a", 1}});
  // Payloads are kept as compact JSON text, so a null payload becomes the text "null". Taking the
  // events empties the list.
  EXPECT_EQ(shell.take_events(), (std::vector<Event>{{"locked", "null"}, {"other", R"({"a":1})"}}));
  EXPECT_TRUE(shell.take_events().empty());
}

// Both options are switched off, so the home folder and the data override must come back as absent
// and not as empty paths.
TEST(CommandHarness, FoldersStateAndClocks) {
  HarnessOptions options;
  options.home_known = false;
  options.data_override = false;
  CommandHarness harness(options);
  EXPECT_TRUE(std::filesystem::is_directory(harness.profile_folder()));
  EXPECT_EQ(harness.state().profile_folder, harness.profile_folder());
  EXPECT_EQ(harness.state().data_folder_override, std::nullopt);
  EXPECT_EQ(harness.shell().documents_folder(), harness.documents_folder());
  EXPECT_EQ(harness.shell().home_folder(), std::nullopt);
  // Addresses are compared, not times: the state must use the very clock object the harness moves,
  // or advancing it in a test would have no effect.
  EXPECT_EQ(harness.state().clock_for_opening().get(), &harness.core_clock());
  EXPECT_EQ(harness.shell().registered_state(), &harness.state());
}

}  // namespace
}  // namespace quen::commands::testing
