// The attention lists and the timeline.
#include "core/query/attention.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <utility>

#include "core/base/text.h"
#include "core/query/fields.h"
#include "core/query/json_out.h"

namespace quen::query {
namespace {

using fields::exact_day;
using fields::is_true;
using records::FieldValue;
using records::FrontMatter;
using records::ShiftDirection;

// The span is inclusive at its far end: with today 2026-03-10 the last day that counts is
// 2026-05-09.
constexpr std::string_view kExpiryHorizon = "P60D";
// Used when an obligation has no lead_time or one that is no period.
constexpr std::string_view kDefaultLeadTime = "P30D";

// The front-matter values the attention lists read, found once per entry.
struct AttentionFields {
  // Holds the values behind the validity, successor and review rules, so those checks need no
  // second lookup.
  records::TimeFields time;
  const FieldValue* type;
  const FieldValue* due;
  const FieldValue* lead_time;
  const FieldValue* consequence;
  const FieldValue* expires;
  const FieldValue* procedure;
  const FieldValue* do_not_touch;
  const FieldValue* do_not_touch_note;
};

// Looks the eight keys up in one call and names the results. Nothing is judged or converted here;
// callers decide what a missing or odd value means.
AttentionFields attention_fields(const FrontMatter& meta) {
  static constexpr std::array<std::string_view, 8> kKeys = {
      "type", "due", "lead_time", "consequence", "expires", "procedure", "do_not_touch", "do_not_touch_note"};
  const auto v = fields::values_of(meta, kKeys);
  // Values are matched by position, so kKeys, the struct members and these indexes must keep one
  // order. All eight have the same pointer type, so a swapped pair would still compile and
  // silently mix up fields.
  return AttentionFields{records::time_fields(meta), v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7]};
}

// The summary with the fields already found and the review already judged
// (`stale`: review_overdue_since gives a day for today).
RecordSummary summary_of(const index::IndexEntry& entry, const AttentionFields& f, bool stale, Day today,
                         std::optional<Day> date, std::optional<std::string> note) {
  const records::Record& record = entry.record;
  RecordSummary s;
  s.id = record.id;
  s.title = entry.title_or_id();
  s.type = records::field_text(f.type);
  s.source = record.source;
  s.date = date;
  // Both calendar days become day counts before subtracting, so month lengths and leap days come
  // out right: 2025-03-10 seen from 2026-03-10 gives -365.
  if (date) s.days = (std::chrono::sys_days(*date) - std::chrono::sys_days(today)).count();
  s.note = std::move(note);
  s.procedure = records::field_text(f.procedure);
  s.area = record.area;
  s.statement = records::field_text(f.time.statement);
  s.last_verified = exact_day(f.time.last_verified);
  s.stale = stale;
  // The empty text keeps a marked record without a note apart from an unmarked one, which has no
  // value at all.
  if (is_true(f.do_not_touch)) s.do_not_touch = records::field_text(f.do_not_touch_note).value_or("");
  return s;
}

// Undated items first, then by day ascending; stable, so equal dates keep
// the order they were gathered in.
void sort_by_date(std::vector<RecordSummary>& list) {
  std::stable_sort(list.begin(), list.end(), [](const RecordSummary& a, const RecordSummary& b) {
    // Reached when at least one side is undated. Two undated items compare as equal, which the
    // sort needs for a consistent order and which leaves them as gathered.
    if (!a.date || !b.date) return !a.date && b.date;
    return std::chrono::sys_days(*a.date) < std::chrono::sys_days(*b.date);
  });
}

}  // namespace

void write_json(JsonOut& out, const RecordSummary& s) {
  out.begin_object();
  out.key("id");
  out.text(s.id);
  out.key("title");
  out.text(s.title);
  out.key("type");
  out.text_or_null(s.type);
  out.key("source");
  out.text(s.source);
  out.key("date");
  out.day_or_null(s.date);
  out.key("days");
  // Tests for presence, not for the number, so an item dated today is written as 0 and only an
  // undated one as null.
  if (s.days) {
    out.integer(*s.days);
  } else {
    out.null();
  }
  out.key("note");
  out.text_or_null(s.note);
  out.key("procedure");
  out.text_or_null(s.procedure);
  out.key("area");
  out.text(s.area);
  out.key("statement");
  out.text_or_null(s.statement);
  out.key("lastVerified");
  out.day_or_null(s.last_verified);
  out.key("stale");
  out.boolean(s.stale);
  out.key("doNotTouch");
  out.text_or_null(s.do_not_touch);
  out.end_object();
}

void write_json(JsonOut& out, const Attention& a) {
  out.begin_object();
  out.key("today");
  out.day(a.today);
  out.key("overdue");
  write_json(out, a.overdue);
  out.key("dueSoon");
  write_json(out, a.due_soon);
  out.key("expiring");
  write_json(out, a.expiring);
  out.key("stale");
  write_json(out, a.stale);
  out.key("doNotTouch");
  write_json(out, a.do_not_touch);
  out.end_object();
}

void write_json(JsonOut& out, const TimelineEntry& e) {
  out.begin_object();
  out.key("id");
  out.text(e.id);
  out.key("title");
  out.text(e.title);
  out.key("type");
  out.text_or_null(e.type);
  out.key("statement");
  out.text_or_null(e.statement);
  out.key("area");
  out.text(e.area);
  out.key("source");
  out.text(e.source);
  out.key("date");
  out.text(e.date);
  out.key("status");
  out.status(e.status);
  out.key("lastVerified");
  out.text_or_null(e.last_verified);
  out.key("doNotTouch");
  out.boolean(e.do_not_touch);
  out.end_object();
}

void write_json(JsonOut& out, const Timeline& t) {
  out.begin_object();
  out.key("today");
  out.day(t.today);
  out.key("entries");
  write_json(out, t.entries);
  out.key("undated");
  out.count(t.undated);
  out.end_object();
}

// Applies none of the filters of collect_attention: a superseded record gets a summary too. Only
// the stale flag is worked out here.
RecordSummary attention_summary(const index::IndexEntry& entry, Day today, std::optional<Day> date,
                                std::optional<std::string> note) {
  const AttentionFields f = attention_fields(entry.record.meta);
  const bool stale = records::review_overdue_since(f.time, today).has_value();
  return summary_of(entry, f, stale, today, date, std::move(note));
}

Attention collect_attention(std::span<const index::IndexEntry> entries, Day today) {
  Attention out;
  out.today = today;
  // Worked out once, since it depends on today alone. If the shift gives no day, the expiring list
  // stays empty.
  const std::optional<Day> expiry_limit = records::shift_by_period(today, kExpiryHorizon, ShiftDirection::add);

  fields::for_each_prefetched(entries, [&](const index::IndexEntry& entry) {
    const AttentionFields f = attention_fields(entry.record.meta);
    // These two checks come before any list is filled, so a record they reject appears nowhere.
    if (records::has_successor(f.time)) return;
    // Only a clear OUTSIDE drops the record; one whose valid_from is "unknown" stays in.
    if (records::validity_on(f.time, today) == records::Validity::OUTSIDE) return;
    const std::optional<Day> review_due = records::review_overdue_since(f.time, today);
    const bool stale = review_due.has_value();

    // The blocks from here on are independent, so one record can enter several lists. Overdue and
    // due soon exclude each other.
    if (fields::text_equals(f.type, "obligation")) {
      // A due value that is only a month or a year names no single day, so it puts the record in
      // neither list.
      if (auto due = exact_day(f.due)) {
        auto consequence = records::field_text(f.consequence);
        if (*due < today) {
          out.overdue.push_back(summary_of(entry, f, stale, today, due, std::move(consequence)));
        } else {
          // The first day on which the obligation is shown, tried in three steps: its own
          // lead_time, the default, then the due day. For a due day of 2026-04-10, P1M gives
          // 2026-03-10 while the default gives 2026-03-11.
          std::optional<Day> start;
          if (auto lead = records::field_text(f.lead_time))
            start = records::shift_by_period(*due, *lead, ShiftDirection::subtract);
          if (!start) start = records::shift_by_period(*due, kDefaultLeadTime, ShiftDirection::subtract);
          // Keeps the dereference below valid even when the default shift gives no day; the item
          // then shows on its due day.
          if (!start) start = *due;
          if (today >= *start) out.due_soon.push_back(summary_of(entry, f, stale, today, due, std::move(consequence)));
        }
      }
    }

    if (expiry_limit) {
      // There is no lower bound, so a record that expired long ago stays listed.
      if (auto expires = exact_day(f.expires); expires && *expires <= *expiry_limit)
        out.expiring.push_back(summary_of(entry, f, stale, today, expires, std::nullopt));
    }

    // The item's date is the day of the last check, not the day the review fell due, and the note
    // carries the interval. Without an exact last_verified the item is undated and sorts first.
    if (stale)
      out.stale.push_back(summary_of(entry, f, stale, today, exact_day(f.time.last_verified),
                                     records::field_text(f.time.review_interval)));

    // Here a missing note stays empty as an optional, while the summary's own do_not_touch field
    // turns it into the empty text.
    if (is_true(f.do_not_touch))
      out.do_not_touch.push_back(
          summary_of(entry, f, stale, today, std::nullopt, records::field_text(f.do_not_touch_note)));
  });

  // The do_not_touch list is not sorted: its items have no date and keep index order.
  sort_by_date(out.overdue);
  sort_by_date(out.due_soon);
  sort_by_date(out.expiring);
  sort_by_date(out.stale);
  return out;
}

Attention list_attention(const BorrowedVault& vault, std::optional<Day> day) {
  // The clock is read even when a day is given, because the argument of value_or is evaluated
  // first.
  return collect_attention(vault.index.entries(), day.value_or(vault.clock.today()));
}

namespace {

// The sort key of a date text: its bytes, big-endian, zero-padded. Texts
// with a day range are at most ten bytes of digits and hyphens, so the keys
// order as the texts do byte by byte (a text that is the beginning of
// another sorts first, as a zero byte sorts before every other).
struct DateKey {
  // The defaulted comparison goes through members in declaration order, so the leading bytes must
  // stay first.
  std::uint64_t high = 0;
  std::uint64_t low = 0;
  auto operator<=>(const DateKey&) const = default;
};

// Two windows of the text: "2025-03-14" splits into "2025-03-" and "14".
DateKey date_key(std::string_view text) { return {base::big_endian_key(text, 0), base::big_endian_key(text, 8)}; }

}  // namespace

Timeline build_timeline(const index::Index& index, Day today) {
  Timeline out;
  out.today = today;
  // Every dated entry is built in index order (one pass over the records),
  // then the entries are put in their final order.
  struct Sortable {
    // Sorting works on these small items rather than on whole entries. The title pointer refers
    // into the index, which must stay unchanged until the sort is done; `built` is a position in
    // the vector of the same name.
    DateKey date;
    const std::string* title;
    std::uint32_t built;
  };
  static constexpr std::array<std::string_view, 4> kKeys = {"type", "date", "valid_from", "do_not_touch"};
  std::vector<TimelineEntry> built;
  std::vector<Sortable> order;
  built.reserve(index.entries().size());
  order.reserve(index.entries().size());
  fields::for_each_prefetched(std::span(index.entries()), [&](const index::IndexEntry& entry) {
    const records::Record& record = entry.record;
    const auto [type, event_date, valid_from, do_not_touch] = fields::values_of(record.meta, kKeys);
    // There is no fallback between the two: an event without "date" is undated even if it has a
    // valid_from.
    const FieldValue* date = fields::text_equals(type, "event") ? event_date : valid_from;
    if (!records::day_range(date)) {
      ++out.undated;
      return;
    }
    const records::TimeFields time = records::time_fields(record.meta);
    TimelineEntry& e = built.emplace_back();
    e.id = record.id;
    e.title = entry.title_or_id();
    e.type = records::field_text(type);
    e.statement = records::field_text(time.statement);
    e.area = record.area;
    e.source = record.source;
    e.date = *records::field_text(date);  // a value with a day range has a text
    e.status = records::record_status(time, today, today);
    e.last_verified = records::field_text(time.last_verified);
    e.do_not_touch = is_true(do_not_touch);
    // The key needs e.date, so this comes after the entry is filled. The position is that of the
    // entry just appended.
    order.push_back(Sortable{date_key(e.date), &entry.title_or_id(), static_cast<std::uint32_t>(built.size() - 1)});
  });
  // Latest date text first (byte order: "2025-03" before "2025"), then title.
  std::stable_sort(order.begin(), order.end(), [](const Sortable& a, const Sortable& b) {
    // The comparison is reversed for newest first, while titles below ascend by byte, so capitals
    // precede small letters. Full ties keep index order.
    if (a.date != b.date) return a.date > b.date;
    return *a.title < *b.title;
  });
  out.entries.reserve(built.size());
  // Each built entry has exactly one item in `order`, so none is moved from twice.
  for (const Sortable& s : order) out.entries.push_back(std::move(built[s.built]));
  return out;
}

}  // namespace quen::query
