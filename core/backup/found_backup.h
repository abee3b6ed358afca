#pragma once
// Finding backup sets in a folder the user points at (a drive, a backup root
// or one set folder), without an open vault or a code.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/base/error_messages.h"
#include "core/base/vault_error.h"
#include "platform/file_system.h"

namespace quen::backup {

struct FoundBackup {
  std::string folder;         // the set folder, without trailing separators
  std::string name;           // its last component as text (unreadable bytes replaced)
  std::string made;           // the manifest's `made`
  bool has_password = false;  // the manifest lists unlock.age
  bool operator==(const FoundBackup&) const = default;
};

// The sets in the chosen folder, newest `made` first: the folder itself when
// it holds a "backup.json" (whatever its name), else the sets in its
// "Quenmarrow backup" subfolder when there is one, else in the folder itself.
// Work folders, "-incomplete" sets, sets whose manifest fails its checks and
// entries whose names are not UTF-8 are left out. `io` {"the chosen folder"}
// when the folder to search cannot be listed.
base::Result<std::vector<FoundBackup>> find_backup_sets(const std::filesystem::path& folder,
                                                        platform::FileSystem& file_system = platform::real_file_system());

// The set in a folder whose manifest reads and passes its checks; else none.
std::optional<FoundBackup> read_backup_set(const std::filesystem::path& set_folder,
                                           platform::FileSystem& file_system = platform::real_file_system());

// True when the folder holds a file named "backup.json".
bool folder_is_backup(const std::filesystem::path& folder, platform::FileSystem& file_system = platform::real_file_system());

// Stable sort by `made`, greatest first, comparing bytes.
void sort_backup_sets(std::vector<FoundBackup>& sets);

// The path without trailing separators ("…/2026-01-31/" is "…/2026-01-31").
std::filesystem::path without_trailing_separators(const std::filesystem::path& path);

}  // namespace quen::backup
