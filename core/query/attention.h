#pragma once
// Two overviews over the current records of an open vault: the attention
// lists (obligations overdue or due soon, records expiring within 60 days,
// records whose review is overdue, records marked "do not touch") and the
// timeline of every dated record. Both read the index only, change nothing
// and never fail. Results own their data.
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/index/index.h"
#include "core/index/borrowed_vault.h"
#include "core/query/json_out.h"
#include "core/records/time_rules.h"

namespace quen::query {

using index::BorrowedVault;

using records::Day;

// One item of an attention list.
struct RecordSummary {
  std::string id;
  std::string title;  // field_text of "title", else the id
  std::optional<std::string> type;
  std::string source;
  std::optional<Day> date;       // the item's day
  std::optional<long long> days; // whole days from today to date, negative when past
  std::optional<std::string> note;
  std::optional<std::string> procedure;
  std::string area;
  std::optional<std::string> statement;
  std::optional<Day> last_verified;  // only when last_verified is one exact day
  bool stale = false;
  // When do_not_touch is the boolean true: do_not_touch_note, or the empty text.
  std::optional<std::string> do_not_touch;
  bool operator==(const RecordSummary&) const = default;
};

struct Attention {
  Day today;
  std::vector<RecordSummary> overdue;
  std::vector<RecordSummary> due_soon;
  std::vector<RecordSummary> expiring;
  std::vector<RecordSummary> stale;
  std::vector<RecordSummary> do_not_touch;
};

// One dated record on the timeline.
struct TimelineEntry {
  std::string id;
  std::string title;
  std::optional<std::string> type;
  std::optional<std::string> statement;
  std::string area;
  std::string source;
  std::string date;  // the date value's text as stored: YYYY, YYYY-MM or YYYY-MM-DD
  records::RecordStatus status;  // judged on today
  std::optional<std::string> last_verified;  // as stored
  bool do_not_touch = false;
  bool operator==(const TimelineEntry&) const = default;
};

struct Timeline {
  Day today;
  std::vector<TimelineEntry> entries;
  std::size_t undated = 0;  // index entries without a usable date
};

// JSON forms, keys in the order the page reads them (to_json_text of
// core/query/json_out.h makes the text of a result).
void write_json(JsonOut& out, const RecordSummary& summary);
void write_json(JsonOut& out, const Attention& attention);
void write_json(JsonOut& out, const TimelineEntry& entry);
void write_json(JsonOut& out, const Timeline& timeline);

// The summary of one entry with the item's date and note.
RecordSummary attention_summary(const index::IndexEntry& entry, Day today, std::optional<Day> date,
                                std::optional<std::string> note);

// The attention lists of `entries` (in index order) on `today`. Superseded
// records and records outside their validity on that day are left out.
// Obligations due before today are overdue; those due from today on are due
// soon once today reaches the due day less their lead_time (30 days when
// lead_time is missing or no period). Records with an exact expires day up
// to 60 days ahead are expiring (past days included). Lists are ordered by
// date (undated first, equal dates in index order); doNotTouch keeps index
// order.
Attention collect_attention(std::span<const index::IndexEntry> entries, Day today);

// collect_attention over the whole index on `day`, the clock's today when none.
Attention list_attention(const BorrowedVault& vault, std::optional<Day> day);

// Every index entry whose date (an event's "date", any other record's
// "valid_from") is a year, month or day, latest date text first, equal
// dates by title; states are not filtered. The rest are counted in undated.
Timeline build_timeline(const index::Index& index, Day today);

}  // namespace quen::query
