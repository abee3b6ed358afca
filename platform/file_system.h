#pragma once
// The one seam under every file access of the core, in the manner of an Env:
// reads, durable writes, renames, links, removals, folder flushes, folder
// creation and listing, entry metadata and the folder lock all go through a
// FileSystem. RealFileSystem (real_file_system()) is the only code that calls
// the operating system's file functions; tests put a fault-injecting or a
// power-loss double in its place (quen_test_support).
//
// Paths are full operating-system paths, taken as they are. A failure is a
// std::error_code: its kind and its display text. "Not found" is always
// std::errc::no_such_file_or_directory (see is_not_found) and is kept apart
// from every other kind. Nothing here keeps state between calls; every
// implementation may be called from several threads at once.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <system_error>
#include <vector>

#include "core/base/byte_reader.h"
#include "core/base/byte_writer.h"
#include "core/base/secure_bytes.h"
#include "platform/files.h"

namespace quen::platform {

// A file open for writing piece by piece (see FileSystem::open_writer).
// `write` fails with the operating system's message; `sync` flushes the data
// written so far to the disk. Dropping it closes the file without flushing.
// One thread at a time.
class WritableFile : public base::ByteWriter {
 public:
  virtual IoStatus sync() = 0;
};

// A ByteReader that owns the bytes it hands out (for test doubles that hold
// files in memory).
std::unique_ptr<base::ByteReader> owned_bytes_reader(std::vector<std::uint8_t> bytes);

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // The whole content of a regular file. A link at the name is not followed
  // and a FIFO or device is never waited on: anything but a regular file
  // fails (a folder with "is a directory", the rest with
  // not_regular_file_error()). read_secret keeps the bytes in wiped memory.
  virtual IoResult<std::vector<std::uint8_t>> read(const Path& path) = 0;
  virtual IoResult<base::SecureBytes> read_secret(const Path& path) = 0;
  // As `read`, into `out`: memory it already holds is reused where it has
  // room enough (a large file then costs no fresh pages); all it held
  // before is replaced. On failure its content means nothing. By default a
  // `read` whose bytes are moved into `out`.
  virtual IoStatus read_into(const Path& path, std::vector<std::uint8_t>& out);
  // A streaming reader over a regular file opened as `read` opens it. The
  // reader owns the open file; its read errors are the system's texts.
  virtual IoResult<std::unique_ptr<base::ByteReader>> open_reader(const Path& path) = 0;

  // Removes whatever entry is at the name (a leftover file, or a link: never
  // what it points at), creates a new owner-only (0600) file there, writes
  // every byte and flushes the file's data to the disk before returning. The
  // new name is durable only once the folder is flushed. A failure may leave
  // a partial file.
  virtual IoStatus write(const Path& path, std::span<const std::uint8_t> bytes) = 0;
  // Opens a new file for writing piece by piece, made as `write` makes it
  // (whatever was at the name removed first, owner-only); nothing of it is
  // durable before the writer's `sync`.
  virtual IoResult<std::unique_ptr<WritableFile>> open_writer(const Path& path) = 0;
  // Renames `from` to `to`, replacing `to` when it exists (when both name the
  // same file, nothing happens, as rename(2) does). Durable only once the
  // folder is flushed.
  virtual IoStatus rename(const Path& from, const Path& to) = 0;
  // Renames `from` to `to` only when nothing is at `to`; then it fails with
  // std::errc::file_exists and both stay. Durable once the folder is flushed.
  virtual IoStatus rename_no_replace(const Path& from, const Path& to) = 0;
  // Gives the existing file `existing` the second name `new_name` (a hard
  // link), which must not exist. File systems without links refuse with
  // EPERM, EXDEV, ENOTSUP/EOPNOTSUPP or EMLINK (see is_link_refused).
  // Durable only once the folder is flushed.
  virtual IoStatus link(const Path& existing, const Path& new_name) = 0;
  // Removes a file or an empty folder; a missing one counts as removed.
  virtual IoStatus remove(const Path& path) = 0;
  // Removes the path with everything below it. A link is removed itself and
  // never followed, at any depth. A missing path counts as removed; any other
  // failure stops the removal (part of the tree may be gone) and is returned.
  // The removals are durable only once the folders are flushed.
  virtual IoStatus remove_tree(const Path& path) = 0;
  // Makes the creations, renames, links and removals done in the folder durable.
  virtual IoStatus sync_folder(const Path& folder) = 0;
  // Creates the folder and every missing parent, each owner-only (0700); an
  // existing folder is fine.
  virtual IoStatus create_folder(const Path& folder) = 0;

  // The folder's entries with their kinds and sizes, in no particular order,
  // without "." and "..", links never followed.
  virtual IoResult<std::vector<FolderEntry>> list_entries(const Path& folder) = 0;
  // What is at the path itself; a missing path is EntryKind::missing.
  virtual IoResult<EntryInfo> entry_info(const Path& path) = 0;
  // The absolute form of the path with every link of its existing part
  // resolved, then ".", ".." and repeated separators folded in the rest,
  // without a trailing separator; two spellings of one place give one path.
  // Only a failure to resolve an existing part is an error.
  virtual IoResult<Path> weakly_canonical(const Path& path) = 0;

  // Opens the lock file (created when missing, never truncated, a link at the
  // name refused) and takes an exclusive lock without waiting. A second lock
  // on the same file fails with resource_unavailable_try_again, also within
  // one process.
  virtual IoResult<FileLock> lock(const Path& lock_file) = 0;

  // Built on the calls above, so every double serves them too.

  // The names of list_entries.
  IoResult<std::vector<std::string>> list_folder(const Path& folder);
  // The kind of entry_info.
  IoResult<EntryKind> entry_kind(const Path& path);
  // True when something (a link counts, not followed) is at the path; false
  // when it is missing or cannot be looked at.
  bool exists(const Path& path);
  // True when entry_info says the path is a regular file; false for anything
  // else, a missing path and one that cannot be looked at.
  bool is_file(const Path& path);
  // True when the path is a folder or a link to one (its weakly_canonical
  // form is then a folder); false for anything else, a missing path and a
  // path that cannot be looked at.
  bool is_folder(const Path& path);
  // Writes `<target>.new` with `write`, renames it over the target and
  // flushes the target's folder. On failure the target is as it was (a
  // leftover ".new" may remain).
  IoStatus write_atomically(const Path& target, std::span<const std::uint8_t> bytes);
};

// True for the errors by which a file system says it has no hard links.
bool is_link_refused(const std::error_code& error);

// The operating system's disk (POSIX). Stateless and thread-safe.
class RealFileSystem final : public FileSystem {
 public:
  IoResult<std::vector<std::uint8_t>> read(const Path& path) override;
  IoResult<base::SecureBytes> read_secret(const Path& path) override;
  IoStatus read_into(const Path& path, std::vector<std::uint8_t>& out) override;
  IoResult<std::unique_ptr<base::ByteReader>> open_reader(const Path& path) override;
  IoStatus write(const Path& path, std::span<const std::uint8_t> bytes) override;
  IoResult<std::unique_ptr<WritableFile>> open_writer(const Path& path) override;
  IoStatus rename(const Path& from, const Path& to) override;
  IoStatus rename_no_replace(const Path& from, const Path& to) override;
  IoStatus link(const Path& existing, const Path& new_name) override;
  IoStatus remove(const Path& path) override;
  IoStatus remove_tree(const Path& path) override;
  IoStatus sync_folder(const Path& folder) override;
  IoStatus create_folder(const Path& folder) override;
  IoResult<std::vector<FolderEntry>> list_entries(const Path& folder) override;
  IoResult<EntryInfo> entry_info(const Path& path) override;
  IoResult<Path> weakly_canonical(const Path& path) override;
  IoResult<FileLock> lock(const Path& lock_file) override;
};

// The process's one RealFileSystem, and a shared handle on it (owning nothing).
FileSystem& real_file_system();
std::shared_ptr<FileSystem> shared_real_file_system();

}  // namespace quen::platform
