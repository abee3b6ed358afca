/*
 * Turns one record edit into staged file changes plus one audit entry, all held in the caller's
 * transaction. A new record is written and logged with its SHA-256; a change first sets the stored
 * bytes aside under a history path, then writes the new ones. Deletion reads the history copies
 * for their picture lists before it stages the removal of those same files. A failing step returns
 * its error at once and leaves what was staged before it in the transaction, so a caller must not
 * commit after an error.
 */
#include "core/editing/stagers.h"

#include <algorithm>

#include "core/audit/audit.h"
#include "core/base/sha256.h"
#include "core/records/timestamp.h"

namespace quen::editing {

using base::SecureBytes;

namespace {

std::string compact_stamp(const base::Clock& clock) { return records::format_compact(clock.now()); }

// The record's front-matter `files` list, or nothing when it is not a list.
const records::FieldValue* files_list(const records::FrontMatter& meta) {
  if (!meta.is_object()) return nullptr;
  auto it = meta.find("files");
  if (it == meta.end() || !it->is_array()) return nullptr;
  // The pointer refers into `meta`, so it is valid just as long as that front matter lives and is
  // not changed.
  return &*it;
}

// Appends in first-seen order and skips values already gathered: [A] followed by [A, B] gives A,
// B. A null list adds nothing, so the result of files_list can be passed in unchecked.
void gather_values(const records::FieldValue* list, std::vector<records::FieldValue>& gathered) {
  if (list == nullptr) return;
  for (const auto& value : *list) {
    if (std::find(gathered.begin(), gathered.end(), value) == gathered.end()) gathered.push_back(value);
  }
}

}  // namespace

std::string history_copy_path(const vault::Transaction& tx, const base::Clock& clock, std::string_view id) {
  const std::string base = "history/" + std::string(id) + "/" + compact_stamp(clock);
  std::string candidate = base + ".md";
  // The lookup goes through the transaction, so a copy staged a moment ago counts as taken as well
  // as one already saved. Without that, two changes in one second would write to the same history
  // file.
  for (unsigned n = 2; vault::read_staged(tx, candidate).has_value(); ++n) {
    candidate = base + "-" + std::to_string(n) + ".md";
  }
  return candidate;
}

Result<SavedRecord> stage_new_record(vault::Transaction& tx, const base::Clock& clock, const NewRecordFile& record) {
  const std::string& source = record.path.text();
  std::string after = base::sha256_hex(record.bytes);
  if (auto st = vault::stage_write(tx, source, SecureBytes(record.bytes)); !st) return base::fail(st.error());
  audit::EntryFields fields;
  fields.id = record.id;
  fields.source = source;
  fields.after = after;
  if (auto st = audit::append_audit_entry(tx, clock, "create", fields); !st) return base::fail(st.error());
  return SavedRecord{record.id, source, after};
}

Result<SavedRecord> stage_record_change(vault::Transaction& tx, const base::Clock& clock, const LoadedRecord& record,
                                        std::string_view new_path, std::span<const std::uint8_t> new_bytes,
                                        std::string_view action) {
  const std::string& id = record.record.id;
  std::string history = history_copy_path(tx, clock, id);
  // The copy holds the bytes the caller loaded, and `before` below is the hash of those same
  // bytes, so the history file and the audit entry describe the same version.
  if (auto st = vault::stage_write(tx, history, SecureBytes(record.bytes)); !st) return base::fail(st.error());

  if (!vault::vault_path(new_path)) {
    return base::fail(
        base::invalid_error({"a record cannot be stored at " + std::string(new_path) + ": check its area"}));
  }
  // With an unchanged path the write below simply replaces the file. A removal is needed just for
  // a move, where the record would otherwise exist under both paths.
  if (new_path != record.record.source) {
    if (auto st = vault::stage_removal(tx, record.record.source); !st) return base::fail(st.error());
  }
  std::string after = base::sha256_hex(new_bytes);
  if (auto st = vault::stage_write(tx, new_path, base::secure_copy(new_bytes)); !st) return base::fail(st.error());
  std::string before = base::sha256_hex(record.bytes);

  audit::EntryFields fields;
  fields.id = id;
  fields.source = std::string(new_path);
  fields.before = before;
  fields.after = after;
  fields.history = history;
  if (auto st = audit::append_audit_entry(tx, clock, action, fields); !st) return base::fail(st.error());
  return SavedRecord{id, std::string(new_path), after};
}

Result<std::vector<std::string>> stage_record_deletion(vault::Transaction& tx, const records::SchemaSet& schemas,
                                                       const base::Clock& clock, const LoadedRecord& record,
                                                       std::string_view path,
                                                       const std::vector<records::FieldValue>& kept) {
  const std::string& id = record.record.id;
  const std::string history_folder = "history/" + id;
  const std::string runs_folder = "app/runs/" + id;

  // The pictures of the current version first, then those only older
  // versions list, each once.
  std::vector<records::FieldValue> gathered;
  gather_values(files_list(record.record.meta), gathered);
  for (const std::string& name : vault::list_staged(tx, history_folder)) {
    std::string copy_path = history_folder + "/" + name;
    auto bytes = vault::read_staged(tx, copy_path);
    // This has to run before the folder removal below, after which the copies can no longer be
    // read through the transaction.
    if (!bytes) continue;
    // A copy that does not parse adds no pictures but does not stop the deletion; its file is
    // still removed with the folder.
    if (auto copy = records::parse_record(schemas, copy_path, *bytes)) gather_values(files_list(copy->meta), gathered);
  }

  std::vector<std::string> taken;
  if (auto st = vault::stage_removal(tx, path); !st) return base::fail(st.error());
  taken.emplace_back(path);
  // Every file under the record's history and runs folders goes, whatever
  // its name, so an odd file name can never keep a record from being deleted.
  for (const std::string& folder : {history_folder, runs_folder}) {
    for (std::string& removed : vault::stage_folder_removal(tx, folder)) taken.push_back(std::move(removed));
  }
  // The current run file lies beside the runs folder, not in it, so the folder removal above does
  // not reach it. It may be missing, and then it is not reported as taken.
  const std::string current_run = runs_folder + ".json";
  if (vault::read_staged(tx, current_run)) {
    if (auto st = vault::stage_removal(tx, current_run); !st) return base::fail(st.error());
    taken.push_back(current_run);
  }

  for (const records::FieldValue& value : gathered) {
    // List items that are not strings, such as a number, cannot name an attachment and are passed
    // over.
    if (!value.is_string()) continue;
    if (std::find(kept.begin(), kept.end(), value) != kept.end()) continue;
    // When the detach yields no entry for the id, nothing is added to `taken` and the deletion
    // goes on.
    if (auto entry = vault::stage_detach(tx, value.get_ref<const std::string&>())) taken.push_back(entry->text());
  }

  tx.replace_previous_copy = true;

  audit::EntryFields fields;
  fields.id = id;
  fields.source = record.record.source;
  // `after` stays unset because no record bytes remain.
  fields.before = base::sha256_hex(record.bytes);
  if (auto st = audit::append_audit_entry(tx, clock, "delete", fields); !st) return base::fail(st.error());
  return taken;
}

}  // namespace quen::editing
