#pragma once
// The clock of the idle rule: one reading gives the time since the state was
// made (steady, never going back) and the wall time since 1970 (zero when the
// computer's clock reads earlier). Unrelated to the core's base::Clock,
// which gives an open vault its dates and time stamps.
#include <chrono>
#include <cstdint>
#include <functional>

namespace quen::state {

// Whole seconds and nanoseconds, never negative.
struct Span {
  std::uint64_t seconds = 0;
  std::uint32_t nanos = 0;
  auto operator<=>(const Span&) const = default;
};

struct Moment {
  Span monotonic;  // since the IdleClock was made
  Span wall;       // since 1970-01-01T00:00:00Z; zero before that
  bool operator==(const Moment&) const = default;
};

// A function object answering the current Moment. Must be safe to call from
// any thread; it may throw (a test clock does), which the caller's command
// task answers as an internal error.
using IdleClock = std::function<Moment()>;

Moment idle_clock_now(const IdleClock& clock);

// The system idle clock, started at the steady instant `start`.
IdleClock system_idle_clock(std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now());

// A duration as a Span (zero when negative).
Span span_of(std::chrono::nanoseconds duration);

}  // namespace quen::state
