/*
 * Creates, changes and deletes records of an open vault. New file text is rendered from front
 * matter and body, or patched in place, and must read back without problems before a transaction
 * sees it. Operations on an existing record first go through open_for_edit, which ties the change
 * to the bytes the caller last saw. The text then moves into SecureBytes and on to a runner, whose
 * lambda stages the files; the outcome returns through reindexed, which brings the index up to
 * date. The runners do not read the text back themselves, so the checks must come before them.
 */
#include "core/editing/editing.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include "core/base/sha256.h"
#include "core/base/utf8_lossy.h"
#include "core/index/refresh.h"
#include "core/records/ids.h"
#include "core/records/record.h"
#include "core/records/render.h"
#include "core/records/time_rules.h"
#include "core/settings/settings.h"
#include "core/vault/path.h"

namespace quen::editing {

using base::SecureBytes;
using records::FieldValue;
using records::FrontMatter;
using vault::Transaction;
using vault::TransactionOutcome;

namespace {

base::VaultError not_open() { return base::not_open_error(); }

base::VaultError conflict(std::string_view code) { return base::coded_conflict_error(base::coded(code)); }

base::VaultError conflict_with(std::string_view code, std::string_view name, std::string_view value) {
  return base::coded_conflict_error(base::coded(code).with_param(name, value));
}

// The reader's own problem for a front matter that is not a map of keys: a
// caller's meta of any other kind cannot become a record.
base::VaultError not_a_map() {
  return base::invalid_error({"front matter is not a set of 'key: value' lines"});
}

std::int64_t unix_ms(const base::Clock& clock) {
  return std::chrono::floor<std::chrono::milliseconds>(clock.now()).time_since_epoch().count();
}

std::string today_text(const base::Clock& clock) { return records::day_text(clock.today()); }

// The rendered text as owned secret bytes; the text is wiped.
SecureBytes take_text(std::string& text) {
  SecureBytes bytes = base::secure_copy(text);
  base::wipe_string(text);
  return bytes;
}

// Every editing operation ends here: the committed paths are read into the
// index again, in their order; a failed transaction changed nothing.
template <class T>
Result<TransactionOutcome<T>> reindexed(const MutableBorrowedVault& parts, Result<TransactionOutcome<T>> outcome) {
  return index::reindex_committed(std::move(outcome), parts.index, parts.vault.loaded_state(), parts.schemas);
}

}  // namespace

nlohmann::ordered_json to_json(const SavedRecord& saved) {
  nlohmann::ordered_json j = nlohmann::ordered_json::object();
  j["id"] = saved.id;
  j["source"] = saved.source;
  j["sha256"] = saved.sha256;
  return j;
}

nlohmann::ordered_json to_json(const Removal& removal) {
  nlohmann::ordered_json j = nlohmann::ordered_json::object();
  j["id"] = removal.id;
  j["source"] = removal.source;
  j["removed"] = removal.removed;
  if (!removal.not_removed.empty()) j["not_removed"] = removal.not_removed;
  return j;
}

std::string cannot_store_problem(std::string_view path) {
  return "a record cannot be stored at " + std::string(path) + ": check its area";
}

std::string record_area_text(const FrontMatter& meta) {
  // A missing area yields the word null, so the path then starts with records/null/; the later
  // read-back decides whether a record may lie there.
  if (!meta.is_object()) return "null";
  auto it = meta.find("area");
  if (it == meta.end()) return "null";
  return records::field_text(&*it).value_or("null");
}

std::string record_path_text(const FrontMatter& meta, std::string_view id) {
  return "records/" + record_area_text(meta) + "/" + std::string(id) + ".md";
}

bool value_mentions_id(const FieldValue& value, std::string_view id) {
  // Compares the whole string: for the id abc, the text "see abc" is no mention, while a list
  // holding "abc" is one.
  if (value.is_string()) return value.get_ref<const std::string&>() == id;
  if (value.is_array() || value.is_object()) {
    for (const auto& item : value) {  // map iteration gives the values only
      if (value_mentions_id(item, id)) return true;
    }
  }
  return false;
}

// ---- Building blocks ----

namespace {

// Walks lists and maps to any depth and overwrites strings in place. Map keys, numbers and other
// plain values are left as they are.
void wipe_texts(FieldValue& value) noexcept {
  if (value.is_string()) {
    base::wipe_string(value.get_ref<std::string&>());
  } else if (value.is_array() || value.is_object()) {
    for (auto& item : value) wipe_texts(item);
  }
}

}  // namespace

void wipe_loaded_record(LoadedRecord& loaded) noexcept {
  // A body shared with the file map is wiped when its last holder goes; one
  // of its own goes now.
  loaded.record.body = records::RecordBody();
  wipe_texts(loaded.record.meta);
}

Result<LoadedRecord> open_for_edit(const index::BorrowedVault& open, std::string_view id, std::string_view base_sha) {
  const index::Index& index = open.index;
  std::vector<const index::IndexEntry*> current = index::files_for_id(index, id);
  if (current.empty()) return base::fail(conflict_with("noSuchRecord", "id", id));
  if (current.size() > 1) return base::fail(conflict_with("severalFilesForId", "id", id));

  // WipeAtEnd later overwrites this record's strings in place, so the record must be a clone:
  // wiping the index's own entry would blank it for later readers.
  records::Record record = records::clone_record(current.front()->record);
  auto path = vault::vault_path(record.source);
  if (!path) return base::fail(std::move(path).error());
  const vault::LoadedVault* loaded = open.loaded();
  const SecureBytes* stored = loaded == nullptr ? nullptr : loaded->files.find(path->text());
  if (stored == nullptr) return base::fail(conflict_with("noSuchRecord", "id", id));

  LoadedRecord out{std::move(record), SecureBytes(*stored)};
  // The hash always comes from the bytes stored now, never from the index.
  if (base::sha256_hex(out.bytes) != base_sha) return base::fail(conflict("recordChanged"));
  return out;
}

Status check_rendered_record(const records::SchemaSet& schemas, std::string_view path, std::string_view text) {
  // Problems do not make parse_record fail: it can return a record that carries them, so both the
  // result and its problem list must be tested before the text counts as storable.
  auto read_back = records::parse_record(schemas, path, base::as_bytes(text));
  if (!read_back) return base::fail(base::invalid_error({cannot_store_problem(path)}));
  if (!read_back->problems.empty()) return base::fail(base::invalid_error(std::move(read_back->problems)));
  return {};
}

Result<NewRecordFile> new_record(const records::SchemaSet& schemas, const base::Clock& clock, FrontMatter meta,
                                 std::string_view body) {
  if (meta.is_null()) meta = FrontMatter::object();
  if (!meta.is_object()) return base::fail(not_a_map());
  std::string id = records::new_record_id(unix_ms(clock));
  const std::string today = today_text(clock);
  // Assigned after the caller's values are in place, so a caller's id or created day is
  // overwritten. The id must exist by now because the path below is built from it too.
  meta["schema_version"] = 1;
  meta["id"] = id;
  meta["created"] = today;
  meta["last_verified"] = today;
  // Tests for the key, not its value: a null set by supersede_record or a value given by the
  // caller stays.
  if (!meta.contains("superseded_by")) meta["superseded_by"] = nullptr;

  const std::string path_text = record_path_text(meta, id);
  std::string text = records::render_record(schemas, meta, body);
  if (auto st = check_rendered_record(schemas, path_text, text); !st) {
    base::wipe_string(text);
    return base::fail(std::move(st).error());
  }
  auto path = vault::vault_path(path_text);
  if (!path) {
    base::wipe_string(text);
    return base::fail(base::invalid_error({cannot_store_problem(path_text)}));
  }
  return NewRecordFile{std::move(id), std::move(*path), take_text(text)};
}

Result<SavedRecord> save_edited_record(const MutableBorrowedVault& parts, const LoadedRecord& loaded, std::string_view path,
                                       std::string text, std::string_view action) {
  if (auto st = check_rendered_record(parts.schemas, path, text); !st) {
    base::wipe_string(text);
    return base::fail(std::move(st).error());
  }
  // take_text runs while the arguments are built, so the plain string is already wiped when the
  // transaction begins.
  auto outcome = reindexed(parts, update_transaction(*parts.vault.store, parts.vault.loaded_state(), parts.clock,
                                                     loaded, path, take_text(text), action));
  if (!outcome) return base::fail(std::move(outcome).error());
  return std::move(outcome->value);
}

std::vector<std::string> records_pointing_to(const index::Index& index, std::string_view id) {
  std::vector<std::string> pointing;
  for (const index::IndexEntry& entry : index.entries()) {
    if (entry.record.id == id || !entry.record.meta.is_object()) continue;
    for (const auto& [key, value] : entry.record.meta.items()) {
      // An attachment listed under files does not count as a pointer to a record; remove_record
      // deals with shared attachments through its own list.
      if (key == "files" || key == "id") continue;
      // After supersede_record the new record names the old one in supersedes and the old one
      // names the new in superseded_by, so each is reported for the other and blocks its removal
      // while both are indexed.
      if (value_mentions_id(value, id)) {
        pointing.push_back(entry.title_or_id() + " (" + entry.record.id + ")");
        break;
      }
    }
  }
  return pointing;
}

// ---- The editing operations ----

Result<SavedRecord> create_record(const MutableBorrowedVault& parts, FrontMatter meta, std::string body) {
  if (!parts.vault.is_loaded()) return base::fail(not_open());
  auto made = new_record(parts.schemas, parts.clock, std::move(meta), body);
  // new_record borrows the body as a view, so the wipe has to wait for that call to end; it then
  // happens whether the call succeeded or not.
  base::wipe_string(body);
  if (!made) return base::fail(std::move(made).error());
  auto outcome = reindexed(parts, create_transaction(*parts.vault.store, parts.vault.loaded_state(), parts.clock,
                                                     std::move(*made)));
  if (!outcome) return base::fail(std::move(outcome).error());
  return std::move(outcome->value);
}

Result<SavedRecord> update_record(const MutableBorrowedVault& parts, std::string_view id, std::string_view base_sha,
                                  FrontMatter meta, std::string body) {
  if (!parts.vault.is_loaded()) return base::fail(not_open());
  auto loaded = open_for_edit(parts, id, base_sha);
  if (!loaded) return base::fail(std::move(loaded).error());
  // Placed after the error test because it needs a loaded record; from here on each return, early
  // or late, wipes the decrypted text.
  const WipeAtEnd wipe(*loaded);
  if (meta.is_null()) meta = FrontMatter::object();
  if (!meta.is_object()) return base::fail(not_a_map());

  // last_verified is not set here: unlike in new_record, the caller's value goes into the file as
  // given.
  meta["schema_version"] = 1;
  meta["id"] = std::string(id);
  const FrontMatter& old_meta = loaded->record.meta;
  // For a front matter that is not a map, end() stands for a missing key, so both cases meet in
  // one comparison and give null.
  auto created = old_meta.is_object() ? old_meta.find("created") : old_meta.end();
  meta["created"] = created != old_meta.end() ? *created : FieldValue(nullptr);

  // Built from the caller's area, so a changed area moves the record: with area a stored and b
  // given, the new file lies in records/b/ and save_edited_record gets a path unlike the loaded
  // source.
  const std::string path = record_path_text(meta, id);
  std::string text = records::render_record(parts.schemas, meta, body);
  base::wipe_string(body);
  return save_edited_record(parts, *loaded, path, std::move(text), "update");
}

Result<SavedRecord> verify_record(const MutableBorrowedVault& parts, std::string_view id, std::string_view base_sha) {
  if (!parts.vault.is_loaded()) return base::fail(not_open());
  auto loaded = open_for_edit(parts, id, base_sha);
  if (!loaded) return base::fail(std::move(loaded).error());
  const WipeAtEnd wipe(*loaded);

  const records::Day today = parts.clock.today();
  // Lossy decoding replaces invalid UTF-8, so a file with stray bytes still gives text to work on;
  // the replacement characters can then end up in the saved file.
  std::string stored = base::utf8_lossy(base::as_text(loaded->bytes));
  std::optional<std::string> text = records::set_last_verified(stored, today);
  base::wipe_string(stored);
  if (!text) {
    // Taken when the stored text has no line to change. The other values and the body are kept,
    // but the file's layout is then the renderer's, not the stored one.
    FrontMatter meta = loaded->record.meta.is_object() ? loaded->record.meta : FrontMatter::object();
    meta["last_verified"] = records::day_text(today);
    text = records::render_record(parts.schemas, meta, loaded->record.body);
  }
  // Saves at the source path and not at one computed from the area, so verifying does not move a
  // file.
  return save_edited_record(parts, *loaded, loaded->record.source, std::move(*text), "verify");
}

Result<SavedRecord> supersede_record(const MutableBorrowedVault& parts, std::string_view id, std::string_view base_sha,
                                     FrontMatter meta, std::string body) {
  if (!parts.vault.is_loaded()) return base::fail(not_open());
  auto old = open_for_edit(parts, id, base_sha);
  if (!old) return base::fail(std::move(old).error());
  const WipeAtEnd wipe(*old);
  const FrontMatter& old_meta = old->record.meta;
  if (old_meta.is_object()) {
    auto by = old_meta.find("superseded_by");
    if (by != old_meta.end()) {
      // A missing key, null or empty text means not yet replaced. A second replacement is refused,
      // since writing superseded_by again would lose the link to the first.
      std::optional<std::string> replacement = records::field_text(&*by);
      if (replacement && !replacement->empty()) {
        return base::fail(conflict_with("alreadyReplaced", "by", *replacement));
      }
    }
  }
  if (meta.is_null()) meta = FrontMatter::object();
  if (!meta.is_object()) return base::fail(not_a_map());

  // The new record starts on its own exact day, else today; the old one
  // ends the day before (or that same day when there is none before it).
  records::Day start = parts.clock.today();
  // A missing valid_from, or one that is no exact day, leaves start at today. The caller's text is
  // then overwritten below by the day chosen.
  if (auto from = meta.find("valid_from"); from != meta.end()) {
    if (auto range = records::day_range(&*from); range && range->is_exact()) start = range->first;
  }
  records::Day end = start;
  // Calendar arithmetic through sys_days crosses months and years: a start of 2024-03-01 ends the
  // old record on 2024-02-29.
  const records::Day before{std::chrono::sys_days(start) - std::chrono::days(1)};
  if (before.ok()) end = before;

  meta["valid_from"] = records::day_text(start);
  meta["supersedes"] = std::string(id);
  // Set outright because new_record fills this key only when it is missing; front matter copied
  // from another record could carry a value.
  meta["superseded_by"] = nullptr;
  auto made = new_record(parts.schemas, parts.clock, std::move(meta), body);
  base::wipe_string(body);
  if (!made) return base::fail(std::move(made).error());

  // Works on a copy, after new_record because it needs the new id. The loaded front matter stays
  // unchanged.
  FrontMatter ended = old_meta.is_object() ? old_meta : FrontMatter::object();
  ended["superseded_by"] = made->id;
  ended["valid_until"] = records::day_text(end);
  std::string old_text = records::render_record(parts.schemas, ended, old->record.body);
  // new_record has already checked the new text; the old record's text needs its own check here,
  // so that neither file is staged unless both pass.
  if (auto st = check_rendered_record(parts.schemas, old->record.source, old_text); !st) {
    base::wipe_string(old_text);
    return base::fail(std::move(st).error());
  }
  auto outcome = reindexed(parts, supersede_transaction(*parts.vault.store, parts.vault.loaded_state(), parts.clock,
                                                        std::move(*made), *old, take_text(old_text)));
  if (!outcome) return base::fail(std::move(outcome).error());
  return std::move(outcome->value);
}

Result<Removal> remove_record(const MutableBorrowedVault& parts, std::string_view id, std::string_view base_sha) {
  if (!parts.vault.is_loaded()) return base::fail(not_open());
  if (settings::support_level(parts.vault.loaded_state()) != settings::SupportLevel::standard) {
    return base::fail(base::coded_refusal_error(base::coded("deleteOnlyInStandard")));
  }
  auto loaded = open_for_edit(parts, id, base_sha);
  if (!loaded) return base::fail(std::move(loaded).error());
  const WipeAtEnd wipe(*loaded);

  std::vector<std::string> pointing = records_pointing_to(parts.index, id);
  if (!pointing.empty()) {
    return base::fail(base::coded_refusal_error(base::coded("othersPointHere"), std::move(pointing)));
  }
  // What other current records still list stays attached.
  std::vector<FieldValue> kept;
  // Collects the raw items, duplicates included, from other records with a list under files. The
  // record's own list is not added: an attachment that it alone lists is not kept, while one
  // shared with a second record enters kept through that record.
  for (const index::IndexEntry& entry : parts.index.entries()) {
    if (entry.record.id == id || !entry.record.meta.is_object()) continue;
    auto files = entry.record.meta.find("files");
    if (files == entry.record.meta.end() || !files->is_array()) continue;
    for (const FieldValue& item : *files) kept.push_back(item);
  }

  std::string source = loaded->record.source;
  auto outcome = reindexed(parts, delete_transaction(*parts.vault.store, parts.vault.loaded_state(), parts.schemas,
                                                     parts.clock, *loaded, source, std::move(kept)));
  if (!outcome) return base::fail(std::move(outcome).error());
  return Removal{std::string(id), std::move(source), std::move(outcome->value), std::move(outcome->warnings)};
}

// ---- Runner instances ----

Result<TransactionOutcome<SavedRecord>> create_transaction(const vault::VaultStore& store, vault::LoadedVault* vault,
                                                           const base::Clock& clock, NewRecordFile record) {
  return vault::transact(store, vault, [&, record = std::move(record)](Transaction& tx) -> Result<SavedRecord> {
    return stage_new_record(tx, clock, record);
  });
}

Result<TransactionOutcome<SavedRecord>> update_transaction(const vault::VaultStore& store, vault::LoadedVault* vault,
                                                           const base::Clock& clock, const LoadedRecord& record,
                                                           std::string_view new_path, SecureBytes new_bytes,
                                                           std::string_view action) {
  // The lambda owns the new bytes but only borrows `record` and `new_path`, so the caller's loaded
  // record must stay alive, and unwiped, until this returns.
  return vault::transact(store, vault, [&, bytes = std::move(new_bytes)](Transaction& tx) -> Result<SavedRecord> {
    return stage_record_change(tx, clock, record, new_path, bytes, action);
  });
}

Result<TransactionOutcome<SavedRecord>> supersede_transaction(const vault::VaultStore& store,
                                                              vault::LoadedVault* vault, const base::Clock& clock,
                                                              NewRecordFile new_record,
                                                              const LoadedRecord& old_record,
                                                              SecureBytes old_new_bytes) {
  return vault::transact(
      store, vault,
      [&, made = std::move(new_record), bytes = std::move(old_new_bytes)](Transaction& tx) -> Result<SavedRecord> {
        // Both changes share one transaction: an error from either stage becomes the lambda's
        // error, so the pair is not committed halfway. The new record is staged first and its
        // result becomes the value.
        auto saved = stage_new_record(tx, clock, made);
        if (!saved) return saved;
        auto old = stage_record_change(tx, clock, old_record, old_record.record.source, bytes, "superseded");
        if (!old) return base::fail(std::move(old).error());
        return saved;
      });
}

Result<TransactionOutcome<std::vector<std::string>>> delete_transaction(
    const vault::VaultStore& store, vault::LoadedVault* vault, const records::SchemaSet& schemas,
    const base::Clock& clock, const LoadedRecord& record, std::string path, std::vector<FieldValue> kept) {
  // Everything is captured by reference, which holds because path and kept are parameters of this
  // function and live until transact returns.
  return vault::transact(store, vault, [&](Transaction& tx) -> Result<std::vector<std::string>> {
    return stage_record_deletion(tx, schemas, clock, record, path, kept);
  });
}

}  // namespace quen::editing
