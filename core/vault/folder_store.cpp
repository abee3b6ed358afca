#include "core/vault/folder_store.h"

#include <mutex>

#include "core/base/sha256.h"
#include "core/base/utf8.h"

namespace quen::vault {

Result<std::optional<platform::FileLock>> lock_data_folder(const Path& folder, FileSystem& file_system) {
  auto lock = file_system.lock(folder / std::string(kLockFileName));
  if (lock) return std::optional<platform::FileLock>(std::move(*lock));
  const std::error_code error = lock.error();
  if (error == std::errc::resource_unavailable_try_again || error == std::errc::operation_would_block) {
    return base::fail(base::already_open_error());
  }
  if (error == std::errc::no_lock_available || error == std::errc::operation_not_supported ||
      error == std::errc::not_supported) {
    return std::optional<platform::FileLock>();  // this platform cannot lock files: work unlocked
  }
  return base::fail(fs_error_at(kLockFileName, error));
}

Result<std::unique_ptr<FolderStore>> FolderStore::open(const Path& folder, codes::CodeKey key) {
  return open(folder, std::move(key), platform::shared_real_file_system());
}

Result<std::unique_ptr<FolderStore>> FolderStore::open(const Path& folder, codes::CodeKey key,
                                                       std::shared_ptr<FileSystem> file_system) {
  // On failure `key` (taken over) is dropped here, which wipes it.
  auto lock = lock_data_folder(folder, *file_system);
  if (!lock) return base::fail(std::move(lock).error());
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
  return StoreHandle{std::move(folder), file_system_, std::move(key)};
}

namespace {
Path with_suffix(const Path& path, std::string_view suffix) {
  Path out = path;
  out += std::string(suffix);
  return out;
}
}  // namespace

Path bak_path(const Path& path) { return with_suffix(path, ".bak"); }
Path new_path(const Path& path) { return with_suffix(path, ".new"); }

std::string random_attachment_name(const base::RandomSource& random) {
  std::array<std::uint8_t, 16> bytes{};
  random(bytes);
  return base::to_hex(bytes) + ".tar.age";
}

std::string path_text(const Path& path) {
  std::string raw;
  if (path.has_filename() && path.filename() != "." && path.filename() != "..") {
    raw = path.filename().string();
  } else {
    raw = path.string();
  }
  std::string out;
  std::string_view rest = raw;
  while (auto bad = base::first_invalid_utf8(rest)) {
    out.append(rest.substr(0, *bad));
    out.append("\xEF\xBF\xBD");  // U+FFFD for one byte that starts no valid sequence
    rest.remove_prefix(*bad + 1);
  }
  out.append(rest);
  return out;
}

void remove_quietly(FileSystem& file_system, std::initializer_list<Path> paths) {
  for (const Path& path : paths) (void)file_system.remove(path);
}

VaultError fs_error_at(std::string_view file, std::error_code error) { return base::io_error(file, error); }

}  // namespace quen::vault
