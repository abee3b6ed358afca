/*
 * Reads the system's clocks anew on each call, so the date and the two time points share no state.
 */
#include "core/base/clock.h"

#include <ctime>

namespace quen::base {

using namespace std::chrono;

WallTime SystemClock::now() const { return time_point_cast<nanoseconds>(system_clock::now()); }

year_month_day SystemClock::today() const {
  std::time_t t = system_clock::to_time_t(system_clock::now());
  std::tm local{};
  localtime_r(&t, &local);
  // tm_year counts from 1900 and tm_mon from 0, so 126 and 0 make January 2026.
  return year_month_day(year(local.tm_year + 1900), month(static_cast<unsigned>(local.tm_mon + 1)),
                        day(static_cast<unsigned>(local.tm_mday)));
}

MonotonicTime SystemClock::monotonic() const { return time_point_cast<nanoseconds>(steady_clock::now()); }

}  // namespace quen::base
