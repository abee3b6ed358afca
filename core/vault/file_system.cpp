#include "core/vault/file_system.h"

#include "platform/files.h"

namespace quen::vault {

bool is_not_found(const std::error_code& error) { return platform::is_not_found(error); }

// Every call goes through the platform layer; the read is sized from the
// file's length and filled once.
FsResult<std::vector<std::uint8_t>> RealFileSystem::read(const Path& path) {
  auto bytes = platform::read_file(path);
  if (!bytes) return base::fail(bytes.error());
  return std::move(*bytes);
}

FsStatus RealFileSystem::write(const Path& path, std::span<const std::uint8_t> bytes) {
  return platform::write_file_durably(path, bytes);
}

FsStatus RealFileSystem::rename(const Path& from, const Path& to) { return platform::rename_file(from, to); }

FsStatus RealFileSystem::sync_folder(const Path& folder) { return platform::sync_folder(folder); }

FsStatus RealFileSystem::create_folder(const Path& folder) { return platform::create_folders(folder); }

FsStatus RealFileSystem::remove(const Path& path) {
  auto removed = platform::remove_file(path);
  if (!removed && is_not_found(removed.error())) return {};
  return removed;
}

}  // namespace quen::vault
