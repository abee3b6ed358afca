#pragma once
// The operating-system seam for files, folders and locks. Every call reports
// failures as std::error_code; "not found" is always std::errc::no_such_file_or_directory
// (test with is_not_found) so callers can tell a missing file from any other failure.
// All calls are safe to use from any thread; none keeps state between calls.
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <system_error>
#include <vector>

#include "core/base/expected.h"
#include "core/base/secure_bytes.h"

namespace quen::platform {

using Path = std::filesystem::path;
template <class T>
using IoResult = base::Expected<T, std::error_code>;
using IoStatus = base::Expected<void, std::error_code>;

bool is_not_found(const std::error_code& ec);
// The error of a read whose name is not a regular file: a FIFO, a device, a
// socket, or a link (links at the name are never followed). Its text is
// "not a regular file".
std::error_code not_regular_file_error();

// The whole content of a regular file. read_secret_file keeps it in wiped
// memory. The name is opened without following a link and without waiting
// (a FIFO never blocks); anything but a regular file is refused: a folder
// with "is a directory", the rest with not_regular_file_error().
IoResult<std::vector<std::uint8_t>> read_file(const Path& path);
IoResult<base::SecureBytes> read_secret_file(const Path& path);
// As read_file, into `out`, whose memory is reused when it has room enough;
// all it held before is replaced. On failure its content means nothing.
IoStatus read_file_into(const Path& path, std::vector<std::uint8_t>& out);

// A blocking read descriptor of a regular file, opened as read_file opens it;
// the caller owns (and closes) it.
IoResult<int> open_for_reading(const Path& path);

// Removes whatever entry is at the name (never what a link there points at),
// creates a new file (O_EXCL, O_NOFOLLOW, mode 0600 set with fchmod as well),
// writes all bytes and flushes them to the device (fsync) before returning.
// A failure may leave a partial file.
IoStatus write_file_durably(const Path& path, std::span<const std::uint8_t> bytes);

// Creates a new file exclusively (mode 0600; an existing file or a link at
// the path is refused, never followed), writes all bytes and flushes them to
// the device before returning. A failure may leave a partial file.
IoStatus write_new_file_durably(const Path& path, std::span<const std::uint8_t> bytes);

// Atomic replace within one folder (rename(2)); not durable until sync_folder.
IoStatus rename_file(const Path& from, const Path& to);
// A second name (hard link) for an existing file, in the same file system;
// fails when `new_name` exists. Not durable until sync_folder.
IoStatus link_file(const Path& existing, const Path& new_name);
// Flushes a folder's entries (renames, creations, removals) to the device.
IoStatus sync_folder(const Path& folder);
// Creates the folder and any missing parents, each owner-only (0700); an
// existing folder is fine (its mode is left as it is).
IoStatus create_folders(const Path& folder);

// Removes one file or empty folder; a missing one is "not found".
IoStatus remove_file(const Path& path);

enum class EntryKind { missing, file, folder, other, link };
// What is at the path itself (a link is EntryKind::link, never followed); a
// missing path is EntryKind::missing, not an error.
struct EntryInfo {
  EntryKind kind = EntryKind::missing;
  std::uint64_t size = 0;  // bytes of a file; as lstat(2) gives for the rest
  std::uint32_t mode = 0;  // permission bits (07777)
};
IoResult<EntryInfo> entry_info(const Path& path);
IoResult<EntryKind> entry_kind(const Path& path);
// True when the path is a folder or a link to one; false for anything else,
// a missing path and a path that cannot be looked at.
bool is_folder(const Path& path);
// The names (not paths) of a folder's entries, in no particular order.
IoResult<std::vector<std::string>> list_folder(const Path& folder);

// One entry of a folder as it is on disk: a link is reported as a link (its
// target is not looked at); `size` is the entry's own size in bytes (a
// file's length). An entry removed between the listing and its look-up is
// left out.
struct FolderEntry {
  std::string name;
  EntryKind kind = EntryKind::other;
  std::uint64_t size = 0;
  bool operator==(const FolderEntry&) const = default;
};
// The entries of a folder with their kinds and sizes, in no particular order.
// A folder given through a link is listed (only the entries are not followed).
IoResult<std::vector<FolderEntry>> list_folder_entries(const Path& folder);

// Removes the path with everything below it. A link is removed itself and
// never followed, at any depth. A path that is already gone counts as
// removed; any other failure stops the removal and is returned.
IoStatus remove_tree(const Path& path);

// The absolute form of a path with every link of its existing part resolved
// and then ".", ".." and repeated separators folded in the rest, so that two
// spellings of one place compare equal component by component; no trailing
// separator is kept. The current
// folder makes a relative path absolute. Only a failure of the system to
// resolve an existing part is an error.
IoResult<Path> weakly_canonical_path(const Path& path);

// An exclusive, non-blocking lock on a lock file, held until destroyed. The
// file is created when missing (0600) and never truncated; a link at its name
// is refused, not followed. A second lock on the same
// file fails with std::errc::resource_unavailable_try_again, also within one
// process (the lock belongs to the open file, not to the process).
class FileLock {
 public:
  FileLock() = default;
  ~FileLock();
  FileLock(FileLock&& other) noexcept;
  FileLock& operator=(FileLock&& other) noexcept;
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  bool held() const { return fd_ >= 0; }

  static IoResult<FileLock> acquire(const Path& lock_file);

 private:
  explicit FileLock(int fd) : fd_(fd) {}
  int fd_ = -1;
};

// Per-user folders: roaming application data ($XDG_CONFIG_HOME, else
// ~/.config) and Documents (XDG user dirs, else the home folder).
Path roaming_app_data_folder();
Path documents_folder();
Path home_folder();

}  // namespace quen::platform
