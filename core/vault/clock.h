#pragma once
// The time source of an open vault. Every stored time stamp (audit entries,
// history copies, run times) and every "today" comes from one Clock, so tests
// can fix the time. Implementations must be safe to call from any thread.
#include <chrono>

#include "core/records/timestamp.h"

namespace quen::vault {

class Clock {
 public:
  virtual ~Clock() = default;
  // The current date and time in UTC.
  virtual records::Timestamp now() const = 0;
  // The current calendar date in the computer's local time zone.
  virtual std::chrono::year_month_day today() const = 0;
};

// The system's wall clock and local time zone. Holds no state.
class SystemClock final : public Clock {
 public:
  records::Timestamp now() const override;
  std::chrono::year_month_day today() const override;
};

// A clock that answers the time it was last set to, its UTC day as today
// (tests and tools). Not thread-safe while it is being set.
class FixedClock final : public Clock {
 public:
  explicit FixedClock(records::Timestamp at) : at_(at) {}
  void set(records::Timestamp at) { at_ = at; }
  records::Timestamp now() const override { return at_; }
  std::chrono::year_month_day today() const override {
    return std::chrono::year_month_day(std::chrono::floor<std::chrono::days>(at_));
  }

 private:
  records::Timestamp at_;
};

}  // namespace quen::vault
