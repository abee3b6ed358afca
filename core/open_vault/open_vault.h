#pragma once
// The open vault of a session: the vault with its storage, the clock, the
// search index built from it, the compiled record schemas and the time of
// opening, together with the operations the command layer calls on it: the
// vault status, the two steps of a daily-code change, the return to the
// previous copy, and thin passages to the settings and the timeline.
//
// Ownership: an OpenVault owns its Vault (and with it the store, the folder
// lock and the key) and its Index; dropping it releases the lock, wipes the
// key, the files in memory and the index's words. The clock is shared.
// Threads: none of its own; the session's lock serialises every call. The
// operations hand the parts on only for the length of one call.
#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/backup/backup_list.h"
#include "core/backup/backup_test_result.h"
#include "core/codes/codes.h"
#include "core/index/borrowed_vault.h"
#include "core/exchange/export.h"
#include "core/index/index.h"
#include "core/query/attention.h"
#include "core/base/vault_error.h"
#include "core/records/schema.h"
#include "core/settings/settings.h"
#include "core/base/clock.h"
#include "core/vault/vault.h"

namespace quen::open_vault {

using base::Result;
using base::Status;

// The entry paths ("files/<ID>.<ext>") of attachments whose encrypted file
// was missing and so could not be re-keyed: warnings, not failures, so that
// one lost picture cannot block a change of codes.
using MissingAttachments = std::vector<std::string>;

// What the `vault` command answers.
struct VaultStatus {
  bool unlocked = false;               // the vault file is loaded
  std::size_t records = 0;             // entries of the index
  std::string last_reconcile;          // the opening time text
  std::optional<std::string> damage;   // why the vault is unreadable; none when loaded
  bool operator==(const VaultStatus&) const = default;
};

// Keys "unlocked", "records", "lastReconcile", then "damage" only when present.
void to_json(nlohmann::ordered_json& j, const VaultStatus& status);

class OpenVault {
 public:
  index::Index index;          // empty while the vault is unreadable
  records::SchemaSet schemas;  // compiled once per opening
  std::string opened;          // the clock's now at opening, UTC, 0/3/6/9 fraction digits
  vault::Vault vault;
  std::shared_ptr<const base::Clock> clock;

  // Opens the vault of `store` (taken over), compiles the schemas and builds
  // the index. `wrongCode` when the store's key does not open the vault file
  // (the store is dropped, which releases the folder lock); a missing or
  // unreadable vault file still gives an OpenVault, marked unreadable.
  // `clock` must not be null.
  static Result<OpenVault> open(std::unique_ptr<vault::VaultStore> store, std::shared_ptr<const base::Clock> clock);

  // The open vault lent for one call: to change it, or to read it.
  index::MutableBorrowedVault borrow() { return {vault, index, schemas, *clock}; }
  index::BorrowedVault borrow() const { return {vault, index, schemas, *clock}; }

  VaultStatus status() const;

  // First step of a daily-code change: every attachment file and the vault
  // file are encrypted anew to the new daily code as well ("app/recipients.txt"
  // lists it first and marks the current daily code as being replaced). The
  // previous copy keeps the vault file as it was before. The store's key is
  // not changed. `codeCannotChange` for an unreadable vault, `noRecipients`
  // when the recipients file is missing or not UTF-8 (nothing touched then);
  // a re-encryption or save failure otherwise, after which the old daily and
  // the PAPER code still open everything.
  Result<MissingAttachments> begin_daily_code_change(const codes::Recipient& new_daily);

  // Second step: the store's key becomes `new_daily` first of all, then the
  // code being replaced is dropped from the recipients, every attachment file
  // is encrypted anew and the vault file is saved with its previous copy
  // replaced too, so that no file in the data folder opens with the old daily
  // code any more. Errors as for the first step.
  Result<MissingAttachments> finish_daily_code_change(codes::CodeKey new_daily);

  // Puts the previous copy back in place of an unreadable vault file (which
  // is kept as a damaged copy), loads it, rebuilds the index and records
  // "use-previous-copy" in the audit log. `notDamaged` while the vault reads
  // (nothing touched). `opened` stays as it was.
  Status use_previous_copy();

  // Checks and stores the chosen settings (with their audit entry and the
  // index refreshed); the settings as stored. `invalid` before anything is
  // written, `notOpen` for an unreadable vault.
  Result<settings::Settings> save_settings(const settings::ChosenSettings& chosen);

  // The vault's settings ("standard" without a name while it is unreadable).
  Result<settings::Settings> settings() const;

  // The timeline of the indexed records on the clock's today.
  query::Timeline timeline() const;

  // Writes today's exchange archive of the whole vault, with its checksum
  // file, into `folder` and records "export" (exchange::export_vault_archive).
  Result<exchange::ExportedArchive> export_archive(const std::filesystem::path& folder);

  // Writes one backup set under `folder` ("Quenmarrow backup" inside it
  // unless it is so named), tests it and records it (backup::create_backup).
  Result<backup::BackupTest> make_backup(const std::filesystem::path& folder);

  // Tests the set `name` recorded at the place `folder` with `code`, or the
  // code in use when none is given, and records the outcome
  // (backup::test_backup_set). Every key copy is wiped when the call ends.
  Result<backup::BackupTest> test_backup(std::string_view folder, std::string_view name,
                                         std::optional<codes::CodeKey> code);

  // The places and sets of "app/backups.json" (empty for an unreadable
  // vault); `damaged` when the file does not read.
  Result<backup::List> backup_status() const;
};

// Re-encrypts every attachment file of a loaded vault to the recipients of
// `recipients` (the bytes of a new "app/recipients.txt"), in id order; nothing
// for an unreadable vault. The first failure stops the loop and is returned;
// files re-encrypted before it stay so. Missing files are passed over.
Result<MissingAttachments> rekey_all_attachments(const vault::Vault& vault, std::span<const std::uint8_t> recipients);

// Puts the previous copy back in place of the unreadable vault file and loads
// it: `notDamaged` for a loaded vault (nothing touched); the store's error
// when the copy is missing, unreadable or no vault (the vault stays
// unreadable); `notOpen` when no vault file is there right after.
Status recover_previous_copy(vault::Vault& vault);

}  // namespace quen::open_vault
