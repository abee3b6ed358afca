#include "core/vault/file_system.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/files.h"

namespace quen::vault {

bool is_not_found(const std::error_code& error) { return platform::is_not_found(error); }

namespace {
std::error_code last_error() { return {errno, std::generic_category()}; }

struct Descriptor {
  int fd;
  ~Descriptor() {
    if (fd >= 0) ::close(fd);
  }
};

// Reads up to `n` bytes at `dst`, retrying interrupted reads; 0 at the end.
FsResult<std::size_t> read_some(int fd, std::uint8_t* dst, std::size_t n) {
  while (true) {
    ssize_t got = ::read(fd, dst, n);
    if (got >= 0) return static_cast<std::size_t>(got);
    if (errno != EINTR) return base::fail(last_error());
  }
}
}  // namespace

// The buffer is sized from fstat and filled exactly; only a file that grows
// while it is read makes it grow, so a vault file is held once, not twice.
FsResult<std::vector<std::uint8_t>> RealFileSystem::read(const Path& path) {
  Descriptor file{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
  if (file.fd < 0) return base::fail(last_error());
  struct stat st {};
  if (::fstat(file.fd, &st) != 0) return base::fail(last_error());
  if (S_ISDIR(st.st_mode)) return base::fail(std::make_error_code(std::errc::is_a_directory));
  std::vector<std::uint8_t> out;
  out.reserve(static_cast<std::size_t>(st.st_size));
  // A large buffer asks for huge pages before it is first touched: far fewer
  // page faults for a vault file of many MiB.
  if (out.capacity() >= (4u << 20)) {
    auto begin = (reinterpret_cast<std::uintptr_t>(out.data()) + (2u << 20) - 1) & ~std::uintptr_t((2u << 20) - 1);
    auto end = (reinterpret_cast<std::uintptr_t>(out.data()) + out.capacity()) & ~std::uintptr_t((2u << 20) - 1);
    if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
  }
  out.resize(static_cast<std::size_t>(st.st_size));
  std::size_t filled = 0;
  while (filled < out.size()) {
    auto got = read_some(file.fd, out.data() + filled, out.size() - filled);
    if (!got) return base::fail(got.error());
    if (*got == 0) break;
    filled += *got;
  }
  out.resize(filled);
  std::uint8_t more[4096];
  while (true) {
    auto got = read_some(file.fd, more, sizeof more);
    if (!got) return base::fail(got.error());
    if (*got == 0) break;
    out.insert(out.end(), more, more + *got);
  }
  return out;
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
