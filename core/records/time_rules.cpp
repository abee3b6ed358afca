#include "core/records/time_rules.h"

#include <cstdio>
#include <limits>

#include "core/base/pattern.h"

namespace quen::records {

namespace {

using std::chrono::day;
using std::chrono::days;
using std::chrono::month;
using std::chrono::sys_days;
using std::chrono::year;

constexpr std::int64_t kMaxCount = 2147483647;

// Reads ASCII digits into a 64-bit value; none when it exceeds `limit`.
std::optional<std::uint64_t> read_digits(std::string_view digits, std::uint64_t limit) {
  std::uint64_t v = 0;
  for (char c : digits) {
    v = v * 10 + static_cast<std::uint64_t>(c - '0');
    if (v > limit) return std::nullopt;
  }
  return v;
}

std::int64_t day_number(Day d) { return static_cast<std::int64_t>(sys_days(d).time_since_epoch().count()); }

std::int64_t first_day_number() { return day_number(year::min() / 1 / 1); }
std::int64_t last_day_number() { return day_number(year::max() / 12 / 31); }

std::optional<Day> add_months(Day d, std::int64_t delta) {
  // Month arithmetic stays in 64 bits until the year is known to fit.
  std::int64_t total = static_cast<std::int64_t>(static_cast<int>(d.year())) * 12 +
                       static_cast<std::int64_t>(static_cast<unsigned>(d.month())) - 1 + delta;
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
  if (n < first_day_number() || n > last_day_number()) return std::nullopt;
  return Day{sys_days(days(n))};
}

bool is_string_equal(const FrontMatter& meta, const char* key, std::string_view text) {
  auto it = meta.find(key);
  return it != meta.end() && it->is_string() && it->get_ref<const std::string&>() == text;
}

const FieldValue* value_of(const FrontMatter& meta, const char* key) {
  if (!meta.is_object()) return nullptr;
  auto it = meta.find(key);
  return it == meta.end() ? nullptr : &*it;
}

bool is_superseded(const FrontMatter& meta) {
  auto text = field_text(value_of(meta, "superseded_by"));
  return text && !text->empty();
}

}  // namespace

std::optional<FuzzyDate> parse_fuzzy_date(std::string_view text) {
  static const base::Pattern fuzzy_date_pattern("^([0-9]{4})(?:-([0-9]{2})(?:-([0-9]{2}))?)?$");
  auto m = fuzzy_date_pattern.search(text);
  if (!m || !m->has_value()) return std::nullopt;
  const base::PatternMatch& g = **m;
  FuzzyDate out;
  out.year = static_cast<int>(*read_digits(g.text(text, 1), 9999));
  if (g.has(2)) out.month = static_cast<unsigned>(*read_digits(g.text(text, 2), 99));
  if (g.has(3)) out.day = static_cast<unsigned>(*read_digits(g.text(text, 3), 99));
  return out;
}

std::optional<Period> parse_period(std::string_view text) {
  static const base::Pattern period_pattern("^P(?:([0-9]+)Y)?(?:([0-9]+)M)?(?:([0-9]+)W)?(?:([0-9]+)D)?$");
  auto m = period_pattern.search(text);
  if (!m || !m->has_value()) return std::nullopt;
  const base::PatternMatch& g = **m;
  std::uint32_t parts[4] = {0, 0, 0, 0};
  for (std::size_t i = 0; i < 4; ++i) {
    if (!g.has(i + 1)) continue;
    auto v = read_digits(g.text(text, i + 1), std::numeric_limits<std::uint32_t>::max());
    if (!v) return std::nullopt;
    parts[i] = static_cast<std::uint32_t>(*v);
  }
  return Period{parts[0], parts[1], parts[2], parts[3]};
}

std::optional<DayRange> day_range(const FieldValue* value) {
  auto text = field_text(value);
  if (!text) return std::nullopt;
  auto fd = parse_fuzzy_date(*text);
  if (!fd) return std::nullopt;
  year y{fd->year};
  if (!fd->month) return DayRange{y / 1 / 1, y / 12 / 31};
  if (*fd->month < 1 || *fd->month > 12) return std::nullopt;
  month m{*fd->month};
  if (!fd->day) {
    Day last{std::chrono::year_month_day_last(y, std::chrono::month_day_last(m))};
    return DayRange{y / m / 1, last};
  }
  Day exact{y, m, day(*fd->day)};
  if (!exact.ok()) return std::nullopt;
  return DayRange{exact, exact};
}

std::optional<Day> shift_by_period(Day d, std::string_view period, ShiftDirection direction) {
  if (!d.ok()) return std::nullopt;
  auto p = parse_period(period);
  if (!p) return std::nullopt;
  // Years and months combine in unsigned 32-bit arithmetic; any wrap is none.
  std::uint64_t year_months = static_cast<std::uint64_t>(p->years) * 12;
  std::uint64_t months = year_months + p->months;
  if (months > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  std::uint64_t day_count = static_cast<std::uint64_t>(p->weeks) * 7 + p->days;
  if (months > static_cast<std::uint64_t>(kMaxCount)) return std::nullopt;
  std::int64_t sign = direction == ShiftDirection::add ? 1 : -1;
  Day out = d;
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

Validity validity_on(const FrontMatter& meta, Day d) {
  auto from = day_range(value_of(meta, "valid_from"));
  if (from && d < from->first) return Validity::OUTSIDE;
  auto until = day_range(value_of(meta, "valid_until"));
  if (until) {
    if (d > until->last) return Validity::OUTSIDE;
    return from ? Validity::WITHIN : Validity::DATES_UNKNOWN;
  }
  if (!from) return Validity::DATES_UNKNOWN;
  if (meta.is_object() && is_string_equal(meta, "valid_until", "unknown")) return Validity::DATES_UNKNOWN;
  return Validity::WITHIN;
}

std::optional<Day> review_overdue_since(const FrontMatter& meta, Day d) {
  if (!meta.is_object()) return std::nullopt;
  if (is_string_equal(meta, "review_interval", "never")) return std::nullopt;
  if (is_superseded(meta)) return std::nullopt;
  auto lv = day_range(value_of(meta, "last_verified"));
  if (!lv || !lv->is_exact()) {
    auto created = day_range(value_of(meta, "created"));
    if (created && created->is_exact()) return created->first;
    return d;
  }
  auto interval = field_text(value_of(meta, "review_interval"));
  if (!interval) return std::nullopt;
  auto due = shift_by_period(lv->first, *interval, ShiftDirection::add);
  if (!due) return std::nullopt;
  if (*due < d) return due;
  return std::nullopt;
}

RecordStatus record_status(const FrontMatter& meta, Day as_of, Day today) {
  RecordStatus status;
  status.stale_since = review_overdue_since(meta, today);
  status.stale = status.stale_since.has_value();
  if (meta.is_object() && is_string_equal(meta, "statement", "historical")) {
    status.state = RecordState::HISTORICAL;
    return status;
  }
  bool superseded = is_superseded(meta);
  switch (validity_on(meta, as_of)) {
    case Validity::WITHIN: {
      const FieldValue* until = value_of(meta, "valid_until");
      bool open_ended = until == nullptr || until->is_null();
      status.state = superseded && open_ended ? RecordState::SUPERSEDED : RecordState::IN_EFFECT;
      break;
    }
    case Validity::OUTSIDE: {
      auto from = day_range(value_of(meta, "valid_from"));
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
  char buf[32];
  int y = static_cast<int>(d.year());
  std::snprintf(buf, sizeof buf, y < 0 ? "-%04d-%02u-%02u" : "%04d-%02u-%02u", y < 0 ? -y : y,
                static_cast<unsigned>(d.month()), static_cast<unsigned>(d.day()));
  return buf;
}

nlohmann::ordered_json record_status_json(const RecordStatus& status) {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["state"] = std::string(record_state_name(status.state));
  out["stale"] = status.stale;
  out["staleSince"] = status.stale_since ? nlohmann::ordered_json(day_text(*status.stale_since)) : nullptr;
  return out;
}

}  // namespace quen::records
