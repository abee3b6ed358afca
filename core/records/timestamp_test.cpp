/*
 * Checks the time stamp parser and formatters against tables of literal cases, then against the
 * system's date command. Expected times are built from calendar parts by a small helper instead of
 * by the parser, so a parsing mistake cannot hide in them. The formatting table also feeds its
 * output back to the parser, which ties both directions together.
 */
#include "core/records/timestamp.h"

#include <gtest/gtest.h>

namespace quen::records {
namespace {

using namespace std::chrono;

// Casting the day to nanoseconds first gives the sum the type of Timestamp. Nothing is validated
// here, so rows must pass real dates within the nanosecond range.
Timestamp T(int y, unsigned mo, unsigned d, int h, int mi, int s, long long ns = 0) {
  return time_point_cast<nanoseconds>(sys_days{year{y} / month{mo} / day{d}}) + hours{h} + minutes{mi} +
         seconds{s} + nanoseconds{ns};
}

TEST(Rfc3339, ParsesAnyOffsetToUtc) {
  struct Case {
    const char* text;
    std::optional<Timestamp> want;
  };
  // An empty want marks text that must be refused. The rows near 2262 pin the upper limit:
  // 9223372036854775807 ns is accepted and one more is not, and the row with "+01:00" shows that
  // the limit applies after the offset is subtracted.
  const Case cases[] = {
      {"2026-01-31T12:00:00Z", T(2026, 1, 31, 12, 0, 0)},
      {"2026-01-31t12:00:00z", T(2026, 1, 31, 12, 0, 0)},
      {"2026-01-31T12:00:00+00:00", T(2026, 1, 31, 12, 0, 0)},
      {"2026-01-31T12:00:00-00:00", T(2026, 1, 31, 12, 0, 0)},
      {"2026-01-31T13:30:00+01:30", T(2026, 1, 31, 12, 0, 0)},
      {"2026-01-31T20:00:00-05:00", T(2026, 2, 1, 1, 0, 0)},
      {"2026-01-01T00:30:00+01:00", T(2025, 12, 31, 23, 30, 0)},
      {"2026-01-31T12:00:00.5Z", T(2026, 1, 31, 12, 0, 0, 500000000)},
      {"2026-01-31T12:00:00.123456789Z", T(2026, 1, 31, 12, 0, 0, 123456789)},
      {"2026-01-31T12:00:00.1234567891Z", T(2026, 1, 31, 12, 0, 0, 123456789)},
      {"2024-02-29T00:00:00Z", T(2024, 2, 29, 0, 0, 0)},
      {"1969-12-31T23:59:59.999Z", T(1969, 12, 31, 23, 59, 59, 999000000)},
      {"2023-02-29T00:00:00Z", std::nullopt},
      {"2026-13-01T00:00:00Z", std::nullopt},
      {"2026-01-31T24:00:00Z", std::nullopt},
      {"2026-01-31T12:60:00Z", std::nullopt},
      {"2026-01-31T12:00:60Z", std::nullopt},
      {"2026-01-31T12:00:00", std::nullopt},
      {"2026-01-31T12:00:00.Z", std::nullopt},
      {"2026-01-31T12:00:00+0100", std::nullopt},
      {"2026-01-31T12:00:00+24:00", std::nullopt},
      {"2026-01-31T12:00:00+01:60", std::nullopt},
      {"2026-01-31 12:00:00Z", std::nullopt},
      {"2026-01-31T12:00:00Z ", std::nullopt},
      {" 2026-01-31T12:00:00Z", std::nullopt},
      {"2026-01-31T12:00Z", std::nullopt},
      {"20260131T120000Z", std::nullopt},
      {"+026-01-31T12:00:00Z", std::nullopt},
      // Beyond what a nanosecond time point holds (about 1677 to 2262).
      {"0005-03-04T05:06:07Z", std::nullopt},
      {"9999-12-31T23:59:59Z", std::nullopt},
      {"2262-04-11T23:47:16.854775807Z", Timestamp{nanoseconds{9223372036854775807LL}}},
      {"2262-04-11T23:47:16.854775808Z", std::nullopt},
      {"2262-04-12T00:47:16.854775807+01:00", Timestamp{nanoseconds{9223372036854775807LL}}},
      {"", std::nullopt},
  };
  // Comparing optionals covers both outcomes, since an empty one equals only another empty one. A
  // failed row prints its text and the loop goes on.
  for (const Case& c : cases) {
    EXPECT_EQ(parse_rfc3339(c.text), c.want) << c.text;
  }
}

// The row with 999999999 ns shows that the shorter forms cut the fraction and never round up to
// the next second. The 1969 row does the same before 1970, where cutting still goes towards the
// past.
TEST(Rfc3339, Formats) {
  struct Case {
    Timestamp time;
    const char* seconds;
    const char* compact;
    const char* fraction;
  };
  const Case cases[] = {
      {T(2026, 1, 31, 12, 0, 0), "2026-01-31T12:00:00Z", "20260131T120000Z", "2026-01-31T12:00:00Z"},
      {T(2026, 1, 31, 12, 0, 0, 250000000), "2026-01-31T12:00:00Z", "20260131T120000Z",
       "2026-01-31T12:00:00.250Z"},
      {T(2026, 1, 31, 12, 0, 0, 1000), "2026-01-31T12:00:00Z", "20260131T120000Z", "2026-01-31T12:00:00.000001Z"},
      {T(2026, 1, 31, 12, 0, 0, 1), "2026-01-31T12:00:00Z", "20260131T120000Z", "2026-01-31T12:00:00.000000001Z"},
      {T(2026, 1, 31, 12, 0, 0, 999999999), "2026-01-31T12:00:00Z", "20260131T120000Z",
       "2026-01-31T12:00:00.999999999Z"},
      {T(1969, 12, 31, 23, 59, 59, 500000000), "1969-12-31T23:59:59Z", "19691231T235959Z",
       "1969-12-31T23:59:59.500Z"},
      {T(1700, 3, 4, 5, 6, 7), "1700-03-04T05:06:07Z", "17000304T050607Z", "1700-03-04T05:06:07Z"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(format_rfc3339_seconds(c.time), c.seconds);
    EXPECT_EQ(format_compact(c.time), c.compact);
    EXPECT_EQ(format_rfc3339_fraction(c.time), c.fraction);
    // The fraction form must lose nothing, so reading it back gives the same nanosecond count.
    EXPECT_EQ(parse_rfc3339(format_rfc3339_fraction(c.time)), c.time) << c.fraction;
  }
}

// The sample crosses a month end: 01:30 on 1 March at +02:00 is 23:30 on 28 February in UTC, as
// 2026 is no leap year.
TEST(Rfc3339, OutsideToolAgrees) {
  // GNU date reads what we write and writes what we read.
  FILE* p = popen("TZ=UTC date -u -d '2026-03-01T01:30:00+02:00' +%Y-%m-%dT%H:%M:%SZ", "r");
  ASSERT_NE(p, nullptr);
  char buf[64] = {};
  // popen succeeds once the shell starts, even if the command then fails; a command that prints
  // nothing is caught here.
  ASSERT_NE(fgets(buf, sizeof buf, p), nullptr);
  pclose(p);
  std::string out(buf);
  // date ends its output with a line feed, which the formatter does not write.
  if (!out.empty() && out.back() == '\n') out.pop_back();
  EXPECT_EQ(format_rfc3339_seconds(*parse_rfc3339("2026-03-01T01:30:00+02:00")), out);
}

}  // namespace
}  // namespace quen::records
