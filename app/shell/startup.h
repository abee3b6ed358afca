#pragma once
// The life of the process around the window's event loop: `run` builds the
// context on its own thread and starts the window runtime; `setup` (the
// loop's first idle callback) builds the one AppState, the main window and
// the idle thread; `on_run_event` ends the session when the loop ends. Every
// step that touches the toolkit or the system is injected, so that each
// failure can be tested without a display.
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/shell/context_thread.h"
#include "app/shell/startup_environment.h"
#include "app/state/app_state.h"

namespace quen::shell {

// The exit code of every start-up failure.
inline constexpr int kStartFailureExit = 101;
// Written when the window runtime cannot start (no display, for example).
inline constexpr std::string_view kWindowStartText = "the window should start";
// Written when the idle thread cannot be made.
inline constexpr std::string_view kSpawnFailedText = "failed to spawn thread";

struct RunSteps {
  std::function<void()> build_context;         // on the context thread; throws on a fatal failure
  std::function<bool()> start_window_runtime;  // false: it could not start
  std::function<int()> run_loop;               // runs the event loop; its exit code
  std::function<void(std::string_view line)> write_line;  // one line to the standard error stream
  std::size_t context_stack = kContextThreadStack;
};

// The context first, on its own joined thread; then the window runtime; then
// the loop. A failure writes its one fixed line and answers 101; otherwise
// the loop's exit code.
int run(const RunSteps& steps);

struct SetupSteps {
  Environment environment;
  std::string identifier;  // joined to the configuration folder
  // Takes the one state. The program never destroys it (it releases it):
  // detached threads use it until the process ends.
  std::function<void(std::unique_ptr<state::AppState> state)> place_state;
  std::function<std::optional<std::string>()> build_main_window;  // the error's display text
  std::function<bool()> spawn_idle_thread;                         // false: not created
};

// Nothing on success, else the fatal text ("Failed to setup app: …" or
// "failed to spawn thread"). Reads the environment once and creates no file.
std::optional<std::string> setup(const SetupSteps& steps);

enum class RunEvent { ready, exit_requested, exit, other };

// On the exit event, ends the open session of `state` (when placed) as the
// lock command does; every other event is ignored. Main thread only.
void on_run_event(state::AppState* state, RunEvent event);

}  // namespace quen::shell
