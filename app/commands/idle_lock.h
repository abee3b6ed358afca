#pragma once
// The idle-lock thread: every 5 seconds it ends a locking session that the
// idle rule finds idle, and then tells the page with the event `locked`.
#include <chrono>

#include "app/commands/shell_services.h"
#include "app/state/app_state.h"

namespace quen::commands {

inline constexpr std::chrono::seconds kIdleTickInterval{5};

// One iteration: the check under the session mutex, then, only when this
// tick ended the session and after the mutex is released, the event
// `locked` with a null payload. A failed send is ignored. True when it ended
// the session.
bool idle_lock_tick(state::AppState& state, ShellServices& shell);

// The body of the detached idle-lock thread: sleeps, looks up the
// registered state (none ends the loop) and ticks.
void idle_lock_loop(ShellServices& shell);

}  // namespace quen::commands
