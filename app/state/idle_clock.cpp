/*
 * Turns standard clock readings into the Moment values the idle rule compares, with the steady
 * start captured once and both elapsed times passed through span_of.
 */
#include "app/state/idle_clock.h"

namespace quen::state {

Span span_of(std::chrono::nanoseconds duration) {
  // Must come before the casts, since a negative count would wrap to a huge unsigned number.
  if (duration.count() < 0) return {};
  auto seconds = std::chrono::duration_cast<std::chrono::seconds>(duration);
  // The nanoseconds are what whole seconds leave over: 2,500,000,000 ns gives 2 and 500,000,000.
  return {static_cast<std::uint64_t>(seconds.count()), static_cast<std::uint32_t>((duration - seconds).count())};
}

Moment idle_clock_now(const IdleClock& clock) { return clock(); }

IdleClock system_idle_clock(std::chrono::steady_clock::time_point start) {
  return [start] {
    Moment now;
    now.monotonic = span_of(std::chrono::steady_clock::now() - start);
    now.wall = span_of(std::chrono::system_clock::now().time_since_epoch());
    return now;
  };
}

}  // namespace quen::state
