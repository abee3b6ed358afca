/*
 * Converts between RFC 3339 text and UTC nanosecond time points. Parsing reads digits at fixed
 * positions, checks each range, then subtracts the offset and scales to nanoseconds. Formatting
 * splits a time into whole seconds and a remainder in one helper, and the public forms differ in
 * what they do with that remainder. No state is shared, so calls may come in any order.
 */
#include "core/records/timestamp.h"

#include <cstdint>
#include <cstdio>

namespace quen::records {

namespace {

using namespace std::chrono;

// Takes exactly count digits, so a sign or a space fails, and out keeps its old value on failure.
// The sum has no overflow check: callers ask for 2 or 4 digits.
bool read_number(std::string_view text, std::size_t pos, std::size_t count, int& out) {
  if (pos + count > text.size()) return false;
  int v = 0;
  for (std::size_t i = pos; i < pos + count; ++i) {
    char c = text[i];
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  out = v;
  return true;
}

// Date and time of day in UTC, whole seconds, plus the nanoseconds within the
// second (always 0..999999999, also before 1970).
std::string format_base(Timestamp time, long long& nanos) {
  // floor rounds towards the past, so half a second before 1970 becomes second -1 plus 500000000
  // ns; a truncating cast would leave a negative remainder.
  auto secs = floor<seconds>(time);
  nanos = static_cast<long long>((time - secs).count());
  auto day_point = floor<days>(secs);
  year_month_day ymd{day_point};
  hh_mm_ss<seconds> tod{secs - day_point};
  char buf[48];
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02uT%02d:%02d:%02d", static_cast<int>(ymd.year()),
                static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                static_cast<int>(tod.hours().count()), static_cast<int>(tod.minutes().count()),
                static_cast<int>(tod.seconds().count()));
  return buf;
}

}  // namespace

std::optional<Timestamp> parse_rfc3339(std::string_view text) {
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
  // Nineteen characters of date and time plus "Z" are the least possible, which also keeps the
  // fixed indexes below in bounds.
  if (text.size() < 20) return std::nullopt;
  if (!read_number(text, 0, 4, y) || text[4] != '-' || !read_number(text, 5, 2, mo) || text[7] != '-' ||
      !read_number(text, 8, 2, d) || (text[10] != 'T' && text[10] != 't') || !read_number(text, 11, 2, h) ||
      text[13] != ':' || !read_number(text, 14, 2, mi) || text[16] != ':' || !read_number(text, 17, 2, s)) {
    return std::nullopt;
  }
  if (h > 23 || mi > 59 || s > 59) return std::nullopt;
  year_month_day ymd{year{y}, month{static_cast<unsigned>(mo)}, day{static_cast<unsigned>(d)}};
  if (!ymd.ok()) return std::nullopt;

  std::size_t pos = 19;
  std::int64_t nanos = 0;
  if (pos < text.size() && text[pos] == '.') {
    ++pos;
    std::size_t digits = 0;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
      // Digits past the ninth are still consumed but not added, so nanos stays below one second.
      if (digits < 9) nanos = nanos * 10 + (text[pos] - '0');
      ++digits;
      ++pos;
    }
    if (digits == 0) return std::nullopt;
    // Scales a short fraction to nanoseconds: ".5" reads as 5 and takes eight more zeros, giving
    // 500000000.
    for (std::size_t i = digits; i < 9; ++i) nanos *= 10;
  }
  if (pos >= text.size()) return std::nullopt;
  std::int64_t offset_minutes = 0;
  char zone = text[pos];
  if (zone == 'Z' || zone == 'z') {
    ++pos;
  } else if (zone == '+' || zone == '-') {
    int oh = 0, om = 0;
    if (!read_number(text, pos + 1, 2, oh) || pos + 3 >= text.size() || text[pos + 3] != ':' ||
        !read_number(text, pos + 4, 2, om)) {
      return std::nullopt;
    }
    if (oh > 23 || om > 59) return std::nullopt;
    // "+01:30" gives 90 minutes, which are subtracted below, so 13:30 local time becomes 12:00
    // UTC.
    offset_minutes = (oh * 60 + om) * (zone == '+' ? 1 : -1);
    pos += 6;
  } else {
    return std::nullopt;
  }
  if (pos != text.size()) return std::nullopt;

  // Local time minus its offset is UTC, counted in 64-bit seconds first so
  // that a time a nanosecond time point cannot hold gives none, never a
  // wrapped value.
  std::int64_t secs = static_cast<std::int64_t>(sys_days{ymd}.time_since_epoch().count()) * 86400 + h * 3600 +
                      mi * 60 + s - offset_minutes * 60;
  std::int64_t count = 0;
  if (__builtin_mul_overflow(secs, std::int64_t{1000000000}, &count) ||
      __builtin_add_overflow(count, nanos, &count)) {
    return std::nullopt;
  }
  return Timestamp{nanoseconds{count}};
}

std::string format_rfc3339_seconds(Timestamp time) {
  long long nanos = 0;
  return format_base(time, nanos) + "Z";
}

std::string format_compact(Timestamp time) {
  std::string full = format_rfc3339_seconds(time);
  std::string out;
  out.reserve(full.size());
  for (char c : full) {
    if (c != '-' && c != ':') out.push_back(c);
  }
  return out;
}

std::string format_rfc3339_fraction(Timestamp time) {
  long long nanos = 0;
  std::string out = format_base(time, nanos);
  char buf[32];
  // Tested from coarse to fine, so the first match has the fewest digits: 250000000 prints ".250"
  // and 1000 prints ".000001", zero padding keeping the place value.
  if (nanos == 0) {
  } else if (nanos % 1000000 == 0) {
    std::snprintf(buf, sizeof buf, ".%03lld", nanos / 1000000);
    out += buf;
  } else if (nanos % 1000 == 0) {
    std::snprintf(buf, sizeof buf, ".%06lld", nanos / 1000);
    out += buf;
  } else {
    std::snprintf(buf, sizeof buf, ".%09lld", nanos);
    out += buf;
  }
  return out + "Z";
}

}  // namespace quen::records
