/*
 * Carries out the store's file operations by handing them to the platform layer and passing its
 * errors back. Files opened for streaming come back as interface pointers: a writer is wrapped in
 * a small adapter, a reader is passed on as it is. A separate reader serves bytes already in
 * memory and keeps them alive itself.
 */
#include "core/vault/file_system.h"

#include "platform/file_streams.h"
#include "platform/files.h"

namespace quen::vault {

bool is_not_found(const std::error_code& error) { return platform::is_not_found(error); }

// Every call goes through the platform layer; the read is sized from the
// file's length and filled once.
FsResult<std::vector<std::uint8_t>> RealFileSystem::read(const Path& path) {
  auto bytes = platform::read_file(path);
  if (!bytes) return base::fail(bytes.error());
  // Moving hands the buffer over; returning the dereferenced value alone would copy the whole
  // file's content.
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
  // A file that is already gone counts as removed, so removing the same path twice succeeds both
  // times. Other errors still reach the caller.
  if (!removed && is_not_found(removed.error())) return {};
  return removed;
}

namespace {

// Owns the platform writer, so dropping this object drops the writer with it.
class RealWritableFile final : public WritableFile {
 public:
  explicit RealWritableFile(std::unique_ptr<platform::FileWriter> file) : file_(std::move(file)) {}
  base::Expected<void, std::string> write(std::span<const std::uint8_t> bytes) override { return file_->write(bytes); }
  FsStatus sync() override { return file_->sync(); }

 private:
  std::unique_ptr<platform::FileWriter> file_;
};

class OwnedBytesReader final : public base::ByteReader {
 public:
  explicit OwnedBytesReader(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)), reader_(bytes_) {}
  base::Expected<std::size_t, std::string> read(std::span<std::uint8_t> out) override { return reader_.read(out); }

 private:
  std::vector<std::uint8_t> bytes_;
  // Must stay declared after bytes_: members are initialised in declaration order, and this reader
  // is built over the buffer that bytes_ has taken over.
  base::MemoryReader reader_;
};

}  // namespace

std::unique_ptr<base::ByteReader> owned_bytes_reader(std::vector<std::uint8_t> bytes) {
  return std::make_unique<OwnedBytesReader>(std::move(bytes));
}

FsResult<std::unique_ptr<WritableFile>> RealFileSystem::open_writer(const Path& path) {
  // A failure to open is reported here, before any writer exists, so a caller holding a writer has
  // an open file.
  auto file = platform::open_file_writer(path);
  if (!file) return base::fail(file.error());
  return std::unique_ptr<WritableFile>(std::make_unique<RealWritableFile>(std::move(*file)));
}

FsResult<std::unique_ptr<base::ByteReader>> RealFileSystem::open_reader(const Path& path) {
  auto file = platform::open_file_reader(path);
  if (!file) return base::fail(file.error());
  return std::unique_ptr<base::ByteReader>(std::move(*file));
}

FsStatus RealFileSystem::rename_no_replace(const Path& from, const Path& to) {
  return platform::rename_no_replace(from, to);
}

}  // namespace quen::vault
