/*
 * Requests the lock through the given file system and sorts its error codes into three outcomes.
 */
#include "core/vault/folder_lock.h"

#include "core/vault/store_names.h"

namespace quen::vault {

base::Result<std::optional<platform::FileLock>> lock_data_folder(const Path& folder, FileSystem& file_system) {
  auto lock = file_system.lock(folder / std::string(kLockFileName));
  if (lock) return std::optional<platform::FileLock>(std::move(*lock));
  const std::error_code error = lock.error();
  // Platforms may give these two codes different numbers, so both are tested.
  if (error == std::errc::resource_unavailable_try_again || error == std::errc::operation_would_block) {
    return base::fail(base::already_open_error());
  }
  if (error == std::errc::no_lock_available || error == std::errc::operation_not_supported ||
      error == std::errc::not_supported) {
    // This is a success holding no lock, so callers must test the inner optional too.
    return std::optional<platform::FileLock>();  // this platform cannot lock files: work unlocked
  }
  return base::fail(fs_error_at(kLockFileName, error));
}

}  // namespace quen::vault
