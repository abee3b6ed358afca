#pragma once
// The time source of an open vault. Every stored time stamp (audit entries,
// history copies, run times) and every "today" comes from one Clock, so tests
// can fix the time. Beside the wall clock, a monotonic reading serves timing
// that must not jump when the wall clock is set (the idle rule compares both).
// Implementations must be safe to call from any thread.
#include <chrono>

namespace quen::base {

// A UTC date and time (the same type as records::Timestamp).
using WallTime = std::chrono::sys_time<std::chrono::nanoseconds>;
// A reading of a clock that never goes back; meaningful only as a difference
// from another reading of the same clock.
using MonotonicTime = std::chrono::time_point<std::chrono::steady_clock, std::chrono::nanoseconds>;

class Clock {
 public:
  virtual ~Clock() = default;
  // The current date and time in UTC.
  virtual WallTime now() const = 0;
  // The current calendar date in the computer's local time zone.
  virtual std::chrono::year_month_day today() const = 0;
  // The monotonic reading now.
  virtual MonotonicTime monotonic() const = 0;
};

// The system's wall clock, local time zone and steady clock. Holds no state.
class SystemClock final : public Clock {
 public:
  WallTime now() const override;
  std::chrono::year_month_day today() const override;
  MonotonicTime monotonic() const override;
};

// A clock whose two readings are set by the test: the wall time it was last
// set to (its UTC day as today) and a monotonic reading that starts at zero.
// `advance` moves both forward together, as real time would; `set` moves the
// wall clock alone, as the owner setting the computer's clock would. Not
// thread-safe while it is being set.
class FixedClock final : public Clock {
 public:
  explicit FixedClock(WallTime at) : at_(at) {}
  void set(WallTime at) { at_ = at; }
  void set_monotonic(MonotonicTime at) { steady_ = at; }
  void advance(std::chrono::nanoseconds by) {
    at_ += by;
    steady_ += by;
  }
  WallTime now() const override { return at_; }
  std::chrono::year_month_day today() const override {
    return std::chrono::year_month_day(std::chrono::floor<std::chrono::days>(at_));
  }
  MonotonicTime monotonic() const override { return steady_; }

 private:
  WallTime at_;
  MonotonicTime steady_{};
};

}  // namespace quen::base
