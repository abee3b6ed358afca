#pragma once
// The JSON forms of the query results built as JSON library values, key by
// key: the reference that the text writers must match byte for byte (its
// dump() is the text the page has always been sent).
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/query/attention.h"
#include "core/query/json_out.h"
#include "core/query/reading.h"
#include "core/records/time_rules.h"

namespace quen::query::reference {

using Json = nlohmann::ordered_json;

Json json(const RecordSummary& s);
Json json(const TimelineEntry& e);

inline Json text_or_null(const std::optional<std::string>& text) { return text ? Json(*text) : Json(nullptr); }

inline Json day_or_null(const std::optional<records::Day>& day) {
  return day ? Json(records::day_text(*day)) : Json(nullptr);
}

inline Json status(const records::RecordStatus& s) {
  Json j = Json::object();
  j["state"] = std::string(records::record_state_name(s.state));
  j["stale"] = s.stale;
  j["staleSince"] = day_or_null(s.stale_since);
  return j;
}

inline Json json(const CloseWord& w) {
  Json j = Json::object();
  j["typed"] = w.typed;
  j["found"] = w.found;
  return j;
}

inline Json json(const SearchMatch& m) {
  Json j = Json::object();
  j["allWords"] = m.all_words;
  j["close"] = Json::array();
  for (const CloseWord& w : m.close) j["close"].push_back(json(w));
  return j;
}

// The view's meta text is read back: the writer of front matters is checked
// against dump() on its own (front_matter_json), and a text that is not in
// dump()'s form does not read back to itself.
inline Json json(const RecordView& v) {
  Json j = Json::object();
  j["id"] = v.id;
  j["title"] = v.title;
  j["type"] = text_or_null(v.type);
  j["statement"] = text_or_null(v.statement);
  j["area"] = v.area;
  j["source"] = v.source;
  j["status"] = status(v.status);
  j["asOf"] = records::day_text(v.as_of);
  j["problems"] = v.problems;
  j["meta"] = Json::parse(v.meta_json);
  j["body"] = text_or_null(v.body);
  j["sha256"] = v.sha256;
  if (v.found) j["found"] = json(*v.found);
  return j;
}

inline Json json(const HistoryEntry& e) {
  Json j = Json::object();
  j["ts"] = e.ts;
  j["action"] = e.action;
  j["id"] = text_or_null(e.id);
  j["title"] = text_or_null(e.title);
  j["type"] = text_or_null(e.type);
  return j;
}

inline Json json(const VersionEntry& e) {
  Json j = Json::object();
  j["ts"] = e.ts;
  j["action"] = e.action;
  j["version"] = text_or_null(e.version);
  return j;
}

inline Json json(const RecordSummary& s) {
  Json j = Json::object();
  j["id"] = s.id;
  j["title"] = s.title;
  j["type"] = text_or_null(s.type);
  j["source"] = s.source;
  j["date"] = day_or_null(s.date);
  j["days"] = s.days ? Json(*s.days) : Json(nullptr);
  j["note"] = text_or_null(s.note);
  j["procedure"] = text_or_null(s.procedure);
  j["area"] = s.area;
  j["statement"] = text_or_null(s.statement);
  j["lastVerified"] = day_or_null(s.last_verified);
  j["stale"] = s.stale;
  j["doNotTouch"] = text_or_null(s.do_not_touch);
  return j;
}

template <class T>
Json list(const std::vector<T>& items) {
  Json j = Json::array();
  for (const T& item : items) j.push_back(json(item));
  return j;
}

inline Json json(const Attention& a) {
  Json j = Json::object();
  j["today"] = records::day_text(a.today);
  j["overdue"] = list(a.overdue);
  j["dueSoon"] = list(a.due_soon);
  j["expiring"] = list(a.expiring);
  j["stale"] = list(a.stale);
  j["doNotTouch"] = list(a.do_not_touch);
  return j;
}

inline Json json(const TimelineEntry& e) {
  Json j = Json::object();
  j["id"] = e.id;
  j["title"] = e.title;
  j["type"] = text_or_null(e.type);
  j["statement"] = text_or_null(e.statement);
  j["area"] = e.area;
  j["source"] = e.source;
  j["date"] = e.date;
  j["status"] = status(e.status);
  j["lastVerified"] = text_or_null(e.last_verified);
  j["doNotTouch"] = e.do_not_touch;
  return j;
}

inline Json json(const Timeline& t) {
  Json j = Json::object();
  j["today"] = records::day_text(t.today);
  j["entries"] = list(t.entries);
  j["undated"] = t.undated;
  return j;
}

}  // namespace quen::query::reference

namespace quen::query {

// The writer's text of a result against the reference's dump().
template <class T>
void expect_reference_text(const T& value) {
  EXPECT_EQ(to_json_text(value), reference::json(value).dump());
}
template <class T>
void expect_reference_text(const std::vector<T>& values) {
  EXPECT_EQ(to_json_text(values), reference::list(values).dump());
}

}  // namespace quen::query
