#pragma once
// The idle rule of a session that locks: 900 seconds without a vault command
// by the monotonic or by the wall clock, or more than 120 seconds of wall
// time between two evaluations (the computer slept, or its clock jumped
// forward). Exactly 900 seconds locks; exactly 120 seconds of gap does not;
// a difference that would be negative is "not reached".
#include <cstdint>

#include "app/state/app_state.h"
#include "app/state/idle_clock.h"

namespace quen::state {

// The largest wall gap between two checks that does not lock, in seconds.
inline constexpr std::uint64_t kGapSeconds = 120;

// Evaluates the rule for `activity` at `now`, and moves `last_check` on to
// now; neither of its two clocks is ever moved backwards (a reading taken
// before a long command began cannot undo the command's own update).
bool should_lock(Activity& activity, const Moment& now);

// The later of two moments, part by part.
Moment later_of(const Moment& a, const Moment& b);

// Reads the clock, takes the session mutex, and ends a session that locks
// and that the rule says is idle. True when a session was ended.
bool lock_if_idle(AppState& state);

}  // namespace quen::state
