// The attention lists and the timeline.
#include "core/query/attention.h"

#include <algorithm>
#include <chrono>
#include <utility>

namespace quen::query {
namespace {

using records::FieldValue;
using records::FrontMatter;
using records::ShiftDirection;

constexpr std::string_view kExpiryHorizon = "P60D";
constexpr std::string_view kDefaultLeadTime = "P30D";

const FieldValue* value_of(const FrontMatter& meta, std::string_view key) {
  if (!meta.is_object()) return nullptr;
  auto it = meta.find(key);
  return it == meta.end() ? nullptr : &*it;
}

std::optional<std::string> text_of(const FrontMatter& meta, std::string_view key) {
  return records::field_text(value_of(meta, key));
}

// The day of a value that names exactly one day (not a year, a month,
// "unknown", a number or nothing).
std::optional<Day> exact_day(const FrontMatter& meta, std::string_view key) {
  auto range = records::day_range(value_of(meta, key));
  if (!range || !range->is_exact()) return std::nullopt;
  return range->first;
}

bool is_true(const FrontMatter& meta, std::string_view key) {
  const FieldValue* v = value_of(meta, key);
  return v != nullptr && v->is_boolean() && v->get<bool>();
}

nlohmann::ordered_json optional_json(const std::optional<std::string>& text) {
  return text ? nlohmann::ordered_json(*text) : nlohmann::ordered_json(nullptr);
}

nlohmann::ordered_json optional_day_json(const std::optional<Day>& day) {
  return day ? nlohmann::ordered_json(records::day_text(*day)) : nlohmann::ordered_json(nullptr);
}

// Undated items first, then by day ascending; stable, so equal dates keep
// the order they were gathered in.
void sort_by_date(std::vector<RecordSummary>& list) {
  std::stable_sort(list.begin(), list.end(), [](const RecordSummary& a, const RecordSummary& b) {
    if (!a.date || !b.date) return !a.date && b.date;
    return std::chrono::sys_days(*a.date) < std::chrono::sys_days(*b.date);
  });
}

}  // namespace

void to_json(nlohmann::ordered_json& j, const RecordSummary& s) {
  j = nlohmann::ordered_json::object();
  j["id"] = s.id;
  j["title"] = s.title;
  j["type"] = optional_json(s.type);
  j["source"] = s.source;
  j["date"] = optional_day_json(s.date);
  j["days"] = s.days ? nlohmann::ordered_json(*s.days) : nlohmann::ordered_json(nullptr);
  j["note"] = optional_json(s.note);
  j["procedure"] = optional_json(s.procedure);
  j["area"] = s.area;
  j["statement"] = optional_json(s.statement);
  j["lastVerified"] = optional_day_json(s.last_verified);
  j["stale"] = s.stale;
  j["doNotTouch"] = optional_json(s.do_not_touch);
}

void to_json(nlohmann::ordered_json& j, const Attention& a) {
  j = nlohmann::ordered_json::object();
  j["today"] = records::day_text(a.today);
  j["overdue"] = a.overdue;
  j["dueSoon"] = a.due_soon;
  j["expiring"] = a.expiring;
  j["stale"] = a.stale;
  j["doNotTouch"] = a.do_not_touch;
}

void to_json(nlohmann::ordered_json& j, const TimelineEntry& e) {
  j = nlohmann::ordered_json::object();
  j["id"] = e.id;
  j["title"] = e.title;
  j["type"] = optional_json(e.type);
  j["statement"] = optional_json(e.statement);
  j["area"] = e.area;
  j["source"] = e.source;
  j["date"] = e.date;
  j["status"] = records::record_status_json(e.status);
  j["lastVerified"] = optional_json(e.last_verified);
  j["doNotTouch"] = e.do_not_touch;
}

void to_json(nlohmann::ordered_json& j, const Timeline& t) {
  j = nlohmann::ordered_json::object();
  j["today"] = records::day_text(t.today);
  j["entries"] = t.entries;
  j["undated"] = t.undated;
}

RecordSummary attention_summary(const index::IndexEntry& entry, Day today, std::optional<Day> date,
                                std::optional<std::string> note) {
  const records::Record& record = entry.record;
  const FrontMatter& meta = record.meta;
  RecordSummary s;
  s.id = record.id;
  s.title = entry.title_or_id();
  s.type = text_of(meta, "type");
  s.source = record.source;
  s.date = date;
  if (date) s.days = (std::chrono::sys_days(*date) - std::chrono::sys_days(today)).count();
  s.note = std::move(note);
  s.procedure = text_of(meta, "procedure");
  s.area = record.area;
  s.statement = text_of(meta, "statement");
  s.last_verified = exact_day(meta, "last_verified");
  s.stale = records::review_overdue_since(meta, today).has_value();
  if (is_true(meta, "do_not_touch")) s.do_not_touch = text_of(meta, "do_not_touch_note").value_or("");
  return s;
}

Attention collect_attention(std::span<const index::IndexEntry> entries, Day today) {
  Attention out;
  out.today = today;
  const std::optional<Day> expiry_limit = records::shift_by_period(today, kExpiryHorizon, ShiftDirection::add);

  for (const index::IndexEntry& entry : entries) {
    const FrontMatter& meta = entry.record.meta;
    if (auto successor = text_of(meta, "superseded_by"); successor && !successor->empty()) continue;
    if (records::validity_on(meta, today) == records::Validity::OUTSIDE) continue;

    if (text_of(meta, "type") == "obligation") {
      if (auto due = exact_day(meta, "due")) {
        auto consequence = text_of(meta, "consequence");
        if (*due < today) {
          out.overdue.push_back(attention_summary(entry, today, due, std::move(consequence)));
        } else {
          std::optional<Day> start;
          if (auto lead = text_of(meta, "lead_time")) start = records::shift_by_period(*due, *lead, ShiftDirection::subtract);
          if (!start) start = records::shift_by_period(*due, kDefaultLeadTime, ShiftDirection::subtract);
          if (!start) start = *due;
          if (today >= *start) out.due_soon.push_back(attention_summary(entry, today, due, std::move(consequence)));
        }
      }
    }

    if (expiry_limit) {
      if (auto expires = exact_day(meta, "expires"); expires && *expires <= *expiry_limit)
        out.expiring.push_back(attention_summary(entry, today, expires, std::nullopt));
    }

    if (records::review_overdue_since(meta, today))
      out.stale.push_back(
          attention_summary(entry, today, exact_day(meta, "last_verified"), text_of(meta, "review_interval")));

    if (is_true(meta, "do_not_touch"))
      out.do_not_touch.push_back(attention_summary(entry, today, std::nullopt, text_of(meta, "do_not_touch_note")));
  }

  sort_by_date(out.overdue);
  sort_by_date(out.due_soon);
  sort_by_date(out.expiring);
  sort_by_date(out.stale);
  return out;
}

Attention list_attention(const VaultParts& vault, std::optional<Day> day) {
  return collect_attention(vault.index.entries(), day.value_or(vault.clock.today()));
}

Timeline build_timeline(const index::Index& index, Day today) {
  Timeline out;
  out.today = today;
  for (const index::IndexEntry& entry : index.entries()) {
    const records::Record& record = entry.record;
    const FrontMatter& meta = record.meta;
    const bool is_event = text_of(meta, "type") == "event";
    const FieldValue* date = value_of(meta, is_event ? "date" : "valid_from");
    auto date_text = records::field_text(date);
    if (!date_text || !records::day_range(date)) {
      ++out.undated;
      continue;
    }
    TimelineEntry e;
    e.id = record.id;
    e.title = entry.title_or_id();
    e.type = text_of(meta, "type");
    e.statement = text_of(meta, "statement");
    e.area = record.area;
    e.source = record.source;
    e.date = std::move(*date_text);
    e.status = records::record_status(meta, today, today);
    e.last_verified = text_of(meta, "last_verified");
    e.do_not_touch = is_true(meta, "do_not_touch");
    out.entries.push_back(std::move(e));
  }
  // Latest date text first (byte order: "2025-03" before "2025"), then title.
  std::stable_sort(out.entries.begin(), out.entries.end(), [](const TimelineEntry& a, const TimelineEntry& b) {
    if (a.date != b.date) return a.date > b.date;
    return a.title < b.title;
  });
  return out;
}

}  // namespace quen::query
