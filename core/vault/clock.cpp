#include "core/vault/clock.h"

#include <ctime>
#include <cstdio>

namespace quen::vault {

using namespace std::chrono;

system_clock::time_point SystemClock::now() const { return system_clock::now(); }

year_month_day SystemClock::today() const {
  std::time_t t = system_clock::to_time_t(system_clock::now());
  std::tm local{};
  localtime_r(&t, &local);
  return year_month_day(year(local.tm_year + 1900), month(static_cast<unsigned>(local.tm_mon + 1)),
                        day(static_cast<unsigned>(local.tm_mday)));
}

std::string utc_seconds_text(system_clock::time_point at) {
  auto secs = floor<seconds>(at);
  auto days_part = floor<days>(secs);
  year_month_day ymd(days_part);
  hh_mm_ss<seconds> hms(secs - days_part);
  char out[32];
  std::snprintf(out, sizeof out, "%04d-%02u-%02uT%02d:%02d:%02dZ", static_cast<int>(ymd.year()),
                static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                static_cast<int>(hms.hours().count()), static_cast<int>(hms.minutes().count()),
                static_cast<int>(hms.seconds().count()));
  return out;
}

}  // namespace quen::vault
