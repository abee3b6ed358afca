#pragma once
// The record stagers that the editing runner instances use inside their
// transactions: a new record, a changed (or moved) record with the history
// copy of its previous version, and a deleted record with everything that
// goes with it. Each stages its files and its audit entry; nothing is saved
// until the runner commits the transaction (core/vault/runners.h).
//
// History copies are named history/<id>/<stamp>.md, the stamp being the
// clock's UTC time in whole seconds without "-" and ":" (20260131T120000Z);
// when that name is taken, <stamp>-2.md, <stamp>-3.md, ...
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/secure_bytes.h"
#include "core/base/vault_error.h"
#include "core/records/front_matter.h"
#include "core/records/record.h"
#include "core/base/clock.h"
#include "core/vault/path.h"
#include "core/vault/transaction.h"

namespace quen::records {
class SchemaSet;
}

namespace quen::editing {

using base::Result;

// A new record as rendered: its id, its path records/<area>/<id>.md and the
// bytes of its file.
struct NewRecordFile {
  std::string id;
  vault::VaultPath path;
  base::SecureBytes bytes;
};

// The current file of a record read for editing: the record and the bytes
// it was read from.
struct LoadedRecord {
  records::Record record;
  base::SecureBytes bytes;
};

// What the editing stagers give: the record's id, the path written and the
// SHA-256 hex of the bytes written (the baseSha of the next change).
struct SavedRecord {
  std::string id;
  std::string source;
  std::string sha256;
  bool operator==(const SavedRecord&) const = default;
};

// The first free history copy path of record `id` for the clock's current
// second, as the transaction sees the vault.
std::string history_copy_path(const vault::Transaction& tx, const base::Clock& clock, std::string_view id);

// Stages the new record file and its "create" entry (id, source, after).
Result<SavedRecord> stage_new_record(vault::Transaction& tx, const base::Clock& clock, const NewRecordFile& record);

// Stages the history copy of the record's stored bytes, the removal of its
// old file when `new_path` differs from its source (a move to another area),
// the new bytes under `new_path` and the entry `action` (id, source = new
// path, before, after, history). `invalid` with the problem "a record cannot
// be stored at <new_path>: check its area" when `new_path` is no vault path.
Result<SavedRecord> stage_record_change(vault::Transaction& tx, const base::Clock& clock, const LoadedRecord& record,
                                        std::string_view new_path, std::span<const std::uint8_t> new_bytes,
                                        std::string_view action);

// Stages the removal of the record file at `path`, of every file under
// history/<id>/ and app/runs/<id>/ (whatever their names), of its current
// run file app/runs/<id>.json, and the detach of every attachment that the
// record or one of its history copies lists, except those among `kept`
// (what other records still list); sets replace_previous_copy and appends
// the "delete" entry (id, source, before). Gives what was taken away: the
// record path, the history and run files in path order, the current run file,
// then the entries of the detached attachments.
Result<std::vector<std::string>> stage_record_deletion(vault::Transaction& tx, const records::SchemaSet& schemas,
                                                       const base::Clock& clock, const LoadedRecord& record,
                                                       std::string_view path,
                                                       const std::vector<records::FieldValue>& kept);

}  // namespace quen::editing
