#pragma once
// Restoring a backup set into a new data folder. Every file is checked
// against the manifest before anything is written; each is then read and
// checked again, written flushed beside its final name (".new") and moved
// into place, the attachment copies and the other files first, then their
// folders are flushed (once each), and only then the vault file is written,
// so that the target never holds "vault.tar.age" without the files it lists.
// The checks and the copies of those files run side by side on the shared
// work pool; the answer, and what is on disk, is that of the serial order
// (the first failure in manifest order). A failure after the target was made
// removes everything the restore wrote, so the same target can be used again.
// Encrypted files only are copied: no code is needed, and no open vault.
#include <cstdint>
#include <filesystem>
#include <string_view>
#include <utility>
#include <vector>

#include "core/backup/manifest.h"
#include "core/base/error_messages.h"
#include "core/base/vault_error.h"
#include "core/vault/file_system.h"

namespace quen::backup {

// Refusals, each before anything is written: `folderNotEmpty` or `io`
// {"the chosen folder"} for the target; `restoreInsideBackup` when the target
// lies in the set's backup root (compared in weakly canonical form);
// `io` {"backup.json"}; the manifest's `damaged`; `damaged` {"backup.json",
// "it is in no folder"}; `damaged` {file, "it is missing from this backup" or
// "it has changed since this backup was made"}. After the target was made:
// `io` {"the chosen folder"}, `io` {file}, or a file that changed meanwhile.
base::Status restore_backup_set(vault::FileSystem& file_system, const std::filesystem::path& set_folder,
                                   const std::filesystem::path& target);

// The file's bytes when its SHA-256 is `expected`; `damaged` {label, ...}.
base::Result<std::vector<std::uint8_t>> verify_backup_file(vault::FileSystem& file_system,
                                                              const std::filesystem::path& path,
                                                              std::string_view expected, std::string_view label);

// Writes "<destination>.new" flushed and renames it over the destination;
// `io` {label}.
base::Status copy_restored_file(vault::FileSystem& file_system, const std::filesystem::path& destination,
                                   std::span<const std::uint8_t> bytes, std::string_view label);

// The entries named "vault.tar.age", and the others, each in manifest order.
std::pair<std::vector<CopiedFile>, std::vector<CopiedFile>> split_off_vault_file(const std::vector<CopiedFile>& files);

// "<root>/files/<digest>.tar.age".
std::filesystem::path stored_attachment_path(const std::filesystem::path& root, std::string_view digest);

}  // namespace quen::backup
