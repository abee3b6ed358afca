/*
 * Decides whether an open session has been idle too long and ends it if so. lock_if_idle takes a
 * reading, holds the session and passes its activity to should_lock, which compares both clocks by
 * whole seconds and nanoseconds and then records the check.
 */
#include "app/state/idle_rule.h"

#include <algorithm>
#include <mutex>

namespace quen::state {

namespace {

// True when `later` is at least `seconds` after `earlier` (never for a
// negative difference).
bool at_least(const Span& later, const Span& earlier, std::uint64_t seconds) {
  if (later < earlier) return false;
  std::uint64_t whole = later.seconds - earlier.seconds;
  // Borrows a second when the nanoseconds fall short: from 0.5 s to 900.2 s, 900 becomes 899 and
  // the limit is not reached. It cannot wrap, as a later span with fewer nanoseconds has more
  // seconds.
  if (later.nanos < earlier.nanos) whole -= 1;
  return whole >= seconds;
}

// True when `later` is strictly more than `seconds` after `earlier`.
bool more_than(const Span& later, const Span& earlier, std::uint64_t seconds) {
  if (later < earlier) return false;
  std::uint64_t whole = later.seconds - earlier.seconds;
  std::int64_t nanos = static_cast<std::int64_t>(later.nanos) - static_cast<std::int64_t>(earlier.nanos);
  if (nanos < 0) {
    whole -= 1;
    nanos += 1'000'000'000;
  }
  // A gap of 120 s and 1 ns passes a limit of 120; exactly 120 s does not.
  return whole > seconds || (whole == seconds && nanos > 0);
}

}  // namespace

Moment later_of(const Moment& a, const Moment& b) {
  return {std::max(a.monotonic, b.monotonic), std::max(a.wall, b.wall)};
}

bool should_lock(Activity& activity, const Moment& now) {
  const bool gap = more_than(now.wall, activity.last_check.wall, kGapSeconds);
  bool answer = gap;
  if (at_least(now.monotonic, activity.last_activity.monotonic, kIdleSeconds) ||
      at_least(now.wall, activity.last_activity.wall, kIdleSeconds)) {
    answer = true;
  }
  // Moved only after the gap was measured; doing it first would make the gap vanish.
  activity.last_check = later_of(activity.last_check, now);
  return answer;
}

bool lock_if_idle(AppState& state) {
  // Read before the hold exists, so a clock that throws does not end the session.
  const Moment now = idle_clock_now(state.idle_clock);
  SessionHold hold(state);
  auto& slot = hold.slot();
  // A session with idle_lock off is never evaluated, so its last_check stays unchanged too.
  if (slot && slot->idle_lock && should_lock(slot->activity, now)) {
    end_session(slot);
    return true;
  }
  return false;
}

}  // namespace quen::state
