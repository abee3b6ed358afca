/*
 * Opens a store by taking the folder's lock first, then guards its key so that readers copy it out
 * while set_key swaps it.
 */
#include "core/vault/folder_store.h"

#include <mutex>


namespace quen::vault {

Result<std::unique_ptr<FolderStore>> FolderStore::open(const Path& folder, codes::CodeKey key) {
  return open(folder, std::move(key), platform::shared_real_file_system());
}

Result<std::unique_ptr<FolderStore>> FolderStore::open(const Path& folder, codes::CodeKey key,
                                                       std::shared_ptr<FileSystem> file_system) {
  // On failure `key` (taken over) is dropped here, which wipes it.
  auto lock = lock_data_folder(folder, *file_system);
  if (!lock) return base::fail(std::move(lock).error());
  // The constructor is private, so make_unique cannot call it. The lock moves into the store and
  // lives as long as it does.
  return std::unique_ptr<FolderStore>(
      new FolderStore(std::move(*lock), folder, std::move(file_system), std::move(key)));
}

codes::CodeKey FolderStore::copy_key() const {
  std::shared_lock guard(key_mutex_);
  return key_;
}

Status FolderStore::set_key(codes::CodeKey key) const {
  std::unique_lock guard(key_mutex_);
  key_ = std::move(key);  // the old key's buffer is released, and so wiped
  return {};
}

StoreHandle FolderStore::handle() const {
  Path folder = folder_;
  codes::CodeKey key = copy_key();
  // The handle has its own key copy, so a later set_key does not reach it.
  return StoreHandle{std::move(folder), file_system_, std::move(key)};
}

}  // namespace quen::vault
