/*
 * Drives run, setup and on_run_event with recorded steps in place of a real window system. The
 * injected steps append their names to a trace, so the tests can compare the exact order and see
 * where a failure stops the sequence. The caller chooses what the steps return or throw, and the
 * fixture keeps the placed state so that it can be examined after setup returns.
 */
#include "app/shell/startup.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <stdexcept>
#include <vector>

#include "app/state/app_state.h"

namespace quen::shell {
namespace {

struct Trace {
  std::vector<std::string> steps;
  std::vector<std::string> lines;
};

// The lambdas hold trace by reference, so it must outlive the returned steps; the two flags are
// copied. Steps are recorded before their outcome, which is why a context that throws still
// appears in the trace.
RunSteps run_steps(Trace& trace, bool context_throws, bool runtime_starts) {
  RunSteps steps;
  steps.build_context = [&trace, context_throws] {
    trace.steps.push_back("context");
    // The failing row expects kContextFailedText as the only line, so the words of this exception
    // must not be written.
    if (context_throws) throw std::runtime_error("bad constant");
  };
  steps.start_window_runtime = [&trace, runtime_starts] {
    trace.steps.push_back("runtime");
    return runtime_starts;
  };
  steps.run_loop = [&trace] {
    trace.steps.push_back("loop");
    return 0;
  };
  steps.write_line = [&trace](std::string_view line) { trace.lines.emplace_back(line); };
  return steps;
}

TEST(Run, StartFailuresExit101WithTheirLine) {
  struct Case {
    bool context_throws;
    bool runtime_starts;
    std::size_t stack;
    int exit;
    std::vector<std::string> steps;
    std::vector<std::string> lines;
  };
  // The expected steps show how far run gets: a context that throws ends it before the runtime,
  // and a runtime that returns false ends it before the loop. With a stack of 1 byte not even the
  // context step runs, and the expected line says 8MiB all the same.
  const Case cases[] = {
      {false, true, kContextThreadStack, 0, {"context", "runtime", "loop"}, {}},
      {true, true, kContextThreadStack, 101, {"context"}, {std::string(kContextFailedText)}},
      {false, false, kContextThreadStack, 101, {"context", "runtime"}, {"the window should start"}},
      {false, true, 1, 101, {}, {"unable to create thread with 8MiB stack"}},
  };
  for (const Case& c : cases) {
    Trace trace;
    RunSteps steps = run_steps(trace, c.context_throws, c.runtime_starts);
    steps.context_stack = c.stack;
    EXPECT_EQ(run(steps), c.exit);
    EXPECT_EQ(trace.steps, c.steps);
    EXPECT_EQ(trace.lines, c.lines);
  }
}

Environment fake(std::map<std::string, std::string> variables) {
  Environment environment;
  environment.variable = [variables](const char* name) -> std::optional<std::string> {
    const auto found = variables.find(name);
    if (found == variables.end()) return std::nullopt;
    return found->second;
  };
  // With no home in the database, an empty variable map leaves no configuration folder at all,
  // which the failing setup test relies on.
  environment.password_home = [] { return std::optional<std::string>(); };
  return environment;
}

class SetupTest : public ::testing::Test {
 protected:
  SetupSteps steps(std::map<std::string, std::string> variables, std::optional<std::string> window_error,
                   bool spawns) {
    SetupSteps s;
    s.environment = fake(std::move(variables));
    s.identifier = "app.quenmarrow.desktop";
    // Ownership moves into the fixture, and placed is a plain pointer to the same object. It stays
    // null when setup fails before this step, and is valid only as long as owned holds the state.
    s.place_state = [this](std::unique_ptr<state::AppState> state) {
      owned = std::move(state);
      placed = owned.get();
      trace.push_back("state");
    };
    s.build_main_window = [this, window_error] {
      trace.push_back("window");
      return window_error;
    };
    s.spawn_idle_thread = [this, spawns] {
      trace.push_back("idle");
      return spawns;
    };
    return s;
  }
  std::unique_ptr<state::AppState> owned;
  state::AppState* placed = nullptr;
  std::vector<std::string> trace;
};

TEST_F(SetupTest, BuildsTheStateWindowAndIdleThreadAndCreatesNoFile) {
  // The process id in the name keeps test processes running at the same time apart.
  const std::filesystem::path missing =
      std::filesystem::temp_directory_path() / ("quen-setup-missing-" + std::to_string(::getpid()));
  // Removes what an earlier process with the same id may have left; otherwise the final check
  // could fail for a folder that setup did not create.
  std::filesystem::remove_all(missing);
  const std::map<std::string, std::string> variables = {{"QUENMARROW_PROFILE", missing.string()},
                                                       {"QUENMARROW_DATA", ""}};
  EXPECT_EQ(setup(steps(variables, std::nullopt, true)), std::nullopt);
  EXPECT_EQ(trace, (std::vector<std::string>{"state", "window", "idle"}));
  ASSERT_NE(placed, nullptr);
  EXPECT_EQ(placed->profile_folder, missing);
  // QUENMARROW_DATA is set to "", so the override must be present and hold an empty path, not be
  // nullopt.
  EXPECT_EQ(placed->data_folder_override, std::filesystem::path());
  EXPECT_FALSE(placed->current_session.has_value());
  EXPECT_FALSE(std::filesystem::exists(missing));
}

TEST_F(SetupTest, NoProfileFolderPlacesNothing) {
  const std::optional<std::string> error = setup(steps({}, std::nullopt, true));
  ASSERT_TRUE(error);
  EXPECT_TRUE(error->starts_with("Failed to setup app: ")) << *error;
  // The profile folder is resolved before any step runs, so a failure there leaves nothing to
  // undo.
  EXPECT_TRUE(trace.empty());
  EXPECT_EQ(placed, nullptr);
}

TEST_F(SetupTest, WindowFailureLeavesTheStatePlacedAndNoIdleThread) {
  // The window's own text comes back behind the setup prefix. The state was placed earlier and is
  // not taken back.
  EXPECT_EQ(setup(steps({{"HOME", "/home/u"}}, "no web view", true)), "Failed to setup app: no web view");
  EXPECT_EQ(trace, (std::vector<std::string>{"state", "window"}));
  ASSERT_NE(placed, nullptr);
  EXPECT_EQ(placed->profile_folder, std::filesystem::path("/home/u/.config/app.quenmarrow.desktop"));
  EXPECT_EQ(placed->data_folder_override, std::nullopt);
}

TEST_F(SetupTest, IdleThreadFailure) {
  // Unlike the window error, this text is expected without the "Failed to setup app: " prefix.
  EXPECT_EQ(setup(steps({{"HOME", "/home/u"}}, std::nullopt, false)), "failed to spawn thread");
}

TEST(OnRunEvent, ExitWithoutStateOrSessionDoesNothing) {
  // An exit event can come without a state, so a null pointer must be accepted.
  on_run_event(nullptr, RunEvent::exit);
  state::AppState state("/p", std::nullopt, state::system_idle_clock());
  for (RunEvent event : {RunEvent::ready, RunEvent::exit_requested, RunEvent::other, RunEvent::exit}) {
    on_run_event(&state, event);
  }
  EXPECT_FALSE(state.current_session.has_value());
  // The mutex was released again.
  EXPECT_TRUE(state.session_mutex.try_lock());
  // try_lock took the mutex, and destroying a locked mutex is undefined behaviour.
  state.session_mutex.unlock();
}

}  // namespace
}  // namespace quen::shell
