/*
 * Streams files through raw descriptors and moves a file to a free name. The open functions do the
 * checks and hand a bare descriptor to a FileReader or FileWriter, which owns it from then on and
 * closes it in its destructor. Reads are served from a buffer, while writes go straight to the
 * system and reach the disk for certain only after `sync`.
 */
#include "platform/file_streams.h"

#include "platform/files.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace quen::platform {
namespace {
// Call this right after the failed call: anything run in between may overwrite errno.
std::error_code last_error() { return {errno, std::generic_category()}; }
}  // namespace

FileReader::~FileReader() { ::close(fd_); }

base::Expected<std::size_t, std::string> FileReader::read(std::span<std::uint8_t> out) {
  // The system is asked only once the buffer is drained, so a call may give less than `out` holds.
  // With full system reads, a 10,000-byte file read in pieces of 5,000 gives 5,000, 3,192, 1,808,
  // then 0 for the end.
  if (pos_ == len_) {
    if (failed_) return base::fail(*failed_);
    ssize_t n;
    do {
      n = ::read(fd_, buffer_, sizeof buffer_);
    } while (n < 0 && errno == EINTR);
    if (n < 0) {
      // The failure sticks: each later call returns this same text without touching the descriptor
      // again.
      failed_ = last_error().message();
      return base::fail(*failed_);
    }
    pos_ = 0;
    len_ = static_cast<std::size_t>(n);
    if (len_ == 0) return std::size_t{0};
  }
  std::size_t n = std::min(out.size(), len_ - pos_);
  std::memcpy(out.data(), buffer_ + pos_, n);
  pos_ += n;
  return n;
}

base::Expected<std::unique_ptr<FileReader>, std::error_code> open_file_reader(const std::filesystem::path& path) {
  // Opened as every read opens: no link followed, no wait on a FIFO, regular
  // files only.
  auto fd = open_for_reading(path);
  if (!fd) return base::fail(fd.error());
  return std::make_unique<FileReader>(*fd);
}

FileWriter::~FileWriter() { ::close(fd_); }

base::Expected<void, std::string> FileWriter::write(std::span<const std::uint8_t> bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    // The system may take only part of the bytes, so the loop goes on from `done`.
    ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return base::fail(last_error().message());
    }
    done += static_cast<std::size_t>(n);
  }
  return {};
}

base::Expected<void, std::error_code> FileWriter::sync() {
  int r;
  do {
    r = ::fsync(fd_);
  } while (r != 0 && errno == EINTR);
  if (r != 0) return base::fail(last_error());
  return {};
}

base::Expected<std::unique_ptr<FileWriter>, std::error_code> open_file_writer(const std::filesystem::path& path) {
  // As write_file_durably: a leftover or a planted link at the name goes
  // first, and a new owner-only file is created there and nowhere else.
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) return base::fail(last_error());
  int fd;
  do {
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return base::fail(last_error());
  // The umask can take bits away from the mode given to open; this sets exactly 0600.
  if (::fchmod(fd, 0600) != 0) {
    // Kept before the close, which may change errno.
    auto error = last_error();
    ::close(fd);
    return base::fail(error);
  }
  return std::make_unique<FileWriter>(fd);
}

base::Expected<void, std::error_code> rename_no_replace(const std::filesystem::path& from,
                                                        const std::filesystem::path& to) {
#ifdef SYS_renameat2
  if (::syscall(SYS_renameat2, AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), 1u /* RENAME_NOREPLACE */) == 0)
    return {};
  // Only these errors mean the flag or call is unsupported; others, such as EEXIST, are final.
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return base::fail(last_error());
#endif
  // link(2) refuses an existing target too; the source name goes afterwards.
  if (::link(from.c_str(), to.c_str()) != 0) return base::fail(last_error());
  // Until this succeeds the file has both names, so an interruption loses no content.
  if (::unlink(from.c_str()) != 0) return base::fail(last_error());
  return {};
}

}  // namespace quen::platform
