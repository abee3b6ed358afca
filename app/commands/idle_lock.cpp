#include "app/commands/idle_lock.h"

#include <thread>

#include "app/state/session.h"

namespace quen::commands {

bool idle_lock_tick(state::AppState& state, ShellServices& shell) {
  if (!state::idle_lock_check(state)) return false;
  try {
    shell.send_event("locked", nullptr);
  } catch (...) {
    // The page learns it at its next command instead.
  }
  return true;
}

void idle_lock_loop(ShellServices& shell) {
  for (;;) {
    std::this_thread::sleep_for(kIdleTickInterval);
    state::AppState* state = shell.registered_state();
    if (state == nullptr) return;
    try {
      idle_lock_tick(*state, shell);
    } catch (...) {
      // A failed reading of the clock: try again at the next tick.
    }
  }
}

}  // namespace quen::commands
