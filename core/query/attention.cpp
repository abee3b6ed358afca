// The attention lists and the timeline.
#include "core/query/attention.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <type_traits>
#include <utility>

#include "core/query/json_out.h"

namespace quen::query {
namespace {

using records::FieldValue;
using records::FrontMatter;
using records::ShiftDirection;

constexpr std::string_view kExpiryHorizon = "P60D";
constexpr std::string_view kDefaultLeadTime = "P30D";

// A walk over the members compared as views: the map's own find would make
// a key text for every look-up.
const FieldValue* value_of(const FrontMatter& meta, std::string_view key) {
  if (!meta.is_object()) return nullptr;
  for (const auto& [name, value] : meta.get_ref<const FrontMatter::object_t&>())
    if (name == key) return &value;
  return nullptr;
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

namespace {

template <class Summary>
void summary_json(nlohmann::ordered_json& j, Summary&& s) {
  ObjectOut o(13);
  o.add("id", std::forward<Summary>(s).id);
  o.add("title", std::forward<Summary>(s).title);
  o.add_optional("type", std::forward<Summary>(s).type);
  o.add("source", std::forward<Summary>(s).source);
  o.add("date", optional_day_json(s.date));
  o.add_optional("days", s.days);
  o.add_optional("note", std::forward<Summary>(s).note);
  o.add_optional("procedure", std::forward<Summary>(s).procedure);
  o.add("area", std::forward<Summary>(s).area);
  o.add_optional("statement", std::forward<Summary>(s).statement);
  o.add("lastVerified", optional_day_json(s.last_verified));
  o.add("stale", s.stale);
  o.add_optional("doNotTouch", std::forward<Summary>(s).do_not_touch);
  j = o.take();
}

template <class List>
nlohmann::ordered_json summaries_json(List&& list) {
  nlohmann::ordered_json::array_t out;
  out.reserve(list.size());
  for (auto& s : list) {
    nlohmann::ordered_json item;
    if constexpr (std::is_rvalue_reference_v<List&&>) {
      summary_json(item, std::move(s));
    } else {
      summary_json(item, s);
    }
    out.push_back(std::move(item));
  }
  return out;
}

template <class A>
void attention_json(nlohmann::ordered_json& j, A&& a) {
  ObjectOut o(6);
  o.add("today", records::day_text(a.today));
  o.add("overdue", summaries_json(std::forward<A>(a).overdue));
  o.add("dueSoon", summaries_json(std::forward<A>(a).due_soon));
  o.add("expiring", summaries_json(std::forward<A>(a).expiring));
  o.add("stale", summaries_json(std::forward<A>(a).stale));
  o.add("doNotTouch", summaries_json(std::forward<A>(a).do_not_touch));
  j = o.take();
}

template <class Entry>
void timeline_entry_json(nlohmann::ordered_json& j, Entry&& e) {
  ObjectOut o(10);
  o.add("id", std::forward<Entry>(e).id);
  o.add("title", std::forward<Entry>(e).title);
  o.add_optional("type", std::forward<Entry>(e).type);
  o.add_optional("statement", std::forward<Entry>(e).statement);
  o.add("area", std::forward<Entry>(e).area);
  o.add("source", std::forward<Entry>(e).source);
  o.add("date", std::forward<Entry>(e).date);
  o.add("status", records::record_status_json(e.status));
  o.add_optional("lastVerified", std::forward<Entry>(e).last_verified);
  o.add("doNotTouch", e.do_not_touch);
  j = o.take();
}

template <class T>
void timeline_json(nlohmann::ordered_json& j, T&& t) {
  ObjectOut o(3);
  o.add("today", records::day_text(t.today));
  nlohmann::ordered_json::array_t entries;
  entries.reserve(t.entries.size());
  for (auto& e : t.entries) {
    nlohmann::ordered_json item;
    if constexpr (std::is_rvalue_reference_v<T&&>) {
      timeline_entry_json(item, std::move(e));
    } else {
      timeline_entry_json(item, e);
    }
    entries.push_back(std::move(item));
  }
  o.add("entries", std::move(entries));
  o.add("undated", t.undated);
  j = o.take();
}

}  // namespace

void to_json(nlohmann::ordered_json& j, const RecordSummary& s) { summary_json(j, s); }
void to_json(nlohmann::ordered_json& j, RecordSummary&& s) { summary_json(j, std::move(s)); }
void to_json(nlohmann::ordered_json& j, const Attention& a) { attention_json(j, a); }
void to_json(nlohmann::ordered_json& j, Attention&& a) { attention_json(j, std::move(a)); }
void to_json(nlohmann::ordered_json& j, const TimelineEntry& e) { timeline_entry_json(j, e); }
void to_json(nlohmann::ordered_json& j, TimelineEntry&& e) { timeline_entry_json(j, std::move(e)); }
void to_json(nlohmann::ordered_json& j, const Timeline& t) { timeline_json(j, t); }
void to_json(nlohmann::ordered_json& j, Timeline&& t) { timeline_json(j, std::move(t)); }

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

Attention list_attention(const BorrowedVault& vault, std::optional<Day> day) {
  return collect_attention(vault.index.entries(), day.value_or(vault.clock.today()));
}

Timeline build_timeline(const index::Index& index, Day today) {
  Timeline out;
  out.today = today;
  // The dated entries with their sort keys first; the entries themselves are
  // built afterwards, in their final order.
  struct Dated {
    const index::IndexEntry* entry;
    std::string date;
    std::optional<std::string> type;
  };
  std::vector<Dated> dated;
  dated.reserve(index.entries().size());
  for (const index::IndexEntry& entry : index.entries()) {
    const FrontMatter& meta = entry.record.meta;
    auto type = text_of(meta, "type");
    const FieldValue* date = value_of(meta, type == "event" ? "date" : "valid_from");
    auto date_text = records::field_text(date);
    if (!date_text || !records::day_range(date)) {
      ++out.undated;
      continue;
    }
    dated.push_back(Dated{&entry, std::move(*date_text), std::move(type)});
  }
  // Latest date text first (byte order: "2025-03" before "2025"), then title.
  std::vector<std::uint32_t> order(dated.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = static_cast<std::uint32_t>(i);
  std::stable_sort(order.begin(), order.end(), [&dated](std::uint32_t i, std::uint32_t j) {
    const Dated& a = dated[i];
    const Dated& b = dated[j];
    if (int c = a.date.compare(b.date); c != 0) return c > 0;
    return a.entry->title_or_id() < b.entry->title_or_id();
  });

  out.entries.reserve(dated.size());
  for (std::uint32_t i : order) {
    Dated& d = dated[i];
    const records::Record& record = d.entry->record;
    const FrontMatter& meta = record.meta;
    TimelineEntry& e = out.entries.emplace_back();
    e.id = record.id;
    e.title = d.entry->title_or_id();
    e.type = std::move(d.type);
    e.statement = text_of(meta, "statement");
    e.area = record.area;
    e.source = record.source;
    e.date = std::move(d.date);
    e.status = records::record_status(meta, today, today);
    e.last_verified = text_of(meta, "last_verified");
    e.do_not_touch = is_true(meta, "do_not_touch");
  }
  return out;
}

}  // namespace quen::query
