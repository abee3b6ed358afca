/*
 * Reads the dates and periods in a record's front matter and derives from them where a day lies in
 * the record's validity, when its review fell due and what state it is in. time_fields walks the
 * map once and hands out pointers into it, so the front matter has to outlive the TimeFields.
 * day_range and shift_by_period turn those values into calendar days, validity_on and
 * review_overdue_since compare them, and record_status combines both results. Failure travels as
 * an empty optional, and no state is kept between calls.
 */
#include "core/records/time_rules.h"

#include <limits>

namespace quen::records {

namespace {

using std::chrono::day;
using std::chrono::days;
using std::chrono::month;
using std::chrono::sys_days;
using std::chrono::year;

// Caps the month and day counts of a shift so that the signed 64-bit sums in add_months and
// add_days stay far from overflow.
constexpr std::int64_t kMaxCount = 2147483647;

// Reads ASCII digits into a 64-bit value; none when it exceeds `limit`.
std::optional<std::uint64_t> read_digits(std::string_view digits, std::uint64_t limit) {
  std::uint64_t v = 0;
  for (char c : digits) {
    v = v * 10 + static_cast<std::uint64_t>(c - '0');
    // Testing after every digit keeps v at or below limit before the next multiplication, so a
    // long run can't wrap 64 bits with the limits used here. Leading zeros don't count against it.
    if (v > limit) return std::nullopt;
  }
  return v;
}

std::int64_t day_number(Day d) { return static_cast<std::int64_t>(sys_days(d).time_since_epoch().count()); }

std::int64_t first_day_number() { return day_number(year::min() / 1 / 1); }
std::int64_t last_day_number() { return day_number(year::max() / 12 / 31); }

// Counts months from January of year 0, shifts that count and splits it again. 2025-01-15 with
// delta -25 gives 2025 * 12 + 0 - 25 = 24275, hence year 2022 and month 24275 - 24264 + 1 = 12.
std::optional<Day> add_months(Day d, std::int64_t delta) {
  // Month arithmetic stays in 64 bits until the year is known to fit.
  std::int64_t total = static_cast<std::int64_t>(static_cast<int>(d.year())) * 12 +
                       static_cast<std::int64_t>(static_cast<unsigned>(d.month())) - 1 + delta;
  // Division rounds toward zero in C++, so negative totals are floored by hand: -1 gives year -1
  // and month 12, where plain division would give year 0 and month 0.
  std::int64_t y = total >= 0 ? total / 12 : -((-total + 11) / 12);
  std::int64_t m = total - y * 12 + 1;
  if (y < static_cast<int>(year::min()) || y > static_cast<int>(year::max())) return std::nullopt;
  std::chrono::year_month ym{year(static_cast<int>(y)), month(static_cast<unsigned>(m))};
  unsigned last = static_cast<unsigned>(std::chrono::year_month_day_last(ym.year(), std::chrono::month_day_last(ym.month())).day());
  unsigned dd = static_cast<unsigned>(d.day());
  if (dd > last) dd = last;
  return Day{ym.year(), ym.month(), day(dd)};
}

std::optional<Day> add_days(Day d, std::int64_t delta) {
  std::int64_t n = day_number(d) + delta;
  // The range is tested on the day number, because a year outside chrono's range could not be
  // represented after the conversion back.
  if (n < first_day_number() || n > last_day_number()) return std::nullopt;
  return Day{sys_days(days(n))};
}

bool is_string_equal(const FieldValue* value, std::string_view text) {
  return value != nullptr && value->is_string() && value->get_ref<const std::string&>() == text;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Whether text[from, from + count) are ASCII digits.
bool digits_at(std::string_view text, std::size_t from, std::size_t count) {
  for (std::size_t i = from; i < from + count; ++i)
    if (!is_digit(text[i])) return false;
  return true;
}

// The days a partial date text covers.
std::optional<DayRange> day_range_of_text(std::string_view text) {
  auto fd = parse_fuzzy_date(text);
  if (!fd) return std::nullopt;
  year y{fd->year};
  if (!fd->month) return DayRange{y / 1 / 1, y / 12 / 31};
  // Two digits allow 00 to 99, and a month's last day is only defined for 1 to 12, so this test
  // comes before m is used.
  if (*fd->month < 1 || *fd->month > 12) return std::nullopt;
  month m{*fd->month};
  if (!fd->day) {
    Day last{std::chrono::year_month_day_last(y, std::chrono::month_day_last(m))};
    return DayRange{y / m / 1, last};
  }
  Day exact{y, m, day(*fd->day)};
  // The calendar check catches what the digits can't: day 00, 2025-02-30, or 2023-02-29 in a
  // common year.
  if (!exact.ok()) return std::nullopt;
  return DayRange{exact, exact};
}

// At least `width` decimal digits of v (zeros in front).
void append_padded(std::string& out, unsigned v, std::size_t width) {
  char digits[16];
  std::size_t n = 0;
  // Digits come out lowest first and are reversed at the end; the do loop gives 0 one digit. For 7
  // at width 4 the buffer holds 7000, written as 0007.
  do {
    digits[n++] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v != 0);
  while (n < width) digits[n++] = '0';
  while (n != 0) out.push_back(digits[--n]);
}

}  // namespace

std::optional<FuzzyDate> parse_fuzzy_date(std::string_view text) {
  // YYYY, YYYY-MM or YYYY-MM-DD in ASCII digits, the whole text.
  const std::size_t n = text.size();
  if (n != 4 && n != 7 && n != 10) return std::nullopt;
  if (!digits_at(text, 0, 4)) return std::nullopt;
  if (n >= 7 && (text[4] != '-' || !digits_at(text, 5, 2))) return std::nullopt;
  if (n == 10 && (text[7] != '-' || !digits_at(text, 8, 2))) return std::nullopt;
  FuzzyDate out;
  out.year = static_cast<int>(*read_digits(text.substr(0, 4), 9999));
  if (n >= 7) out.month = static_cast<unsigned>(*read_digits(text.substr(5, 2), 99));
  if (n == 10) out.day = static_cast<unsigned>(*read_digits(text.substr(8, 2), 99));
  return out;
}

std::optional<Period> parse_period(std::string_view text) {
  // "P", then for Y, M, W and D in this order an optional run of ASCII
  // digits ending in that letter, then the end of the text. A run that ends
  // in another letter is left for the later parts, so it only matches when
  // its letter comes later in that order.
  if (text.empty() || text[0] != 'P') return std::nullopt;
  static constexpr char kUnits[4] = {'Y', 'M', 'W', 'D'};
  std::uint32_t parts[4] = {0, 0, 0, 0};
  std::size_t pos = 1;
  for (std::size_t i = 0; i < 4; ++i) {
    std::size_t end = pos;
    while (end < text.size() && is_digit(text[end])) ++end;
    // Skipping leaves pos in place, so the same run is tried against the next letter. In "P1M1Y"
    // the first 1 is taken for M, the second finds no later Y, and pos stops at 3 of 5, which the
    // final length test rejects.
    if (end == pos || end == text.size() || text[end] != kUnits[i]) continue;
    auto v = read_digits(text.substr(pos, end - pos), std::numeric_limits<std::uint32_t>::max());
    if (!v) return std::nullopt;
    parts[i] = static_cast<std::uint32_t>(*v);
    pos = end + 1;
  }
  if (pos != text.size()) return std::nullopt;
  return Period{parts[0], parts[1], parts[2], parts[3]};
}

std::optional<DayRange> day_range(const FieldValue* value) {
  if (value == nullptr || value->is_null()) return std::nullopt;
  if (value->is_string()) return day_range_of_text(value->get_ref<const std::string&>());
  return day_range_of_text(*field_text(value));
}

std::optional<Day> shift_by_period(Day d, std::string_view period, ShiftDirection direction) {
  if (!d.ok()) return std::nullopt;
  auto p = parse_period(period);
  if (!p) return std::nullopt;
  // Years and months combine in unsigned 32-bit arithmetic; any wrap is none.
  std::uint64_t year_months = static_cast<std::uint64_t>(p->years) * 12;
  // The sum is kept in 64 bits so that the limits below see the true count: 357913942 years are
  // 4294967304 months, which 32 bits would wrap to a believable 8.
  std::uint64_t months = year_months + p->months;
  if (months > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  std::uint64_t day_count = static_cast<std::uint64_t>(p->weeks) * 7 + p->days;
  if (months > static_cast<std::uint64_t>(kMaxCount)) return std::nullopt;
  std::int64_t sign = direction == ShiftDirection::add ? 1 : -1;
  Day out = d;
  // Months have to go first because the clamping makes the order matter: 2025-03-31 minus P1M1D
  // passes through 02-28 to 02-27, while days first would end on 02-28.
  if (months != 0) {
    auto moved = add_months(out, sign * static_cast<std::int64_t>(months));
    if (!moved) return std::nullopt;
    out = *moved;
  }
  if (day_count > static_cast<std::uint64_t>(kMaxCount)) return std::nullopt;
  if (day_count != 0) {
    auto moved = add_days(out, sign * static_cast<std::int64_t>(day_count));
    if (!moved) return std::nullopt;
    out = *moved;
  }
  return out;
}

TimeFields time_fields(const FrontMatter& meta) {
  TimeFields fields;
  // is_map stays false here, which later lets review_overdue_since tell this from an empty map,
  // whose review is due at once.
  if (!meta.is_object()) return fields;
  fields.is_map = true;
  // Map keys are distinct, so the first member of a name is the only one.
  for (const auto& [name, value] : meta.get_ref<const FrontMatter::object_t&>()) {
    const FieldValue** slot = nullptr;
    // Length picks the candidates, so a new name belongs under the case for its exact length or it
    // would never match.
    switch (name.size()) {
      case 7:
        if (name == "created") slot = &fields.created;
        break;
      case 9:
        if (name == "statement") slot = &fields.statement;
        break;
      case 10:
        if (name == "valid_from") slot = &fields.valid_from;
        break;
      case 11:
        if (name == "valid_until") slot = &fields.valid_until;
        break;
      case 13:
        if (name == "superseded_by") {
          slot = &fields.superseded_by;
        } else if (name == "last_verified") {
          slot = &fields.last_verified;
        }
        break;
      case 15:
        if (name == "review_interval") slot = &fields.review_interval;
        break;
      default:
        break;
    }
    // JSON null values are stored too, so readers of a slot test both the pointer and is_null.
    if (slot != nullptr) *slot = &value;
  }
  return fields;
}

bool has_successor(const TimeFields& fields) {
  const FieldValue* v = fields.superseded_by;
  if (v == nullptr || v->is_null()) return false;
  if (v->is_string()) return !v->get_ref<const std::string&>().empty();
  return !field_text(v)->empty();
}

Validity validity_on(const FrontMatter& meta, Day d) { return validity_on(time_fields(meta), d); }

Validity validity_on(const TimeFields& fields, Day d) {
  auto from = day_range(fields.valid_from);
  if (from && d < from->first) return Validity::OUTSIDE;
  auto until = day_range(fields.valid_until);
  // An end that has passed decides the matter even with no known start; an end still ahead
  // doesn't, since the record may not have begun.
  if (until) {
    if (d > until->last) return Validity::OUTSIDE;
    return from ? Validity::WITHIN : Validity::DATES_UNKNOWN;
  }
  if (!from) return Validity::DATES_UNKNOWN;
  // Only the exact string "unknown" leaves the end in doubt. Missing, null or unreadable text such
  // as "soon" counts as no end.
  if (is_string_equal(fields.valid_until, "unknown")) return Validity::DATES_UNKNOWN;
  return Validity::WITHIN;
}

std::optional<Day> review_overdue_since(const FrontMatter& meta, Day d) {
  return review_overdue_since(time_fields(meta), d);
}

std::optional<Day> review_overdue_since(const TimeFields& fields, Day d) {
  if (!fields.is_map) return std::nullopt;
  if (is_string_equal(fields.review_interval, "never")) return std::nullopt;
  if (has_successor(fields)) return std::nullopt;
  auto lv = day_range(fields.last_verified);
  // A month or year isn't enough to count from, so "2025-03" is handled like no verification. The
  // created day is returned without comparing it with d, and the interval's length isn't
  // consulted.
  if (!lv || !lv->is_exact()) {
    auto created = day_range(fields.created);
    if (created && created->is_exact()) return created->first;
    return d;
  }
  const FieldValue* interval = fields.review_interval;
  if (interval == nullptr || interval->is_null()) return std::nullopt;
  auto due = interval->is_string()
                 ? shift_by_period(lv->first, interval->get_ref<const std::string&>(), ShiftDirection::add)
                 : shift_by_period(lv->first, *field_text(interval), ShiftDirection::add);
  if (!due) return std::nullopt;
  // The comparison is strict: verified on 2025-03-15 with P3M, a record is due on 2025-06-15 and
  // becomes overdue on 06-16.
  if (*due < d) return due;
  return std::nullopt;
}

RecordStatus record_status(const FrontMatter& meta, Day as_of, Day today) {
  return record_status(time_fields(meta), as_of, today);
}

RecordStatus record_status(const TimeFields& fields, Day as_of, Day today) {
  RecordStatus status;
  status.stale_since = review_overdue_since(fields, today);
  status.stale = status.stale_since.has_value();
  if (is_string_equal(fields.statement, "historical")) {
    status.state = RecordState::HISTORICAL;
    return status;
  }
  bool superseded = has_successor(fields);
  switch (validity_on(fields, as_of)) {
    case Validity::WITHIN: {
      const FieldValue* until = fields.valid_until;
      // Looks at the raw value, not a parsed range. A superseded record with a written end, even
      // "soon", stays in effect while validity_on says WITHIN.
      bool open_ended = until == nullptr || until->is_null();
      status.state = superseded && open_ended ? RecordState::SUPERSEDED : RecordState::IN_EFFECT;
      break;
    }
    case Validity::OUTSIDE: {
      // OUTSIDE doesn't tell which side, so the start is read again. Before it the answer is
      // NOT_YET_VALID even with a successor.
      auto from = day_range(fields.valid_from);
      if (from && as_of < from->first) {
        status.state = RecordState::NOT_YET_VALID;
      } else {
        status.state = superseded ? RecordState::SUPERSEDED : RecordState::ENDED;
      }
      break;
    }
    case Validity::DATES_UNKNOWN:
      status.state = superseded ? RecordState::SUPERSEDED : RecordState::IN_EFFECT_DATES_UNKNOWN;
      break;
  }
  return status;
}

std::string_view record_state_name(RecordState state) {
  switch (state) {
    case RecordState::IN_EFFECT: return "IN_EFFECT";
    case RecordState::IN_EFFECT_DATES_UNKNOWN: return "IN_EFFECT_DATES_UNKNOWN";
    case RecordState::SUPERSEDED: return "SUPERSEDED";
    case RecordState::ENDED: return "ENDED";
    case RecordState::NOT_YET_VALID: return "NOT_YET_VALID";
    case RecordState::HISTORICAL: return "HISTORICAL";
  }
  return "IN_EFFECT";
}

std::string_view validity_name(Validity validity) {
  switch (validity) {
    case Validity::WITHIN: return "WITHIN";
    case Validity::OUTSIDE: return "OUTSIDE";
    case Validity::DATES_UNKNOWN: return "DATES_UNKNOWN";
  }
  return "WITHIN";
}

std::string day_text(Day d) {
  std::string out;
  append_day_text(out, d);
  return out;
}

void append_day_text(std::string& out, Day d) {
  const int y = static_cast<int>(d.year());
  // The sign is written apart from the magnitude so it takes no padding place: -5 becomes -0005.
  if (y < 0) out.push_back('-');
  append_padded(out, static_cast<unsigned>(y < 0 ? -y : y), 4);
  out.push_back('-');
  append_padded(out, static_cast<unsigned>(d.month()), 2);
  out.push_back('-');
  append_padded(out, static_cast<unsigned>(d.day()), 2);
}

}  // namespace quen::records
