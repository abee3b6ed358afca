/*
 * Turns the system's wall clock into a nanosecond instant, and the C library's local time into a
 * calendar day.
 */
#include "core/vault/clock.h"

#include <ctime>

namespace quen::vault {

TimePoint SystemClock::now() const {
  return std::chrono::time_point_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now());
}

std::chrono::year_month_day SystemClock::today() const {
  std::time_t t = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&t, &local);
  // tm counts years from 1900 and months from 0: tm_year 125 with tm_mon 0 is January 2025.
  return std::chrono::year_month_day{std::chrono::year{local.tm_year + 1900},
                                     std::chrono::month{static_cast<unsigned>(local.tm_mon + 1)},
                                     std::chrono::day{static_cast<unsigned>(local.tm_mday)}};
}

}  // namespace quen::vault
