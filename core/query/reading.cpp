// The reading queries: views of records, the supersede chain, version
// copies, the audit changes of one record and of the whole vault, search.
#include "core/query/reading.h"

#include <algorithm>
#include <chrono>
#include <deque>
#include <span>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "core/audit/audit.h"
#include "core/base/pattern.h"
#include "core/query/json_out.h"
#include "core/records/timestamp.h"
#include "core/vault/path.h"

namespace quen::query {
namespace {

using records::FieldValue;
using records::FrontMatter;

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

// Id -> the entry find_record gives (the first file of the id by source
// path), built once for queries that look up many ids.
class CurrentRecords {
 public:
  explicit CurrentRecords(const index::Index& index) {
    by_id_.reserve(index.entries().size());
    for (const auto& e : index.entries()) {
      auto [it, inserted] = by_id_.try_emplace(e.record.id, &e);
      if (!inserted && e.record.source < it->second->record.source) it->second = &e;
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

namespace {

template <class Word>
void close_word_json(nlohmann::ordered_json& j, Word&& word) {
  ObjectOut o(2);
  o.add("typed", std::forward<Word>(word).typed);
  o.add("found", std::forward<Word>(word).found);
  j = o.take();
}

template <class Match>
void search_match_json(nlohmann::ordered_json& j, Match&& match) {
  ObjectOut o(2);
  o.add("allWords", match.all_words);
  nlohmann::ordered_json::array_t close;
  close.reserve(match.close.size());
  for (auto&& word : std::forward<Match>(match).close) {
    nlohmann::ordered_json w;
    close_word_json(w, std::forward<decltype(word)>(word));
    close.push_back(std::move(w));
  }
  o.add("close", std::move(close));
  j = o.take();
}

template <class View>
void record_view_json(nlohmann::ordered_json& j, View&& view) {
  ObjectOut o(13);
  o.add("id", std::forward<View>(view).id);
  o.add("title", std::forward<View>(view).title);
  o.add_optional("type", std::forward<View>(view).type);
  o.add_optional("statement", std::forward<View>(view).statement);
  o.add("area", std::forward<View>(view).area);
  o.add("source", std::forward<View>(view).source);
  o.add("status", records::record_status_json(view.status));
  o.add("asOf", records::day_text(view.as_of));
  o.add("problems", std::forward<View>(view).problems);
  o.add("meta", std::forward<View>(view).meta);
  o.add_optional("body", std::forward<View>(view).body);
  o.add("sha256", std::forward<View>(view).sha256);
  if (view.found) {
    nlohmann::ordered_json found;
    search_match_json(found, *std::forward<View>(view).found);
    o.add("found", std::move(found));
  }
  j = o.take();
}

template <class Change>
void history_entry_json(nlohmann::ordered_json& j, Change&& entry) {
  ObjectOut o(5);
  o.add("ts", std::forward<Change>(entry).ts);
  o.add("action", std::forward<Change>(entry).action);
  o.add_optional("id", std::forward<Change>(entry).id);
  o.add_optional("title", std::forward<Change>(entry).title);
  o.add_optional("type", std::forward<Change>(entry).type);
  j = o.take();
}

template <class Change>
void version_entry_json(nlohmann::ordered_json& j, Change&& entry) {
  ObjectOut o(3);
  o.add("ts", std::forward<Change>(entry).ts);
  o.add("action", std::forward<Change>(entry).action);
  o.add_optional("version", std::forward<Change>(entry).version);
  j = o.take();
}

}  // namespace

void to_json(nlohmann::ordered_json& j, const CloseWord& word) { close_word_json(j, word); }
void to_json(nlohmann::ordered_json& j, const SearchMatch& match) { search_match_json(j, match); }
void to_json(nlohmann::ordered_json& j, const RecordView& view) { record_view_json(j, view); }
void to_json(nlohmann::ordered_json& j, RecordView&& view) { record_view_json(j, std::move(view)); }
void to_json(nlohmann::ordered_json& j, const HistoryEntry& entry) { history_entry_json(j, entry); }
void to_json(nlohmann::ordered_json& j, HistoryEntry&& entry) { history_entry_json(j, std::move(entry)); }
void to_json(nlohmann::ordered_json& j, const VersionEntry& entry) { version_entry_json(j, entry); }
void to_json(nlohmann::ordered_json& j, VersionEntry&& entry) { version_entry_json(j, std::move(entry)); }

namespace {

// The view with its status already judged.
RecordView view_with_status(const records::Record& record, Day as_of, const records::RecordStatus& status,
                            bool leave_out_body) {
  RecordView view;
  view.id = record.id;
  auto title = text_of(record.meta, "title");
  view.title = title ? std::move(*title) : record.id;
  view.type = text_of(record.meta, "type");
  view.statement = text_of(record.meta, "statement");
  view.area = record.area;
  view.source = record.source;
  view.status = status;
  view.as_of = as_of;
  view.problems = record.problems;
  view.meta = record.meta;
  if (!leave_out_body) view.body = record.body;
  view.sha256 = record.sha256;
  return view;
}

}  // namespace

RecordView make_record_view(const records::Record& record, Day as_of, Day today, bool leave_out_body) {
  return view_with_status(record, as_of, records::record_status(record.meta, as_of, today), leave_out_body);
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
  const Day today = vault.clock.today();
  const Day day = as_of.value_or(today);
  std::vector<RecordView> out;
  for (const auto& entry : vault.index.entries()) {
    const records::Record& record = entry.record;
    if (area && record.area != *area) continue;
    if (type) {
      auto record_type = text_of(record.meta, "type");
      if (!record_type || *record_type != *type) continue;
    }
    // The state decides first, so views are built only for survivors.
    const records::RecordStatus status = records::record_status(record.meta, day, today);
    if (!include_not_in_effect && !passes_state_filter(status.state)) continue;
    out.push_back(view_with_status(record, day, status, /*leave_out_body=*/true));
  }
  return out;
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
  if (vault.loaded == nullptr) return std::nullopt;
  const base::SecureBytes* bytes = vault.loaded->files.find(path->view());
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
      vault.loaded, [id](std::string_view, std::optional<std::string_view> entry_id) { return entry_id == id; });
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
      vault.loaded, [&cutoff](std::string_view ts, std::optional<std::string_view>) { return ts >= cutoff; });
  if (!entries) return base::fail(std::move(entries).error());
  if (entries->empty()) return std::vector<HistoryEntry>{};

  const CurrentRecords current(vault.index);
  std::vector<HistoryEntry> out;
  out.reserve(entries->size());
  // From the last to the first in log order.
  for (auto e = entries->rbegin(); e != entries->rend(); ++e) {
    HistoryEntry change{std::move(e->ts), std::move(e->action), std::move(e->id), std::nullopt, std::nullopt};
    if (change.id) {
      if (const index::IndexEntry* record = current.find(*change.id)) {
        change.title = record->title_or_id();
        change.type = text_of(record->record.meta, "type");
      }
    }
    out.push_back(std::move(change));
  }
  std::stable_sort(out.begin(), out.end(), [](const HistoryEntry& a, const HistoryEntry& b) { return a.ts > b.ts; });
  return out;
}

std::size_t search_limit(std::optional<long long> limit) {
  if (!limit) return 25;
  return static_cast<std::size_t>(std::clamp<long long>(*limit, 1, 200));
}

std::vector<RecordView> search_records(const BorrowedVault& vault, std::string_view text, std::optional<Day> as_of,
                                       bool include_not_in_effect, std::optional<long long> limit) {
  const std::size_t wanted = search_limit(limit);
  const Day today = vault.clock.today();
  const Day day = as_of.value_or(today);
  std::vector<RecordView> out;

  // The first page holds the best max(50, 4 x limit) hits. Records not in
  // effect are dropped before the limit is taken; when too few passed and
  // the ranking may hold more, the second page is every hit, walked on from
  // where the first stopped.
  std::size_t asked = std::max<std::size_t>(50, 4 * wanted);
  std::size_t walked = 0;
  for (;;) {
    std::vector<index::SearchHit> hits = index::search_index(vault.index, text, asked);
    for (std::size_t i = walked; i < hits.size() && out.size() < wanted; ++i) {
      const index::SearchHit& hit = hits[i];
      const records::Record& record = hit.entry->record;
      const records::RecordStatus status = records::record_status(record.meta, day, today);
      if (!include_not_in_effect && !passes_state_filter(status.state)) continue;
      RecordView view = view_with_status(record, day, status, /*leave_out_body=*/false);
      SearchMatch match;
      match.all_words = hit.all_words;
      match.close.reserve(hit.close_words.size());
      for (const auto& [typed, found] : hit.close_words) match.close.push_back(CloseWord{typed, found});
      view.found = std::move(match);
      out.push_back(std::move(view));
    }
    walked = hits.size();
    const std::size_t all = vault.index.entries().size();
    if (out.size() >= wanted || hits.size() < asked || asked >= all) break;
    asked = all;
  }
  return out;
}

}  // namespace quen::query
