#pragma once
// Calendar rules over a record's front matter: partial dates, periods, the
// review due date, validity on a day and the resulting record status.
// Every function is pure and never fails: text that is no date or no period
// counts as absent. Days are proleptic Gregorian dates without time or zone.
// Results outside the calendar range of std::chrono::year (-32767..32767)
// are none.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/records/front_matter.h"

namespace quen::records {

using Day = std::chrono::year_month_day;

// A date at year, month or day precision, as written ("1998", "2025-03",
// "2025-03-14"); the parts are the digits as read, not yet checked against
// the calendar.
struct FuzzyDate {
  int year = 0;
  std::optional<unsigned> month;
  std::optional<unsigned> day;
  bool operator==(const FuzzyDate&) const = default;
};

// Matches the whole text against YYYY, YYYY-MM or YYYY-MM-DD (ASCII digits).
std::optional<FuzzyDate> parse_fuzzy_date(std::string_view text);

// "P" with optional counts of years, months, weeks and days, in that order.
// Counts that do not fit in 32 bits make the text no period.
struct Period {
  std::uint32_t years = 0;
  std::uint32_t months = 0;
  std::uint32_t weeks = 0;
  std::uint32_t days = 0;
  bool operator==(const Period&) const = default;
};

std::optional<Period> parse_period(std::string_view text);

// The first and last day a partial date covers; first <= last.
struct DayRange {
  Day first;
  Day last;
  bool is_exact() const { return first == last; }
  bool operator==(const DayRange&) const = default;
};

enum class Validity { WITHIN, OUTSIDE, DATES_UNKNOWN };

enum class RecordState {
  IN_EFFECT = 0,
  IN_EFFECT_DATES_UNKNOWN = 1,
  SUPERSEDED = 2,
  ENDED = 3,
  NOT_YET_VALID = 4,
  HISTORICAL = 5,
};

struct RecordStatus {
  RecordState state = RecordState::IN_EFFECT;
  bool stale = false;                 // exactly when stale_since is present
  std::optional<Day> stale_since;     // the day a review fell due
  bool operator==(const RecordStatus&) const = default;
};

enum class ShiftDirection { add, subtract };

// The days covered by a front-matter value read as text (a number counts by
// its JSON text, so 2025 is the year 2025). None for an absent value, null,
// "unknown", a text that is no partial date, a month of 00 or above 12, or a
// day that does not exist.
std::optional<DayRange> day_range(const FieldValue* value);

// Moves a day by a period: first the months (years * 12 + months, the day of
// the month clamped to the target month's last day), then the days (weeks * 7
// + days), in both directions. None for a text that is no period, a month or
// day count that overflows or exceeds 2147483647, or a result out of range.
std::optional<Day> shift_by_period(Day day, std::string_view period, ShiftDirection direction);

// The front-matter values the rules below read, found in one walk over the
// members (null for a key that is missing). Callers that judge one record
// several times take them once and pass them to each rule.
struct TimeFields {
  bool is_map = false;  // the front matter is a map at all
  const FieldValue* valid_from = nullptr;
  const FieldValue* valid_until = nullptr;
  const FieldValue* superseded_by = nullptr;
  const FieldValue* statement = nullptr;
  const FieldValue* review_interval = nullptr;
  const FieldValue* last_verified = nullptr;
  const FieldValue* created = nullptr;
};

// The fields of `meta`; they point into it and live as long as it does.
TimeFields time_fields(const FrontMatter& meta);

// Whether superseded_by has a non-empty text (the record was replaced).
bool has_successor(const TimeFields& fields);

// Where `day` lies against valid_from and valid_until; both end days count
// as inside.
Validity validity_on(const FrontMatter& meta, Day day);
Validity validity_on(const TimeFields& fields, Day day);

// The day the record's review fell due when that is before `day`; a record
// never verified (last_verified no exact day) is due from its created day (or
// `day` itself when created is no exact day) at once. None when the interval
// is "never", the record is superseded, or the review is not yet overdue (a
// review falling due on `day` is not yet overdue).
std::optional<Day> review_overdue_since(const FrontMatter& meta, Day day);
std::optional<Day> review_overdue_since(const TimeFields& fields, Day day);

// The state judged on `as_of`, the review judged on `today`.
RecordStatus record_status(const FrontMatter& meta, Day as_of, Day today);
RecordStatus record_status(const TimeFields& fields, Day as_of, Day today);

// "IN_EFFECT", "IN_EFFECT_DATES_UNKNOWN", ...
std::string_view record_state_name(RecordState state);
std::string_view validity_name(Validity validity);

// YYYY-MM-DD with a four-digit year (a minus sign before years below 0).
std::string day_text(Day day);
// The same text appended to `out`.
void append_day_text(std::string& out, Day day);

}  // namespace quen::records
