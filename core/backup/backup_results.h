#pragma once
// Recording the outcome of a backup or a restore test in the vault: the set
// record in "app/backups.json", one line of the restore-test log and an audit
// entry, saved in one transaction.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/backup/backup_list.h"
#include "core/index/borrowed_vault.h"
#include "core/index/refresh.h"
#include "core/base/error_messages.h"
#include "core/base/vault_error.h"
#include "core/base/clock.h"
#include "core/vault/runners.h"
#include "core/vault/transaction.h"
#include "core/vault/vault.h"

namespace quen::backup {

inline constexpr std::string_view kRestoreTestLogPath = "recovery/restore-test-log.md";

// "- <tested> OK|FAIL restore-test place=<folder> set=<name> records: <n>|none
// opened" followed by "; <problem>" for each problem; no line feed. The folder
// text is shown with unreadable bytes replaced.
std::string restore_test_log_line(std::string_view folder, const SetRecord& set, std::optional<std::uint64_t> records);

// Appends the line and a line feed to the restore-test log as the
// transaction sees it (absent counts as empty) and stages the result.
base::Status append_restore_test_log(vault::Transaction& tx, std::string_view line);

// One transaction that stages "app/backups.json" with `list_text`, appends
// `log_line` to the restore-test log and an audit entry with `action` and no
// record fields, then commits with the verified save. `notOpen` for an
// unreadable vault.
base::Result<vault::TransactionOutcome<vault::Nothing>> backups_transaction(vault::Vault& vault,
                                                                               std::string_view list_text,
                                                                               std::string_view log_line,
                                                                               const base::Clock& clock,
                                                                               std::string_view action);

// Records one outcome: the set record replaces the place's record of the same
// name where it stands (or is appended; a new place is appended after the
// others), the log line is written, and the committed paths are re-indexed.
// The list's `damaged` error or the commit's error; nothing changes then.
base::Status record_backup_result(const index::MutableBorrowedVault& parts, std::string_view folder, const SetRecord& set,
                                     std::optional<std::uint64_t> records, std::string_view action);

}  // namespace quen::backup
