#pragma once
// The reading queries of an open vault: records listed with filters, every
// file of one id, a record's supersede chain, one version copy, the audit
// changes of one record, the recent changes of the whole vault, and search.
//
// Three kinds of "history" meet here and are kept apart by name:
//   - recent changes: audit entries of the whole vault in a time window
//     (`list_recent_changes`, one `HistoryEntry` each);
//   - the supersede chain: the records that replaced one another through
//     `supersedes` / `superseded_by` (`list_record_history`);
//   - version copies: the earlier versions of one record kept as
//     history/<ID>/<stamp>.md (`read_record_version`; `list_record_changes`
//     names the copy each change wrote).
//
// Nothing here changes the vault. An unknown id is never an error: it gives
// an empty list or nothing, and the caller decides how to report that. Only
// the two audit queries fail, with the error of reading the audit log.
// Results own their data (copies of what the index holds). Run under the
// session's lock; the version stamp pattern is compiled once per process.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/index/index.h"
#include "core/index/search.h"
#include "core/query/json_out.h"
#include "core/index/borrowed_vault.h"
#include "core/base/vault_error.h"
#include "core/records/front_matter.h"
#include "core/records/record.h"
#include "core/records/time_rules.h"

namespace quen::query {

using index::BorrowedVault;

using records::Day;
using base::Result;

// A query term that matched only through a close word of the index.
struct CloseWord {
  std::string typed;  // the term as the search folded it
  std::string found;  // the indexed word it matched
  bool operator==(const CloseWord&) const = default;
};

// How a search hit matched its query.
struct SearchMatch {
  bool all_words = false;        // every query term matched the record
  std::vector<CloseWord> close;  // in term order
  bool operator==(const SearchMatch&) const = default;
};

// One record prepared for the page.
struct RecordView {
  std::string id;
  std::string title;  // field_text of "title", else the id; an empty title stays empty
  std::optional<std::string> type;
  std::optional<std::string> statement;
  std::string area;
  std::string source;
  records::RecordStatus status;  // state on as_of, staleness on today
  Day as_of;
  std::vector<std::string> problems;
  // The whole front matter as its compact JSON text (keys in stored order),
  // as "meta" is sent: one text instead of a copy of every value.
  std::string meta_json;
  std::optional<std::string> body;  // none when the view leaves the body out
  std::string sha256;
  std::optional<SearchMatch> found;  // search results only
};

// One recent change of the vault (an audit entry with the current record's
// title and type).
struct HistoryEntry {
  std::string ts;
  std::string action;
  std::optional<std::string> id;
  std::optional<std::string> title;  // null without an id or without a current record
  std::optional<std::string> type;
  bool operator==(const HistoryEntry&) const = default;
};

// One audit change of a record, with the version copy it wrote.
struct VersionEntry {
  std::string ts;
  std::string action;
  std::optional<std::string> version;  // the copy's stamp, none when the entry names no copy
  bool operator==(const VersionEntry&) const = default;
};

// JSON forms, keys in the order the page reads them; a RecordView writes
// "found" only when it has one. Lists are written with write_json of
// core/query/json_out.h, whole results made into text with to_json_text.
void write_json(JsonOut& out, const CloseWord& word);
void write_json(JsonOut& out, const SearchMatch& match);
void write_json(JsonOut& out, const RecordView& view);
void write_json(JsonOut& out, const HistoryEntry& entry);
void write_json(JsonOut& out, const VersionEntry& entry);
// A list of views, its room made at once.
void write_json(JsonOut& out, const std::vector<RecordView>& views);

// The view of a record: state judged on `as_of`, review on `today`. The
// body is copied only when `leave_out_body` is false.
RecordView make_record_view(const records::Record& record, Day as_of, Day today, bool leave_out_body);

// Whether a state passes the listing filter when records not in effect are
// left out: IN_EFFECT, IN_EFFECT_DATES_UNKNOWN and HISTORICAL pass.
bool passes_state_filter(records::RecordState state);

// Whether `text` is a version stamp: 20260131T120000Z, optionally followed by
// "-" and a number.
bool is_version_stamp(std::string_view text);

// The records of the index in index order, without body, at `as_of` (today
// when none). An area or type given must equal the record's area / the
// field_text of its "type" exactly. With `include_not_in_effect` false (the
// command's includeHistory off) records SUPERSEDED, ENDED or NOT_YET_VALID on
// that day are left out.
std::vector<RecordView> list_records(const BorrowedVault& vault, std::optional<std::string_view> area,
                                     std::optional<std::string_view> type, std::optional<Day> as_of,
                                     bool include_not_in_effect);

// The JSON text of list_records with the same arguments, written straight
// from the index without making the views first (the `records` answer).
base::SecureBytes listed_records_json(const BorrowedVault& vault, std::optional<std::string_view> area,
                                      std::optional<std::string_view> type, std::optional<Day> as_of,
                                      bool include_not_in_effect);

// Every current file carrying the id, ordered by source path, with body, at
// `as_of` (today when none). Empty for an unknown id.
std::vector<RecordView> read_record(const BorrowedVault& vault, std::string_view id, std::optional<Day> as_of);

// The supersede chain through the record of `id`: from its oldest
// predecessor (following "supersedes") to its newest successor (following
// "superseded_by"), each record once; a cycle or an id without a current
// record ends the walk. Views without body, judged on today. Empty for an
// unknown id.
std::vector<RecordView> list_record_history(const BorrowedVault& vault, std::string_view id);

// The version copy history/<id>/<stamp>.md of a record that still has a
// current file, with body, judged on today. None when the stamp is no
// version stamp, the id has no current record, the vault is unreadable, the
// file is missing or it is no record.
std::optional<RecordView> read_record_version(const BorrowedVault& vault, std::string_view id, std::string_view stamp);

// The audit entries of the id, newest first, each with the stamp of the
// version copy it wrote. Empty when the id has no current record (a deleted
// record's entries stay in the log but are not listed).
Result<std::vector<VersionEntry>> list_record_changes(const BorrowedVault& vault, std::string_view id);

// The window of the recent changes in seconds: `days` clamped to 1..90 (0
// and negatives count as 1), 14 days when none.
long long recent_window_seconds(std::optional<long long> days);

// The audit entries not older than the clock's now minus the window, newest
// first (by "ts" text; equal times newest in log order first). An entry in
// the cutoff's own second is kept.
Result<std::vector<HistoryEntry>> list_recent_changes(const BorrowedVault& vault, std::optional<long long> days);

// The limit of a search: 25 when none, clamped to 1..200.
std::size_t search_limit(std::optional<long long> limit);

// The best hits for `text` as views with body and "found", at `as_of`
// (today when none), at most `search_limit(limit)` of them. With
// `include_not_in_effect` false, records not in effect are dropped before
// the limit is taken, so an in-effect record is found however many
// superseded records rank above it. Views are built only for hits that are
// returned.
std::vector<RecordView> search_records(const BorrowedVault& vault, std::string_view text, std::optional<Day> as_of,
                                       bool include_not_in_effect, std::optional<long long> limit);
// The JSON text of search_records with the same arguments, written straight
// from the index without making the views first (the `search` answer).
base::SecureBytes searched_records_json(const BorrowedVault& vault, std::string_view text,
                                        std::optional<Day> as_of, bool include_not_in_effect,
                                        std::optional<long long> limit);

}  // namespace quen::query
