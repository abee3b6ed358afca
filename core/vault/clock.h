#pragma once
// The time source of an open vault. Every stored time stamp (audit entries,
// history copies, run times) and every "today" comes from one Clock, so tests
// can fix the time. Implementations must be safe to call from any thread.
#include <chrono>
#include <memory>
#include <string>

namespace quen::vault {

class Clock {
 public:
  virtual ~Clock() = default;
  // The current date and time in UTC.
  virtual std::chrono::system_clock::time_point now() const = 0;
  // The current calendar date in the computer's local time zone.
  virtual std::chrono::year_month_day today() const = 0;
};

// The system's wall clock and local time zone. Holds no state.
class SystemClock final : public Clock {
 public:
  std::chrono::system_clock::time_point now() const override;
  std::chrono::year_month_day today() const override;
};

// A clock that always answers the time it was set to (tests and tools).
class FixedClock final : public Clock {
 public:
  explicit FixedClock(std::chrono::system_clock::time_point at) : at_(at) {}
  void set(std::chrono::system_clock::time_point at) { at_ = at; }
  std::chrono::system_clock::time_point now() const override { return at_; }
  std::chrono::year_month_day today() const override {
    return std::chrono::year_month_day(std::chrono::floor<std::chrono::days>(at_));
  }

 private:
  std::chrono::system_clock::time_point at_;
};

// RFC 3339 text in UTC with whole seconds and "Z" (2026-01-31T12:00:00Z); the
// fraction is cut off, not rounded.
std::string utc_seconds_text(std::chrono::system_clock::time_point at);

}  // namespace quen::vault
