#include "core/vault/clock.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace quen::vault {
namespace {

using namespace std::chrono;

TEST(SystemClock, TodayIsTheLocalCalendarDay) {
  // Far east of UTC the local day is ahead of the UTC day for half the time;
  // compare with the C library's own answer in the same zone.
  const char* old = std::getenv("TZ");
  std::string saved = old ? old : "";
  for (const char* zone : {"UTC", "Pacific/Kiritimati", "Pacific/Pago_Pago"}) {
    ::setenv("TZ", zone, 1);
    ::tzset();
    SystemClock clock;
    std::time_t t = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&t, &local);
    year_month_day today = clock.today();
    EXPECT_EQ(static_cast<int>(today.year()), local.tm_year + 1900) << zone;
    EXPECT_EQ(static_cast<unsigned>(today.day()), static_cast<unsigned>(local.tm_mday)) << zone;
  }
  if (old) ::setenv("TZ", saved.c_str(), 1); else ::unsetenv("TZ");
  ::tzset();
}

TEST(SystemClock, NowIsUtc) {
  SystemClock clock;
  auto before = system_clock::now();
  auto now = clock.now();
  EXPECT_LE(duration_cast<seconds>(now - time_point_cast<nanoseconds>(before)).count(), 1);
}

}  // namespace
}  // namespace quen::vault
