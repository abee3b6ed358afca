#pragma once
// The file access of the folder store. Every read, write, rename, folder
// flush, folder creation and removal that the store makes on a data folder
// goes through one FileSystem, so that tests can put a fault-injecting or a
// power-loss double in its place.
//
// Paths are full operating-system paths. A failure is a std::error_code: its
// kind and its display text. "Not found" is always
// std::errc::no_such_file_or_directory (see is_not_found) and is kept apart
// from every other kind.
//
// A FileSystem is shared (std::shared_ptr) by a store and every handle made
// from it, and may be called from several threads at once.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <system_error>
#include <vector>

#include "core/base/byte_reader.h"
#include "core/base/byte_writer.h"
#include "core/base/expected.h"

namespace quen::vault {

using Path = std::filesystem::path;
template <class T>
using FsResult = base::Expected<T, std::error_code>;
using FsStatus = base::Expected<void, std::error_code>;

// True for the "not found" kind.
bool is_not_found(const std::error_code& error);

// A file open for writing piece by piece (see FileSystem::open_writer).
// `write` fails with the operating system's message; `sync` flushes the data
// written so far to the disk. Dropping it closes the file without flushing.
// One thread at a time.
class WritableFile : public base::ByteWriter {
 public:
  virtual FsStatus sync() = 0;
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;
  // The whole content of a file.
  virtual FsResult<std::vector<std::uint8_t>> read(const Path& path) = 0;
  // Creates or truncates the file, writes every byte and flushes the file's
  // data to the disk before returning. A failure may leave a partial file.
  virtual FsStatus write(const Path& path, std::span<const std::uint8_t> bytes) = 0;
  // Renames `from` to `to`, replacing `to` when it exists. Durable only once
  // the folder is flushed.
  virtual FsStatus rename(const Path& from, const Path& to) = 0;
  // Makes the renames, creations and removals done in the folder durable.
  virtual FsStatus sync_folder(const Path& folder) = 0;
  // Creates the folder and every missing parent; an existing folder is fine.
  virtual FsStatus create_folder(const Path& folder) = 0;
  // Removes a file; a missing file counts as removed.
  virtual FsStatus remove(const Path& path) = 0;
  // Creates or truncates a file and opens it for writing piece by piece;
  // nothing of it is durable before the writer's `sync`.
  virtual FsResult<std::unique_ptr<WritableFile>> open_writer(const Path& path) = 0;
  // Opens a regular file for reading piece by piece (a folder fails with
  // "is a directory"); read errors are the operating system's messages.
  virtual FsResult<std::unique_ptr<base::ByteReader>> open_reader(const Path& path) = 0;
  // Renames `from` to `to` only when nothing is at `to`; then it fails with
  // std::errc::file_exists and both stay. Durable once the folder is flushed.
  virtual FsStatus rename_no_replace(const Path& from, const Path& to) = 0;
};

// A ByteReader that owns the bytes it hands out (for test doubles that hold
// files in memory).
std::unique_ptr<base::ByteReader> owned_bytes_reader(std::vector<std::uint8_t> bytes);

// The operating system's disk (POSIX): `write` is write(2) then fsync(2),
// `sync_folder` is fsync(2) of the opened folder. No state; thread-safe.
class RealFileSystem final : public FileSystem {
 public:
  FsResult<std::vector<std::uint8_t>> read(const Path& path) override;
  FsStatus write(const Path& path, std::span<const std::uint8_t> bytes) override;
  FsStatus rename(const Path& from, const Path& to) override;
  FsStatus sync_folder(const Path& folder) override;
  FsStatus create_folder(const Path& folder) override;
  FsStatus remove(const Path& path) override;
  FsResult<std::unique_ptr<WritableFile>> open_writer(const Path& path) override;
  FsResult<std::unique_ptr<base::ByteReader>> open_reader(const Path& path) override;
  FsStatus rename_no_replace(const Path& from, const Path& to) override;
};

}  // namespace quen::vault
