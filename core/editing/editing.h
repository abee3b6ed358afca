#pragma once
// Record editing: creating, updating, verifying, superseding and removing
// records of an open vault.
//
// Every change follows one pattern: the record the caller read is loaded
// again and refused when its stored bytes no longer hash to the caller's
// baseSha (optimistic concurrency); the new file text is rendered and read
// back at the path where it will lie, and refused with its problems if it has
// any; then one transaction stages the files, the history copy and the audit
// entry and commits them with one verified save; finally the changed paths
// are re-indexed. Nothing is written unless every check passed, and a failed
// transaction leaves the vault and the index as they were.
//
// A change of an unreadable vault fails with `notOpen` before anything else
// is looked at.
//
// Every operation borrows the open vault's parts for one call and keeps no
// reference afterwards. No locking of their own: the caller serialises all
// work on one open vault (the session lock). Plain record bytes copied for an
// edit are held in base::SecureBytes and wiped when released.
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/editing/stagers.h"
#include "core/index/index.h"
#include "core/index/borrowed_vault.h"
#include "core/index/refresh.h"
#include "core/base/vault_error.h"
#include "core/records/front_matter.h"
#include "core/records/schema.h"
#include "core/base/clock.h"
#include "core/vault/runners.h"
#include "core/vault/vault.h"

namespace quen::editing {

using base::Result;
using base::Status;

// The open vault's parts that the editing operations borrow for one call.
using index::MutableBorrowedVault;

// The record as it was saved: id, source path, SHA-256 hex of the bytes
// written (the baseSha of the next change).
// The current file of a record read for editing, with a copy of its bytes.
// A new record's id, path and rendered bytes.

// The result of remove_record.
struct Removal {
  std::string id;                        // as the caller passed it
  std::string source;                    // the removed record file
  std::vector<std::string> removed;      // what the delete took away, in staging order
  std::vector<std::string> not_removed;  // entries whose encrypted files stayed in the data folder
  bool operator==(const Removal&) const = default;
};

// {"id", "source", "sha256"}.
nlohmann::ordered_json to_json(const SavedRecord& saved);
// {"id", "source", "removed"[, "not_removed"]}: the last key only when the
// list is not empty.
nlohmann::ordered_json to_json(const Removal& removal);

// The problem of a record that cannot be stored at `path`.
std::string cannot_store_problem(std::string_view path);

// field_text of the front-matter key "area", or "null" when it is missing
// or null.
std::string record_area_text(const records::FrontMatter& meta);

// "records/<area text>/<id>.md".
std::string record_path_text(const records::FrontMatter& meta, std::string_view id);

// True when `value` is a string equal to `id` byte for byte, or a list or
// map (values only, never keys) with such a value at any depth.
bool value_mentions_id(const records::FieldValue& value, std::string_view id);

// ---- Building blocks (also used by the picture operations) ----

// Overwrites the decrypted text a loaded record holds besides its bytes (the
// body and every text value of its front matter); its bytes wipe themselves.
void wipe_loaded_record(LoadedRecord& loaded) noexcept;

// Calls wipe_loaded_record when the scope ends.
class WipeAtEnd {
 public:
  explicit WipeAtEnd(LoadedRecord& loaded) : loaded_(loaded) {}
  ~WipeAtEnd() { wipe_loaded_record(loaded_); }
  WipeAtEnd(const WipeAtEnd&) = delete;
  WipeAtEnd& operator=(const WipeAtEnd&) = delete;

 private:
  LoadedRecord& loaded_;
};

// The current file of `id` with a copy of its bytes, when its SHA-256 (taken
// from the vault's file map now) is exactly `base_sha` (lower-case hex; an
// upper-case text does not match). `noSuchRecord` {id} when the index has no
// current file of the id, or the vault is unreadable or no longer holds the
// file; `severalFilesForId` {id} when it has more than one; `invalidPath`
// when the indexed source is no vault path; `recordChanged` otherwise.
Result<LoadedRecord> open_for_edit(const index::BorrowedVault& open, std::string_view id, std::string_view base_sha);

// Reads `text` back as if stored at `path`: `invalid` with the one problem
// cannot_store_problem(path) when that is no record path, `invalid` with the
// reader's problems (in its order) when it has any, else success.
Status check_rendered_record(const records::SchemaSet& schemas, std::string_view path, std::string_view text);

// A new record from the caller's meta and body: a new id from the clock's
// now; schema_version 1, id, created and last_verified (today) replace what
// the caller gave, superseded_by is set to null only when the key is
// missing; rendered and checked at records/<area>/<id>.md.
Result<NewRecordFile> new_record(const records::SchemaSet& schemas, const base::Clock& clock,
                                 records::FrontMatter meta, std::string_view body);

// Checks `text` at `path`, then stages the history copy of the loaded bytes,
// the removal of the old file when `path` differs from its source, the new
// file and the audit entry `action`; commits and re-indexes. `text` is wiped.
Result<SavedRecord> save_edited_record(const MutableBorrowedVault& parts, const LoadedRecord& loaded, std::string_view path,
                                       std::string text, std::string_view action);

// One text "<title or id> (<id>)" per other current record (index order)
// whose top-level front matter, keys "files" and "id" aside, mentions `id`.
std::vector<std::string> records_pointing_to(const index::Index& index, std::string_view id);

// ---- The editing operations ----

Result<SavedRecord> create_record(const MutableBorrowedVault& parts, records::FrontMatter meta, std::string body);

// The caller's meta with schema_version 1, the id and the stored `created`
// (null when the stored record has none); the path follows the new area.
Result<SavedRecord> update_record(const MutableBorrowedVault& parts, std::string_view id, std::string_view base_sha,
                                  records::FrontMatter meta, std::string body);

// Sets last_verified to today: only that line of the stored text changes
// when it has one, else the whole file is rendered again.
Result<SavedRecord> verify_record(const MutableBorrowedVault& parts, std::string_view id, std::string_view base_sha);

// Replaces the record by a new one made from meta and body: the new record
// starts on its exact valid_from day (else today) and names the old one in
// `supersedes`; the old one gets superseded_by and valid_until the day
// before. `alreadyReplaced` {by} when the old record names a replacement.
// The result is the new record's.
Result<SavedRecord> supersede_record(const MutableBorrowedVault& parts, std::string_view id, std::string_view base_sha,
                                     records::FrontMatter meta, std::string body);

// Deletes the record with its history copies, its run files and the
// attachments that no other current record lists; the save replaces the
// previous copy too. `deleteOnlyInStandard` below the Standard level (before
// the record is looked at), `othersPointHere` with the pointing records as
// problems when other records mention the id.
Result<Removal> remove_record(const MutableBorrowedVault& parts, std::string_view id, std::string_view base_sha);

// ---- Runner instances of the editing operations ----
// Each stages its changes and audit entries in one transaction and commits
// them (`notOpen` when `vault` is null); the caller re-indexes `changed`.

// The new record file with its "create" entry.
Result<vault::TransactionOutcome<SavedRecord>> create_transaction(const vault::VaultStore& store,
                                                                  vault::LoadedVault* vault,
                                                                  const base::Clock& clock, NewRecordFile record);

// The changed record with its history copy and the entry `action` ("update",
// "verify", "detach").
Result<vault::TransactionOutcome<SavedRecord>> update_transaction(const vault::VaultStore& store,
                                                                  vault::LoadedVault* vault,
                                                                  const base::Clock& clock,
                                                                  const LoadedRecord& record,
                                                                  std::string_view new_path,
                                                                  base::SecureBytes new_bytes,
                                                                  std::string_view action);

// The new record ("create"), then the old one re-rendered at its own path
// ("superseded"); the value is the new record's.
Result<vault::TransactionOutcome<SavedRecord>> supersede_transaction(const vault::VaultStore& store,
                                                                     vault::LoadedVault* vault,
                                                                     const base::Clock& clock,
                                                                     NewRecordFile new_record,
                                                                     const LoadedRecord& old_record,
                                                                     base::SecureBytes old_new_bytes);

// The deletion of the record at `path` ("delete"), keeping the attachments
// listed in `kept`, with the previous copy replaced; the value is what was
// taken away.
Result<vault::TransactionOutcome<std::vector<std::string>>> delete_transaction(
    const vault::VaultStore& store, vault::LoadedVault* vault, const records::SchemaSet& schemas,
    const base::Clock& clock, const LoadedRecord& record, std::string path,
    std::vector<records::FieldValue> kept);

}  // namespace quen::editing
