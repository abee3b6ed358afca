#pragma once
// RFC 3339 time stamps: reading one with any UTC offset into a UTC time
// point, and the stored forms this system writes (whole seconds with "Z", the
// compact form of history copy names, and a form with as few fraction digits
// as needed).
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace quen::records {

using Timestamp = std::chrono::sys_time<std::chrono::nanoseconds>;

// Reads "YYYY-MM-DDTHH:MM:SS[.fraction](Z|+HH:MM|-HH:MM)" ("t" and "z" are
// accepted for "T" and "Z"), with a real calendar day, hours 00-23, minutes
// and seconds 00-59 (no leap second) and offsets up to 23:59. Fraction
// digits beyond nine are cut off. None for any other text, and for a time
// outside what a 64-bit nanosecond count holds (about 1677-09-21 to
// 2262-04-11).
std::optional<Timestamp> parse_rfc3339(std::string_view text);

// "2026-01-31T12:00:00Z": UTC, whole seconds (a fraction is cut off).
std::string format_rfc3339_seconds(Timestamp time);

// "20260131T120000Z": the whole-seconds form with every "-" and ":" removed.
std::string format_compact(Timestamp time);

// UTC with 0, 3, 6 or 9 fraction digits, the fewest that keep the time
// exactly: "2026-01-31T12:00:00Z", "2026-01-31T12:00:00.250Z",
// "2026-01-31T12:00:00.000001Z", "2026-01-31T12:00:00.000000001Z".
std::string format_rfc3339_fraction(Timestamp time);

}  // namespace quen::records
