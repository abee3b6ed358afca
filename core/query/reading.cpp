// The reading queries: views of records, the supersede chain, version
// copies, the audit changes of one record and of the whole vault, search.
#include "core/query/reading.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <deque>
#include <span>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "core/audit/audit.h"
#include "core/base/pattern.h"
#include "core/query/fields.h"
#include "core/query/json_out.h"
#include "core/records/timestamp.h"
#include "core/vault/path.h"

namespace quen::query {
namespace {

using fields::text_of;
using records::FieldValue;
using records::FrontMatter;

// Id -> the entry find_record gives (the first file of the id by source
// path), for the ids of `wanted` only: one walk over the index, hashing each
// entry's id, instead of a table of every id.
class CurrentRecords {
 public:
  CurrentRecords(const index::Index& index, const std::vector<audit::Entry>& wanted) {
    by_id_.reserve(wanted.size());
    for (const audit::Entry& e : wanted)
      if (e.id) by_id_.try_emplace(*e.id, nullptr);
    if (by_id_.empty()) return;
    const auto& entries = index.entries();
    constexpr std::size_t kAhead = 8;  // the ids' texts lie apart on the heap
    for (std::size_t i = 0; i < entries.size(); ++i) {
      if (i + kAhead < entries.size()) __builtin_prefetch(entries[i + kAhead].record.id.data());
      const index::IndexEntry& e = entries[i];
      auto it = by_id_.find(e.record.id);
      if (it == by_id_.end()) continue;
      if (it->second == nullptr || e.record.source < it->second->record.source) it->second = &e;
    }
  }
  const index::IndexEntry* find(std::string_view id) const {
    auto it = by_id_.find(id);
    return it == by_id_.end() ? nullptr : it->second;
  }

 private:
  std::unordered_map<std::string_view, const index::IndexEntry*> by_id_;
};

// The stamp of a version copy path: the text after the last "/", without a
// final ".md".
std::string version_stamp_of(std::string_view history_path) {
  auto slash = history_path.rfind('/');
  std::string_view name = slash == std::string_view::npos ? history_path : history_path.substr(slash + 1);
  if (name.ends_with(".md")) name.remove_suffix(3);
  return std::string(name);
}

}  // namespace

void write_json(JsonOut& out, const CloseWord& word) {
  out.begin_object();
  out.key("typed");
  out.text(word.typed);
  out.key("found");
  out.text(word.found);
  out.end_object();
}

void write_json(JsonOut& out, const SearchMatch& match) {
  out.begin_object();
  out.key("allWords");
  out.boolean(match.all_words);
  out.key("close");
  write_json(out, match.close);
  out.end_object();
}

namespace {

// The members of one record view as the writer reads them: borrowed from a
// RecordView, or straight from an index entry while the records are listed.
// The front matter is either its JSON text or the value to write.
struct ViewFields {
  std::string_view id;
  std::string_view title;
  std::optional<std::string_view> type;
  std::optional<std::string_view> statement;
  std::string_view area;
  std::string_view source;
  const records::RecordStatus* status = nullptr;
  Day as_of{};
  const std::vector<std::string>* problems = nullptr;
  const std::string* meta_json = nullptr;
  const records::FieldValue* meta = nullptr;
  std::optional<std::string_view> body;
  std::string_view sha256;
  const SearchMatch* found = nullptr;
};

std::optional<std::string_view> optional_view(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  return std::string_view(*text);
}

void write_view(JsonOut& out, const ViewFields& view) {
  out.begin_object();
  out.key("id");
  out.text(view.id);
  out.key("title");
  out.text(view.title);
  out.key("type");
  if (view.type) {
    out.text(*view.type);
  } else {
    out.null();
  }
  out.key("statement");
  if (view.statement) {
    out.text(*view.statement);
  } else {
    out.null();
  }
  out.key("area");
  out.text(view.area);
  out.key("source");
  out.text(view.source);
  out.key("status");
  out.status(*view.status);
  out.key("asOf");
  out.day(view.as_of);
  out.key("problems");
  out.begin_list();
  for (const std::string& problem : *view.problems) out.text(problem);
  out.end_list();
  out.key("meta");
  if (view.meta_json != nullptr) {
    out.raw_value(*view.meta_json);
  } else {
    out.value(*view.meta);
  }
  out.key("body");
  if (view.body) {
    out.text(*view.body);
  } else {
    out.null();
  }
  out.key("sha256");
  out.text(view.sha256);
  if (view.found != nullptr) {
    out.key("found");
    write_json(out, *view.found);
  }
  out.end_object();
}

}  // namespace

void write_json(JsonOut& out, const RecordView& view) {
  ViewFields fields;
  fields.id = view.id;
  fields.title = view.title;
  fields.type = optional_view(view.type);
  fields.statement = optional_view(view.statement);
  fields.area = view.area;
  fields.source = view.source;
  fields.status = &view.status;
  fields.as_of = view.as_of;
  fields.problems = &view.problems;
  fields.meta_json = &view.meta_json;
  fields.body = optional_view(view.body);
  fields.sha256 = view.sha256;
  fields.found = view.found ? &*view.found : nullptr;
  write_view(out, fields);
}

void write_json(JsonOut& out, const std::vector<RecordView>& views) {
  // The fixed keys and a status take under 300 bytes; the texts are at
  // least their own length.
  std::size_t size = 2;
  for (const RecordView& v : views) {
    size += 300 + v.id.size() + v.title.size() + v.area.size() + v.source.size() + v.meta_json.size() +
            v.sha256.size() + (v.body ? v.body->size() : 0);
  }
  out.reserve(size);
  out.begin_list();
  for (const RecordView& view : views) write_json(out, view);
  out.end_list();
}

void write_json(JsonOut& out, const HistoryEntry& entry) {
  out.begin_object();
  out.key("ts");
  out.text(entry.ts);
  out.key("action");
  out.text(entry.action);
  out.key("id");
  out.text_or_null(entry.id);
  out.key("title");
  out.text_or_null(entry.title);
  out.key("type");
  out.text_or_null(entry.type);
  out.end_object();
}

void write_json(JsonOut& out, const VersionEntry& entry) {
  out.begin_object();
  out.key("ts");
  out.text(entry.ts);
  out.key("action");
  out.text(entry.action);
  out.key("version");
  out.text_or_null(entry.version);
  out.end_object();
}

namespace {

// The text of a front-matter field as field_text gives it: a view of a
// string value, else the text made in `owned`.
std::optional<std::string_view> field_text_view(const records::FieldValue* value, std::string& owned) {
  if (value != nullptr && value->is_string()) return std::string_view(value->get_ref<const std::string&>());
  auto text = records::field_text(value);
  if (!text) return std::nullopt;
  owned = std::move(*text);
  return std::string_view(owned);
}

// Where the texts of fields that are not plain strings are made.
struct FieldTexts {
  std::string title, type, statement;
};

// The view's members read from the record itself, without its body.
ViewFields fields_of(const records::Record& record, const records::RecordStatus& status, Day as_of,
                     FieldTexts& texts) {
  static constexpr std::array<std::string_view, 3> kKeys = {"title", "type", "statement"};
  const auto [title, type, statement] = fields::values_of(record.meta, kKeys);
  ViewFields view;
  view.id = record.id;
  view.title = field_text_view(title, texts.title).value_or(std::string_view(record.id));
  view.type = field_text_view(type, texts.type);
  view.statement = field_text_view(statement, texts.statement);
  view.area = record.area;
  view.source = record.source;
  view.status = &status;
  view.as_of = as_of;
  view.problems = &record.problems;
  view.meta = &record.meta;
  view.sha256 = record.sha256;
  return view;
}


std::optional<std::string> optional_copy(std::optional<std::string_view> text) {
  if (!text) return std::nullopt;
  return std::string(*text);
}

// The view with its status already judged, its texts copied out.
// `scratch` is where the front matter's text is written first.
RecordView view_with_status(const records::Record& record, Day as_of, const records::RecordStatus& status,
                            bool leave_out_body, JsonOut& scratch) {
  FieldTexts texts;
  const ViewFields fields = fields_of(record, status, as_of, texts);
  RecordView view;
  view.id = record.id;
  view.title = std::string(fields.title);
  view.type = optional_copy(fields.type);
  view.statement = optional_copy(fields.statement);
  view.area = record.area;
  view.source = record.source;
  view.status = status;
  view.as_of = as_of;
  view.problems = record.problems;
  view.meta_json = front_matter_json(record.meta, scratch);
  if (!leave_out_body) view.body = record.body;
  view.sha256 = record.sha256;
  return view;
}

// Calls take(position, record, status, day) for each record of the listing
// in index order: the area and type given, and the state filter.
template <class Take>
void walk_listing(const BorrowedVault& vault, std::optional<std::string_view> area,
                  std::optional<std::string_view> type, std::optional<Day> as_of, bool include_not_in_effect,
                  Take&& take) {
  const Day today = vault.clock.today();
  const Day day = as_of.value_or(today);
  const std::span<const index::IndexEntry> entries(vault.index.entries());
  fields::for_each_prefetched(entries, [&](const index::IndexEntry& entry) {
    const records::Record& record = entry.record;
    if (area && record.area != *area) return;
    if (type && !fields::text_equals(fields::value_of(record.meta, "type"), *type)) return;
    // The state decides first, so views are made only for survivors.
    const records::RecordStatus status = records::record_status(records::time_fields(record.meta), day, today);
    if (!include_not_in_effect && !passes_state_filter(status.state)) return;
    take(static_cast<std::size_t>(&entry - entries.data()), record, status, day);
  });
}

}  // namespace

RecordView make_record_view(const records::Record& record, Day as_of, Day today, bool leave_out_body) {
  JsonOut scratch;
  return view_with_status(record, as_of, records::record_status(record.meta, as_of, today), leave_out_body, scratch);
}

bool passes_state_filter(records::RecordState state) {
  using records::RecordState;
  return state == RecordState::IN_EFFECT || state == RecordState::IN_EFFECT_DATES_UNKNOWN ||
         state == RecordState::HISTORICAL;
}

bool is_version_stamp(std::string_view text) {
  static const base::Pattern version_stamp_pattern("^[0-9]{8}T[0-9]{6}Z(-[0-9]+)?$");
  auto matched = version_stamp_pattern.test(text);
  return matched && *matched;
}

std::vector<RecordView> list_records(const BorrowedVault& vault, std::optional<std::string_view> area,
                                     std::optional<std::string_view> type, std::optional<Day> as_of,
                                     bool include_not_in_effect) {
  std::vector<RecordView> out;
  JsonOut scratch(4096);
  walk_listing(vault, area, type, as_of, include_not_in_effect,
               [&](std::size_t, const records::Record& record, const records::RecordStatus& status, Day day) {
                 out.push_back(view_with_status(record, day, status, /*leave_out_body=*/true, scratch));
               });
  return out;
}

base::SecureBytes listed_records_json(const BorrowedVault& vault, std::optional<std::string_view> area,
                                      std::optional<std::string_view> type, std::optional<Day> as_of,
                                      bool include_not_in_effect) {
  const std::size_t entries = vault.index.entries().size();
  // Room for short views at first; once the walk is past the first entries,
  // for the rest at the average size so far.
  constexpr std::size_t kSample = 64;
  JsonOut out(2 + 512 * std::min(entries, kSample));
  bool reserved = false;
  FieldTexts texts;
  out.begin_list();
  walk_listing(vault, area, type, as_of, include_not_in_effect,
               [&](std::size_t position, const records::Record& record, const records::RecordStatus& status,
                   Day day) {
                 if (!reserved && position >= kSample) {
                   out.reserve(out.view().size() / position * (entries - position) / 8 * 9);
                   reserved = true;
                 }
                 write_view(out, fields_of(record, status, day, texts));
               });
  out.end_list();
  return out.take_bytes();
}

std::vector<RecordView> read_record(const BorrowedVault& vault, std::string_view id, std::optional<Day> as_of) {
  const Day today = vault.clock.today();
  const Day day = as_of.value_or(today);
  std::vector<RecordView> out;
  for (const index::IndexEntry* entry : index::files_for_id(vault.index, id))
    out.push_back(make_record_view(entry->record, day, today, /*leave_out_body=*/false));
  return out;
}

std::vector<RecordView> list_record_history(const BorrowedVault& vault, std::string_view id) {
  const index::IndexEntry* start = index::find_record(vault.index, id);
  if (start == nullptr) return {};
  std::unordered_set<std::string> visited{std::string(id)};
  std::deque<const index::IndexEntry*> chain{start};

  // Follows one link key from the start, adding each record found at one end;
  // an absent link, an unknown id or an id already in the chain ends it.
  auto walk = [&](std::string_view link, bool to_front) {
    const index::IndexEntry* current = start;
    for (;;) {
      auto next_id = text_of(current->record.meta, link);
      if (!next_id) return;
      const index::IndexEntry* next = index::find_record(vault.index, *next_id);
      if (next == nullptr || !visited.insert(*next_id).second) return;
      if (to_front) {
        chain.push_front(next);
      } else {
        chain.push_back(next);
      }
      current = next;
    }
  };
  walk("supersedes", /*to_front=*/true);
  walk("superseded_by", /*to_front=*/false);

  const Day today = vault.clock.today();
  std::vector<RecordView> out;
  out.reserve(chain.size());
  for (const index::IndexEntry* entry : chain)
    out.push_back(make_record_view(entry->record, today, today, /*leave_out_body=*/true));
  return out;
}

std::optional<RecordView> read_record_version(const BorrowedVault& vault, std::string_view id, std::string_view stamp) {
  if (!is_version_stamp(stamp)) return std::nullopt;
  if (index::find_record(vault.index, id) == nullptr) return std::nullopt;
  std::string copy_path = "history/";
  copy_path.append(id).append("/").append(stamp).append(".md");
  auto path = vault::vault_path(copy_path);
  if (!path) return std::nullopt;
  if (vault.loaded() == nullptr) return std::nullopt;
  const base::SecureBytes* bytes = vault.loaded()->files.find(path->view());
  if (bytes == nullptr) return std::nullopt;
  auto record = records::parse_record(vault.schemas, path->view(),
                                      std::span<const std::uint8_t>(bytes->data(), bytes->size()));
  if (!record) return std::nullopt;
  const Day today = vault.clock.today();
  return make_record_view(*record, today, today, /*leave_out_body=*/false);
}

Result<std::vector<VersionEntry>> list_record_changes(const BorrowedVault& vault, std::string_view id) {
  if (index::find_record(vault.index, id) == nullptr) return std::vector<VersionEntry>{};
  // Every line is still checked; only the entries of the id are built.
  auto entries = audit::read_audit_entries_if(
      vault.loaded(), [id](std::string_view, std::optional<std::string_view> entry_id) { return entry_id == id; });
  if (!entries) return base::fail(std::move(entries).error());
  std::vector<VersionEntry> out;
  out.reserve(entries->size());
  // Newest first: the last in log order comes first.
  for (auto it = entries->rbegin(); it != entries->rend(); ++it) {
    VersionEntry change{std::move(it->ts), std::move(it->action), std::nullopt};
    if (it->history) change.version = version_stamp_of(*it->history);
    out.push_back(std::move(change));
  }
  return out;
}

long long recent_window_seconds(std::optional<long long> days) {
  constexpr long long kDay = 86400;
  if (!days) return 14 * kDay;
  return std::clamp<long long>(*days, 1, 90) * kDay;
}

Result<std::vector<HistoryEntry>> list_recent_changes(const BorrowedVault& vault, std::optional<long long> days) {
  const records::Timestamp cutoff_time = vault.clock.now() - std::chrono::seconds(recent_window_seconds(days));
  const std::string cutoff = records::format_rfc3339_fraction(cutoff_time);
  // Every line is still checked; only the entries from the cutoff on (by
  // byte-wise text order) are built.
  auto entries = audit::read_audit_entries_if(
      vault.loaded(), [&cutoff](std::string_view ts, std::optional<std::string_view>) { return ts >= cutoff; });
  if (!entries) return base::fail(std::move(entries).error());
  if (entries->empty()) return std::vector<HistoryEntry>{};

  const CurrentRecords current(vault.index, *entries);
  // From the last to the first in log order, then stably by time, latest
  // first; the order is found on the audit entries' times, and each change
  // is built once, in its place.
  std::vector<std::uint32_t> order(entries->size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = static_cast<std::uint32_t>(order.size() - 1 - i);
  std::stable_sort(order.begin(), order.end(),
                   [&](std::uint32_t a, std::uint32_t b) { return (*entries)[a].ts > (*entries)[b].ts; });
  std::vector<HistoryEntry> out;
  out.reserve(entries->size());
  for (std::uint32_t i : order) {
    const audit::Entry& e = (*entries)[i];
    HistoryEntry& change = out.emplace_back(HistoryEntry{e.ts, e.action, e.id, std::nullopt, std::nullopt});
    if (!change.id) continue;
    if (const index::IndexEntry* record = current.find(*change.id)) {
      change.title = record->title_or_id();
      change.type = text_of(record->record.meta, "type");
    }
  }
  return out;
}

std::size_t search_limit(std::optional<long long> limit) {
  if (!limit) return 25;
  return static_cast<std::size_t>(std::clamp<long long>(*limit, 1, 200));
}

namespace {

SearchMatch match_of(const index::SearchHit& hit) {
  SearchMatch match;
  match.all_words = hit.all_words;
  match.close.reserve(hit.close_words.size());
  for (const auto& [typed, found] : hit.close_words) match.close.push_back(CloseWord{typed, found});
  return match;
}

// Calls take(record, status, day, hit) for each result of the search, best
// first, up to the limit.
template <class Take>
void walk_search(const BorrowedVault& vault, std::string_view text, std::optional<Day> as_of,
                 bool include_not_in_effect, std::optional<long long> limit, Take&& take) {
  const std::size_t wanted = search_limit(limit);
  const Day today = vault.clock.today();
  const Day day = as_of.value_or(today);
  std::size_t taken = 0;

  // The first page holds the best max(50, 4 x limit) hits. Records not in
  // effect are dropped before the limit is taken; when too few passed and
  // the ranking may hold more, the second page is every hit, walked on from
  // where the first stopped.
  std::size_t asked = std::max<std::size_t>(50, 4 * wanted);
  std::size_t walked = 0;
  for (;;) {
    std::vector<index::SearchHit> hits = index::search_index(vault.index, text, asked);
    for (std::size_t i = walked; i < hits.size() && taken < wanted; ++i) {
      const index::SearchHit& hit = hits[i];
      const records::Record& record = hit.entry->record;
      const records::RecordStatus status = records::record_status(record.meta, day, today);
      if (!include_not_in_effect && !passes_state_filter(status.state)) continue;
      take(record, status, day, hit);
      ++taken;
    }
    walked = hits.size();
    const std::size_t all = vault.index.entries().size();
    if (taken >= wanted || hits.size() < asked || asked >= all) break;
    asked = all;
  }
}

}  // namespace

std::vector<RecordView> search_records(const BorrowedVault& vault, std::string_view text, std::optional<Day> as_of,
                                       bool include_not_in_effect, std::optional<long long> limit) {
  std::vector<RecordView> out;
  JsonOut scratch(4096);
  walk_search(vault, text, as_of, include_not_in_effect, limit,
              [&](const records::Record& record, const records::RecordStatus& status, Day day,
                  const index::SearchHit& hit) {
                RecordView view = view_with_status(record, day, status, /*leave_out_body=*/false, scratch);
                view.found = match_of(hit);
                out.push_back(std::move(view));
              });
  return out;
}

base::SecureBytes searched_records_json(const BorrowedVault& vault, std::string_view text,
                                        std::optional<Day> as_of, bool include_not_in_effect,
                                        std::optional<long long> limit) {
  JsonOut out(4096);
  FieldTexts texts;
  out.begin_list();
  walk_search(vault, text, as_of, include_not_in_effect, limit,
              [&](const records::Record& record, const records::RecordStatus& status, Day day,
                  const index::SearchHit& hit) {
                ViewFields view = fields_of(record, status, day, texts);
                view.body = record.body;
                const SearchMatch match = match_of(hit);
                view.found = &match;
                // Room for the body and the front matter at once.
                out.reserve(512 + record.body.size() + record.source.size() + 2 * view.title.size());
                write_view(out, view);
              });
  out.end_list();
  return out.take_bytes();
}

}  // namespace quen::query
