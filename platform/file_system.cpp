#include "platform/file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>

namespace quen::platform {

namespace {
std::error_code last_error() { return {errno, std::generic_category()}; }

// A reader over an open descriptor with a read buffer of 8192 bytes. It owns
// the descriptor; the first read failure is kept and given again.
class DescriptorReader final : public base::ByteReader {
 public:
  explicit DescriptorReader(int fd) : fd_(fd) {}
  ~DescriptorReader() override { ::close(fd_); }
  DescriptorReader(const DescriptorReader&) = delete;
  DescriptorReader& operator=(const DescriptorReader&) = delete;

  base::Expected<std::size_t, std::string> read(std::span<std::uint8_t> out) override {
    if (pos_ == len_) {
      if (failed_) return base::fail(*failed_);
      ssize_t n;
      do {
        n = ::read(fd_, buffer_, sizeof buffer_);
      } while (n < 0 && errno == EINTR);
      if (n < 0) {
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

 private:
  int fd_;
  std::uint8_t buffer_[8192];
  std::size_t pos_ = 0;
  std::size_t len_ = 0;
  std::optional<std::string> failed_;
};
}  // namespace

IoResult<std::vector<std::string>> FileSystem::list_folder(const Path& folder) {
  auto entries = list_entries(folder);
  if (!entries) return base::fail(entries.error());
  std::vector<std::string> names;
  names.reserve(entries->size());
  for (FolderEntry& entry : *entries) names.push_back(std::move(entry.name));
  return names;
}

IoResult<EntryKind> FileSystem::entry_kind(const Path& path) {
  auto info = entry_info(path);
  if (!info) return base::fail(info.error());
  return info->kind;
}

IoStatus FileSystem::write_atomically(const Path& target, std::span<const std::uint8_t> bytes) {
  Path beside = target;
  beside += ".new";
  if (auto written = write(beside, bytes); !written) return written;
  if (auto renamed = rename(beside, target); !renamed) return renamed;
  Path folder = target.parent_path();
  if (folder.empty()) folder = ".";
  return sync_folder(folder);
}

bool is_link_refused(const std::error_code& error) {
  if (error.category() != std::generic_category() && error.category() != std::system_category()) return false;
  const int e = error.value();
  return e == EPERM || e == EXDEV || e == ENOTSUP || e == EOPNOTSUPP || e == EMLINK;
}

IoResult<std::vector<std::uint8_t>> RealFileSystem::read(const Path& path) { return read_file(path); }

IoResult<base::SecureBytes> RealFileSystem::read_secret(const Path& path) { return read_secret_file(path); }

IoResult<std::unique_ptr<base::ByteReader>> RealFileSystem::open_reader(const Path& path) {
  auto fd = open_for_reading(path);
  if (!fd) return base::fail(fd.error());
  return std::unique_ptr<base::ByteReader>(std::make_unique<DescriptorReader>(*fd));
}

IoStatus RealFileSystem::write(const Path& path, std::span<const std::uint8_t> bytes) {
  return write_file_durably(path, bytes);
}

IoStatus RealFileSystem::rename(const Path& from, const Path& to) { return rename_file(from, to); }

IoStatus RealFileSystem::link(const Path& existing, const Path& new_name) { return link_file(existing, new_name); }

IoStatus RealFileSystem::remove(const Path& path) {
  auto removed = remove_file(path);
  if (!removed && is_not_found(removed.error())) return {};
  return removed;
}

IoStatus RealFileSystem::sync_folder(const Path& folder) { return platform::sync_folder(folder); }

IoStatus RealFileSystem::create_folder(const Path& folder) { return create_folders(folder); }

IoResult<std::vector<FolderEntry>> RealFileSystem::list_entries(const Path& folder) {
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return base::fail(last_error());
  std::vector<FolderEntry> entries;
  std::error_code failure;
  errno = 0;
  while (dirent* e = ::readdir(dir)) {
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    struct stat st {};
    if (::fstatat(::dirfd(dir), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno == ENOENT) {  // removed while listed
        errno = 0;
        continue;
      }
      failure = last_error();
      break;
    }
    FolderEntry entry;
    entry.name = std::move(name);
    entry.kind = S_ISREG(st.st_mode) ? EntryKind::file : S_ISDIR(st.st_mode) ? EntryKind::folder : EntryKind::other;
    entry.size = static_cast<std::uint64_t>(st.st_size);
    entries.push_back(std::move(entry));
    errno = 0;
  }
  if (!failure && errno != 0) failure = last_error();
  ::closedir(dir);
  if (failure) return base::fail(failure);
  return entries;
}

IoResult<EntryInfo> RealFileSystem::entry_info(const Path& path) { return platform::entry_info(path); }

IoResult<FileLock> RealFileSystem::lock(const Path& lock_file) { return FileLock::acquire(lock_file); }

FileSystem& real_file_system() {
  static RealFileSystem real;
  return real;
}

std::shared_ptr<FileSystem> shared_real_file_system() {
  return std::shared_ptr<FileSystem>(std::shared_ptr<FileSystem>(), &real_file_system());
}

}  // namespace quen::platform
