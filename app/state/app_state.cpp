/*
 * Supplies the small pieces each opening and each locking step rely on: a name for the way the
 * folder opens, the clock handed to a new vault, and the reset that empties the session slot.
 */
#include "app/state/app_state.h"

namespace quen::state {

std::string_view opening_text(Opening opening) {
  switch (opening) {
    case Opening::firstRun:
      return "firstRun";
    case Opening::missing:
      return "missing";
    case Opening::earlierBuild:
      return "earlierBuild";
    case Opening::password:
      return "password";
    case Opening::noPassword:
      return "noPassword";
    case Opening::code:
      // Leaves the switch so that the return after it serves this case and the function always
      // ends in a return.
      break;
  }
  return "code";
}

AppState::AppState(std::filesystem::path profile, std::optional<std::filesystem::path> override, IdleClock clock,
                   std::shared_ptr<const base::Clock> core_clock, std::shared_ptr<vault::FileSystem> file_system)
    : profile_folder(std::move(profile)),
      data_folder_override(std::move(override)),
      idle_clock(std::move(clock)),
      core_clock_(std::move(core_clock)),
      file_system_(std::move(file_system)) {}

std::shared_ptr<const base::Clock> AppState::clock_for_opening() const {
  // An injected clock is shared by all openings, which lets a test hold the time fixed.
  if (core_clock_) return core_clock_;
  return std::make_shared<base::SystemClock>();
}

// Resetting an empty slot does nothing. SessionHold calls this from its destructor during
// unwinding, where a second escaping exception would terminate the program.
void end_session(std::optional<Session>& slot) noexcept { slot.reset(); }

}  // namespace quen::state
