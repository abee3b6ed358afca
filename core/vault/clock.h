#pragma once
// The time source of an open vault: every stored time stamp and every
// "today" of the vault's operations comes from one Clock. Implementations
// must be thread-safe; SystemClock holds no state.
#include <chrono>
#include <memory>

namespace quen::vault {

using TimePoint = std::chrono::sys_time<std::chrono::nanoseconds>;

class Clock {
 public:
  virtual ~Clock() = default;
  // The current date and time in UTC.
  virtual TimePoint now() const = 0;
  // The current calendar date in the computer's local time zone.
  virtual std::chrono::year_month_day today() const = 0;
};

class SystemClock final : public Clock {
 public:
  TimePoint now() const override;
  std::chrono::year_month_day today() const override;
};

// A clock that stands still at a given moment (tests, and replays).
class FixedClock final : public Clock {
 public:
  FixedClock(TimePoint now, std::chrono::year_month_day today) : now_(now), today_(today) {}
  TimePoint now() const override { return now_; }
  std::chrono::year_month_day today() const override { return today_; }

 private:
  TimePoint now_;
  std::chrono::year_month_day today_;
};

using SharedClock = std::shared_ptr<const Clock>;

}  // namespace quen::vault
