/*
 * Puts the result of a backup or restore test into the vault. record_backup_result reads the
 * committed list, updates it in memory and formats the log line; backups_transaction then stages
 * the list, the log and the audit entry together, so that the three agree. The index is refreshed
 * from the paths that were committed.
 */
#include "core/backup/backup_results.h"

#include "core/audit/audit.h"
#include "core/backup/backup_paths.h"
#include "core/base/secure_bytes.h"
#include "core/base/utf8_lossy.h"

namespace quen::backup {

// A passed set with twelve records gives "- 2026-01-31T14:03:09Z OK restore-test place=/b
// set=2026-01-31 records: 12". A missing count reads "none opened", which differs from a count of
// 0.
std::string restore_test_log_line(std::string_view folder, const SetRecord& set, std::optional<std::uint64_t> records) {
  std::string line = "- " + set.tested + (set.passed ? " OK" : " FAIL") +
                     " restore-test place=" + base::utf8_lossy(folder) + " set=" + set.name +
                     " records: " + (records ? std::to_string(*records) : std::string("none opened"));
  for (const std::string& problem : set.problems) line += "; " + problem;
  return line;
}

base::Status append_restore_test_log(vault::Transaction& tx, std::string_view line) {
  base::SecureBytes log;
  // Read through the transaction, so a line staged earlier in it is kept.
  if (auto current = vault::read_staged(tx, kRestoreTestLogPath)) log.assign(current->begin(), current->end());
  log.insert(log.end(), line.begin(), line.end());
  // Ends the line here so that the next append starts on a new one.
  log.push_back('\n');
  return vault::stage_write(tx, kRestoreTestLogPath, std::move(log));
}

base::Result<vault::TransactionOutcome<vault::Nothing>> backups_transaction(vault::Vault& vault,
                                                                               std::string_view list_text,
                                                                               std::string_view log_line,
                                                                               const base::Clock& clock,
                                                                               std::string_view action) {
  return vault::transact(*vault.store, vault.loaded_state(),
                         [&](vault::Transaction& tx) -> base::Result<vault::Nothing> {
                           // Nothing is committed inside this callback: it stages in turn, and the
                           // first error is handed back to the transaction.
                           if (auto st = vault::stage_write(tx, kBackupListPath, base::secure_copy(list_text)); !st) {
                             return base::fail(st.error());
                           }
                           if (auto st = append_restore_test_log(tx, log_line); !st) return base::fail(st.error());
                           if (auto st = audit::append_audit_entry(tx, clock, action); !st) {
                             return base::fail(st.error());
                           }
                           return vault::Nothing{};
                         });
}

base::Status record_backup_result(const index::MutableBorrowedVault& parts, std::string_view folder, const SetRecord& set,
                                     std::optional<std::uint64_t> records, std::string_view action) {
  // A damaged list ends the recording here; going on with an empty one would overwrite the places
  // it held.
  auto list = read_backup_list(parts.vault);
  if (!list) return base::fail(std::move(list).error());
  const std::string line = restore_test_log_line(folder, set, records);
  Place* place = nullptr;
  for (Place& p : list->places) {
    if (same_folder(Path(p.folder), Path(std::string(folder)))) {
      place = &p;
      break;
    }
  }
  if (place == nullptr) {
    list->places.push_back(Place{std::string(folder), {}});
    // Taken after push_back, which may move the elements and make earlier pointers invalid.
    place = &list->places.back();
  }
  bool replaced = false;
  for (SetRecord& s : place->sets) {
    if (s.name == set.name) {
      // A later test of the same set takes over its record in place, so the order of the sets
      // stays the order of their making.
      s = set;
      replaced = true;
      break;
    }
  }
  if (!replaced) place->sets.push_back(set);
  // The temporary list text lives until this whole statement ends, so the view passed to the
  // transaction stays valid during the commit.
  auto outcome =
      index::reindex_committed(backups_transaction(parts.vault, backup_list_text(*list), line, parts.clock, action),
                               parts.index, parts.vault, parts.schemas);
  if (!outcome) return base::fail(std::move(outcome).error());
  return {};
}

}  // namespace quen::backup
