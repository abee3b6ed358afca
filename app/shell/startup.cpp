/*
 * Runs the injected start-up steps in a fixed order, stops at the first failure, and closes the
 * session at exit. The steps do the work; this code decides their order and which text or exit
 * code a failure gives.
 */
#include "app/shell/startup.h"

#include <mutex>

#include "app/state/app_state.h"
#include "app/state/idle_clock.h"

namespace quen::shell {

int run(const RunSteps& steps) {
  const ThreadOutcome context = run_on_joined_thread(steps.build_context, steps.context_stack);
  if (context == ThreadOutcome::not_created) {
    steps.write_line(kThreadNotCreatedText);
    return kStartFailureExit;
  }
  if (context == ThreadOutcome::failed) {
    steps.write_line(kContextFailedText);
    return kStartFailureExit;
  }
  if (!steps.start_window_runtime()) {
    steps.write_line(kWindowStartText);
    return kStartFailureExit;
  }
  return steps.run_loop();
}

std::optional<std::string> setup(const SetupSteps& steps) {
  auto profile = resolve_profile_folder(steps.environment, steps.identifier);
  if (const std::string* error = std::get_if<std::string>(&profile)) return setup_failure_text(*error);
  std::optional<std::filesystem::path> data = data_folder_override(steps.environment);
  // The state is placed before the window and the idle thread are made, so a failure in either
  // leaves it placed.
  steps.place_state(std::make_unique<state::AppState>(std::get<std::filesystem::path>(std::move(profile)),
                                                     std::move(data), state::system_idle_clock()));
  if (std::optional<std::string> error = steps.build_main_window()) return setup_failure_text(*error);
  if (!steps.spawn_idle_thread()) return std::string(kSpawnFailedText);
  return std::nullopt;
}

void on_run_event(state::AppState* state, RunEvent event) {
  // With a null state there is no session to end.
  if (event != RunEvent::exit || state == nullptr) return;
  // Held until end_session returns, so other code that takes session_mutex does not see the
  // session half ended.
  std::lock_guard<std::mutex> lock(state->session_mutex);
  state::end_session(state->current_session);
}

}  // namespace quen::shell
