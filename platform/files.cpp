#include "platform/files.h"

#include "core/base/memory_advice.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>

namespace quen::platform {

namespace {
std::error_code last_error() { return {errno, std::generic_category()}; }

class PlatformCategory final : public std::error_category {
 public:
  const char* name() const noexcept override { return "quen.platform"; }
  std::string message(int) const override { return "not a regular file"; }
};

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  int release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }
  // Closes now and reports a failed close (a write error can surface there).
  std::error_code close() {
    int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0 ? std::error_code() : last_error();
  }

 private:
  int fd_;
};

// Opens a file for reading without following a link at its name and without
// waiting on a FIFO or device, and accepts only a regular file: a folder is
// "is a directory", anything else (FIFO, device, socket, link) is
// not_regular_file_error(). The descriptor is blocking again on return.
IoResult<int> open_regular_for_reading(const Path& path, struct stat& st) {
  int raw;
  do {
    raw = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  } while (raw < 0 && errno == EINTR);
  if (raw < 0) {
    if (errno == ELOOP) return base::fail(not_regular_file_error());  // a link at the name
    return base::fail(last_error());
  }
  Fd fd(raw);
  if (::fstat(fd.get(), &st) != 0) return base::fail(last_error());
  if (S_ISDIR(st.st_mode)) return base::fail(std::make_error_code(std::errc::is_a_directory));
  if (!S_ISREG(st.st_mode)) return base::fail(not_regular_file_error());
  const int flags = ::fcntl(fd.get(), F_GETFL);
  if (flags < 0 || ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) return base::fail(last_error());
  return fd.release();
}

template <class Buffer>
IoStatus fill_from(const Path& path, Buffer& out) {
  struct stat st {};
  auto opened = open_regular_for_reading(path, st);
  if (!opened) return base::fail(opened.error());
  Fd fd(*opened);
  // Sized from fstat and filled exactly, so a large file is held once; a
  // new large buffer asks for huge pages before it is first touched. A
  // buffer with room enough is reused as it is (no fresh pages to fault in
  // and clear).
  const auto size = static_cast<std::size_t>(st.st_size);
  if (out.capacity() < size) {
    Buffer fresh;
    fresh.reserve(size);
    base::advise_huge_pages(fresh.data(), fresh.capacity());
    out.swap(fresh);
  }
  out.resize(size);
  std::size_t filled = 0;
  while (true) {
    ssize_t n;
    if (filled < out.size()) {
      n = ::read(fd.get(), out.data() + filled, out.size() - filled);
    } else {
      // At the size fstat gave: look for more through a small buffer, so a
      // file that did not grow costs no second allocation.
      unsigned char probe[4096];
      n = ::read(fd.get(), probe, sizeof probe);
      if (n > 0) {
        out.resize(out.size() + static_cast<std::size_t>(n) + 65536);
        std::copy(probe, probe + n, out.data() + filled);
      }
      base::wipe(probe, sizeof probe);
    }
    if (n < 0) {
      if (errno == EINTR) continue;
      return base::fail(last_error());
    }
    if (n == 0) break;
    filled += static_cast<std::size_t>(n);
  }
  out.resize(filled);
  return {};
}

template <class Buffer>
IoResult<Buffer> read_into(const Path& path) {
  Buffer out;
  if (auto filled = fill_from(path, out); !filled) return base::fail(filled.error());
  return out;
}
}  // namespace

bool is_not_found(const std::error_code& ec) { return ec == std::errc::no_such_file_or_directory; }

std::error_code not_regular_file_error() {
  static const PlatformCategory category;
  return {1, category};
}

IoResult<int> open_for_reading(const Path& path) {
  struct stat st {};
  return open_regular_for_reading(path, st);
}

IoResult<std::vector<std::uint8_t>> read_file(const Path& path) { return read_into<std::vector<std::uint8_t>>(path); }
IoResult<base::SecureBytes> read_secret_file(const Path& path) { return read_into<base::SecureBytes>(path); }
IoStatus read_file_into(const Path& path, std::vector<std::uint8_t>& out) { return fill_from(path, out); }

namespace {
IoStatus write_all_durably(Fd& fd, std::span<const std::uint8_t> bytes);
}  // namespace

IoStatus write_file_durably(const Path& path, std::span<const std::uint8_t> bytes) {
  // A leftover (a file, or a link planted to make this write land elsewhere)
  // is removed first; the new file is then created here and nowhere else.
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) return base::fail(last_error());
  return write_new_file_durably(path, bytes);
}

IoStatus write_new_file_durably(const Path& path, std::span<const std::uint8_t> bytes) {
  int raw;
  do {
    raw = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  } while (raw < 0 && errno == EINTR);
  Fd fd(raw);
  if (fd.get() < 0) return base::fail(last_error());
  if (::fchmod(fd.get(), 0600) != 0) return base::fail(last_error());
  return write_all_durably(fd, bytes);
}

namespace {
IoStatus write_all_durably(Fd& fd, std::span<const std::uint8_t> bytes) {
  // Large files go in slices whose writeback is started at once
  // (sync_file_range is advice only), so the device works while the rest is
  // still copied and the closing fsync has less left to wait for.
  constexpr std::size_t kSlice = std::size_t{4} << 20;
  std::size_t done = 0;
  while (done < bytes.size()) {
    const std::size_t start = done;
    const std::size_t end = std::min(bytes.size(), start + kSlice);
    while (done < end) {
      ssize_t n = ::write(fd.get(), bytes.data() + done, end - done);
      if (n < 0) {
        if (errno == EINTR) continue;
        return base::fail(last_error());
      }
      done += static_cast<std::size_t>(n);
    }
#ifdef SYNC_FILE_RANGE_WRITE
    if (bytes.size() > kSlice) {
      (void)::sync_file_range(fd.get(), static_cast<off_t>(start), static_cast<off_t>(end - start),
                              SYNC_FILE_RANGE_WRITE);
    }
#endif
  }
  if (::fsync(fd.get()) != 0) return base::fail(last_error());
  if (auto ec = fd.close()) return base::fail(ec);
  return {};
}
}  // namespace

IoStatus rename_file(const Path& from, const Path& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) return base::fail(last_error());
  return {};
}

IoStatus link_file(const Path& existing, const Path& new_name) {
  if (::link(existing.c_str(), new_name.c_str()) != 0) return base::fail(last_error());
  return {};
}

IoStatus sync_folder(const Path& folder) {
  Fd fd(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.get() < 0) return base::fail(last_error());
  if (::fsync(fd.get()) != 0) return base::fail(last_error());
  return {};
}

IoStatus create_folders(const Path& folder) {
  // Outermost missing folder first; each one made owner-only (0700).
  std::vector<Path> missing;
  for (Path p = folder; !p.empty(); p = p.parent_path()) {
    struct stat st {};
    if (::stat(p.c_str(), &st) == 0) {
      if (!S_ISDIR(st.st_mode)) return base::fail(std::make_error_code(std::errc::not_a_directory));
      break;
    }
    if (errno != ENOENT) return base::fail(last_error());
    missing.push_back(p);
    if (p == p.parent_path() || p.filename().empty()) break;
  }
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    if (::mkdir(it->c_str(), 0700) != 0 && errno != EEXIST) return base::fail(last_error());
  }
  return {};
}

IoStatus remove_file(const Path& path) {
  if (::remove(path.c_str()) != 0) return base::fail(last_error());
  return {};
}

IoResult<EntryInfo> entry_info(const Path& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) {
    if (errno == ENOENT) return EntryInfo{};
    return base::fail(last_error());
  }
  EntryInfo info;
  info.kind = S_ISREG(st.st_mode)   ? EntryKind::file
              : S_ISDIR(st.st_mode) ? EntryKind::folder
              : S_ISLNK(st.st_mode) ? EntryKind::link
                                    : EntryKind::other;
  info.size = static_cast<std::uint64_t>(st.st_size);
  info.mode = static_cast<std::uint32_t>(st.st_mode & 07777);
  return info;
}

IoResult<EntryKind> entry_kind(const Path& path) {
  auto info = entry_info(path);
  if (!info) return base::fail(info.error());
  return info->kind;
}

bool is_folder(const Path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

namespace {
EntryKind kind_of_mode(mode_t mode) {
  if (S_ISREG(mode)) return EntryKind::file;
  if (S_ISDIR(mode)) return EntryKind::folder;
  if (S_ISLNK(mode)) return EntryKind::link;
  return EntryKind::other;
}
}  // namespace

IoResult<std::vector<FolderEntry>> list_folder_entries(const Path& folder) {
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return base::fail(last_error());
  const int dir_fd = ::dirfd(dir);
  std::vector<FolderEntry> entries;
  errno = 0;
  int err = 0;
  while (dirent* e = ::readdir(dir)) {
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    struct stat st {};
    if (::fstatat(dir_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno == ENOENT) {
        errno = 0;
        continue;
      }
      err = errno;
      break;
    }
    entries.push_back({std::move(name), kind_of_mode(st.st_mode), static_cast<std::uint64_t>(st.st_size)});
    errno = 0;
  }
  if (err == 0) err = errno;
  ::closedir(dir);
  if (err != 0) return base::fail(std::error_code(err, std::generic_category()));
  return entries;
}

IoStatus remove_tree(const Path& path) {
  // std::filesystem::remove_all removes links themselves and never descends
  // through them.
  std::error_code ec;
  std::filesystem::remove_all(path, ec);
  if (ec && !is_not_found(ec)) return base::fail(ec);
  return {};
}

IoResult<Path> weakly_canonical_path(const Path& path) {
  std::error_code ec;
  Path absolute = std::filesystem::absolute(path, ec);
  if (ec) return base::fail(ec);
  Path canonical = std::filesystem::weakly_canonical(absolute, ec);
  if (ec) return base::fail(ec);
  Path folded = canonical.lexically_normal();
  while (!folded.has_filename() && folded.has_relative_path()) folded = folded.parent_path();
  return folded;
}

IoResult<std::vector<std::string>> list_folder(const Path& folder) {
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return base::fail(last_error());
  std::vector<std::string> names;
  errno = 0;
  while (dirent* e = ::readdir(dir)) {
    std::string name = e->d_name;
    if (name != "." && name != "..") names.push_back(std::move(name));
  }
  int err = errno;
  ::closedir(dir);
  if (err != 0) return base::fail(std::error_code(err, std::generic_category()));
  return names;
}

FileLock::~FileLock() {
  if (fd_ >= 0) ::close(fd_);  // closing the descriptor releases the lock
}
FileLock::FileLock(FileLock&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
FileLock& FileLock::operator=(FileLock&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

IoResult<FileLock> FileLock::acquire(const Path& lock_file) {
  // O_NOFOLLOW: a link planted at the lock file's name is refused, never
  // followed to create or lock a file elsewhere.
  int fd = ::open(lock_file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return base::fail(last_error());
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    std::error_code ec = errno == EWOULDBLOCK ? std::make_error_code(std::errc::resource_unavailable_try_again)
                                              : last_error();
    ::close(fd);
    return base::fail(ec);
  }
  return FileLock(fd);
}

Path home_folder() {
  const char* home = std::getenv("HOME");
  return home != nullptr && *home != '\0' ? Path(home) : Path("/");
}

Path roaming_app_data_folder() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  if (xdg != nullptr && *xdg == '/') return Path(xdg);
  return home_folder() / ".config";
}

Path documents_folder() {
  // user-dirs.dirs holds lines like XDG_DOCUMENTS_DIR="$HOME/Documents".
  std::ifstream in(roaming_app_data_folder() / "user-dirs.dirs");
  std::string line;
  const std::string key = "XDG_DOCUMENTS_DIR=\"";
  while (std::getline(in, line)) {
    if (line.rfind(key, 0) != 0 || line.size() < key.size() + 1 || line.back() != '"') continue;
    std::string value = line.substr(key.size(), line.size() - key.size() - 1);
    if (value.rfind("$HOME", 0) == 0) return home_folder() / value.substr(value.size() > 5 && value[5] == '/' ? 6 : 5);
    if (!value.empty() && value[0] == '/') return Path(value);
  }
  return home_folder();
}

}  // namespace quen::platform
