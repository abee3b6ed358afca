#pragma once
// The session operations: where the data folder is, how it can be opened,
// opening a session with a key, the frame every command on the open vault
// runs in, and one check of the idle-lock thread.
#include <filesystem>
#include <optional>
#include <type_traits>
#include <utility>

#include "app/state/app_state.h"
#include "app/state/failure.h"
#include "app/state/idle_rule.h"
#include "core/base/expected.h"

namespace quen::state {

// The override when set, else the profile's data folder read now (an
// unreadable profile reads as none).
std::optional<std::filesystem::path> current_data_folder(const AppState& state);

// How the data folder can be opened (plain existence probes, no mutex).
Opening find_opening(const AppState& state);

// Ends any open session, then opens the data folder with `key` (taken
// over): the folder store takes the folder lock, the vault is decrypted and
// indexed with the state's core clock. `noDataFolder` before the mutex is
// taken; any failure leaves no session and the key wiped. `typed_code` marks
// a session opened by typing a code (the key may be the PAPER code's).
base::Expected<void, Failure> open_session(AppState& state, codes::CodeKey key, bool opened_with_code, bool idle_lock,
                                           bool typed_code = false);

// One check of the idle-lock thread: reads the clock, takes the mutex, ends
// a locking session that is idle. True when it ended one; the caller sends
// `locked` after this returns (the mutex released).
bool idle_lock_check(AppState& state);

namespace detail {
template <class R>
struct ResultValue;
template <class T>
struct ResultValue<base::Result<T>> {
  using type = T;
};
}  // namespace detail

// The frame of a command on the open vault: reads the clock before waiting
// for the mutex, holds the mutex for the core call, answers `locked` without
// a session or when the idle rule ends it, records the activity, runs
// `call(OpenVault&)` (which answers a base::Result) and turns its error into
// a Failure. When the call returns, both activity times are set again from a
// fresh reading, so the idle count starts when the command ends. A call that
// throws ends the session before the exception leaves the frame.
template <class Call>
auto with_open_vault(AppState& state, Call&& call)
    -> base::Expected<typename detail::ResultValue<std::invoke_result_t<Call&, open_vault::OpenVault&>>::type,
                      Failure> {
  const Moment now = idle_clock_now(state.idle_clock);
  SessionHold hold(state);
  auto& slot = hold.slot();
  if (!slot) return base::fail(make_failure("locked"));
  if (slot->idle_lock && should_lock(slot->activity, now)) {
    end_session(slot);
    return base::fail(make_failure("locked"));
  }
  slot->activity.last_activity = later_of(slot->activity.last_activity, now);
  auto result = call(slot->vault);
  const Moment ended = idle_clock_now(state.idle_clock);
  slot->activity.last_activity = later_of(slot->activity.last_activity, ended);
  slot->activity.last_check = later_of(slot->activity.last_check, ended);
  if (!result) return base::fail(failure_from_core(std::move(result).error()));
  if constexpr (std::is_void_v<typename detail::ResultValue<std::invoke_result_t<Call&, open_vault::OpenVault&>>::type>) {
    return {};
  } else {
    return std::move(*result);
  }
}

}  // namespace quen::state
