#pragma once
// Files read and written piece by piece: a buffered reader over an open file,
// a writer whose data reaches the disk on `sync`, and a rename that never
// replaces its target. Same error conventions as files.h.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <system_error>

#include "core/base/byte_reader.h"
#include "core/base/byte_writer.h"
#include "core/base/expected.h"

namespace quen::platform {

// A ByteReader over an open file through an 8,192-byte buffer; a read that
// the system interrupts is repeated. The file is closed when it is dropped.
// Error texts are the operating system's message. One thread at a time.
class FileReader final : public base::ByteReader {
 public:
  explicit FileReader(int fd) : fd_(fd) {}
  ~FileReader() override;
  FileReader(const FileReader&) = delete;
  FileReader& operator=(const FileReader&) = delete;
  base::Expected<std::size_t, std::string> read(std::span<std::uint8_t> out) override;

 private:
  int fd_;
  std::uint8_t buffer_[8192];
  std::size_t pos_ = 0;
  std::size_t len_ = 0;
  std::optional<std::string> failed_;
};

// Opens a regular file for reading as read_file does (files.h): no link at
// the name followed, no wait on a FIFO; a folder fails with "is a
// directory", anything else that is no regular file with
// not_regular_file_error().
base::Expected<std::unique_ptr<FileReader>, std::error_code> open_file_reader(const std::filesystem::path& path);

// A file open for writing: whatever was at the name (a leftover, a link) is
// removed and a new file of mode 0600 created there (O_EXCL, O_NOFOLLOW). Bytes are
// written as given; `sync` flushes the file's data to the disk. Dropping it
// closes the file without flushing. One thread at a time.
class FileWriter final : public base::ByteWriter {
 public:
  explicit FileWriter(int fd) : fd_(fd) {}
  ~FileWriter() override;
  FileWriter(const FileWriter&) = delete;
  FileWriter& operator=(const FileWriter&) = delete;
  base::Expected<void, std::string> write(std::span<const std::uint8_t> bytes) override;
  base::Expected<void, std::error_code> sync();

 private:
  int fd_;
};

base::Expected<std::unique_ptr<FileWriter>, std::error_code> open_file_writer(const std::filesystem::path& path);

// Moves `from` to `to` only when nothing is at `to` (renameat2 with
// RENAME_NOREPLACE; where the file system lacks it, link then unlink).
// std::errc::file_exists when something is there. Durable once the folder
// is flushed.
base::Expected<void, std::error_code> rename_no_replace(const std::filesystem::path& from,
                                                        const std::filesystem::path& to);

}  // namespace quen::platform
