#pragma once
// Making a backup set: under the backup root, a work folder "<name>.partial"
// receives copies of the data folder's files and the manifest; every
// encrypted attachment file is copied once into the root's shared "files"
// folder under its digest; the set is tested as a restore would use it,
// flushed, and only then moved to its final name ("-incomplete" appended when
// anything went wrong), and the outcome recorded in the vault.
//
// Every read and write of the data folder's files and of the set's files goes
// through the store handle's FileSystem; listing the root, the kind tests and
// the removal of leftovers use the platform's file operations directly.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/backup/backup_test_result.h"
#include "core/backup/manifest.h"
#include "core/index/borrowed_vault.h"
#include "core/index/refresh.h"
#include "core/base/error_messages.h"
#include "core/base/vault_error.h"
#include "core/vault/file_system.h"
#include "core/vault/folder_store.h"
#include "core/vault/vault.h"

namespace quen::backup {

struct WrittenSet {
  std::optional<std::uint64_t> records;  // found by the restore test
  std::string name;                      // the set folder's final name
  std::vector<std::string> problems;     // copy problems, then the test's
};

// Writes one backup set of the open vault under the folder the user chose
// and records it ("backup"). `backupNotWhole` for an unreadable vault and
// `backupInsideData` when the root and the data folder lie inside one
// another, both before anything is created; `io` {"Quenmarrow backup"} for a
// root path that is not UTF-8 text; the errors of writing; the list's or the
// commit's error after the set was written (it then stays unrecorded).
base::Result<BackupTest> create_backup(const index::MutableBorrowedVault& parts, const std::filesystem::path& chosen);

// Writes, tests and names the set of `vault` for `date` in `root`.
base::Result<WrittenSet> write_backup_set(const vault::StoreHandle& handle, const vault::Vault& vault,
                                             const std::filesystem::path& root, std::chrono::year_month_day date,
                                             std::string_view made);

// True when the root holds an entry named `name` or `name` + "-incomplete",
// of any kind. An entry that cannot be looked at counts as taken.
bool set_name_taken(const std::filesystem::path& root, std::string_view name,
                    platform::FileSystem& file_system = platform::real_file_system());

// Removes the folder with everything in it, never following a link; a folder
// already gone counts as removed.
base::Status remove_leftover(const std::filesystem::path& folder,
                             platform::FileSystem& file_system = platform::real_file_system());

// True for the name of a work folder this system makes:
// "YYYY-MM-DD.partial" or "YYYY-MM-DD-<n>.partial".
bool is_work_folder_name(std::string_view name);

// Writes `bytes` (flushed) as `name` in the work folder and appends its
// CopiedFile; `io` {name} when the write fails.
base::Status copy_into_backup(vault::FileSystem& file_system, const std::filesystem::path& work,
                                 std::vector<CopiedFile>& files, std::string_view name,
                                 std::span<const std::uint8_t> bytes);

// "YYYY-MM-DD".
std::string date_text(std::chrono::year_month_day date);

}  // namespace quen::backup
