/*
 * Implements the FileSystem calls twice over: helpers built on the virtual calls, which work the
 * same for any implementation, and RealFileSystem, which passes each call to the platform's file
 * functions. Errors travel up unchanged as error codes, except where a yes-or-no helper turns them
 * into false or a removal accepts a missing path. Streams are handed out as owning pointers to the
 * base interfaces, so callers never see the concrete classes.
 */
#include "platform/file_system.h"

#include "platform/file_streams.h"

#include <cerrno>
#include <cstring>
#include <optional>

namespace quen::platform {

namespace {

// An adapter: FileWriter is a plain ByteWriter, while callers of `open_writer` need `sync` on the
// interface as well.
class RealWritableFile final : public WritableFile {
 public:
  explicit RealWritableFile(std::unique_ptr<FileWriter> file) : file_(std::move(file)) {}
  base::Expected<void, std::string> write(std::span<const std::uint8_t> bytes) override { return file_->write(bytes); }
  IoStatus sync() override { return file_->sync(); }

 private:
  std::unique_ptr<FileWriter> file_;
};

class OwnedBytesReader final : public base::ByteReader {
 public:
  explicit OwnedBytesReader(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)), reader_(bytes_) {}
  base::Expected<std::size_t, std::string> read(std::span<std::uint8_t> out) override { return reader_.read(out); }

 private:
  // Must stay declared before `reader_`: members are initialised in declaration order, and
  // `reader_` is built from these bytes.
  std::vector<std::uint8_t> bytes_;
  base::MemoryReader reader_;
};
}  // namespace

IoResult<std::vector<std::string>> FileSystem::list_folder(const Path& folder) {
  auto entries = list_entries(folder);
  if (!entries) return base::fail(entries.error());
  std::vector<std::string> names;
  names.reserve(entries->size());
  // The names are moved out, which is fine because the entries are local and dropped on return.
  for (FolderEntry& entry : *entries) names.push_back(std::move(entry.name));
  return names;
}

// A missing path is a successful result of kind `missing`, not an error.
IoResult<EntryKind> FileSystem::entry_kind(const Path& path) {
  auto info = entry_info(path);
  if (!info) return base::fail(info.error());
  return info->kind;
}

bool FileSystem::exists(const Path& path) {
  auto info = entry_info(path);
  // A failed look gives false too, so false alone does not prove that the name is free.
  return info && info->kind != EntryKind::missing;
}

bool FileSystem::is_file(const Path& path) {
  auto info = entry_info(path);
  return info && info->kind == EntryKind::file;
}

bool FileSystem::is_folder(const Path& path) {
  auto info = entry_info(path);
  if (!info) return false;
  if (info->kind == EntryKind::folder) return true;
  if (info->kind != EntryKind::link) return false;
  // The entry's own kind only says "link", so the path is resolved and the result looked at
  // afresh. A link to a file, or one that cannot be resolved, ends as false.
  auto target = weakly_canonical(path);
  if (!target) return false;
  auto resolved = entry_info(*target);
  return resolved && resolved->kind == EntryKind::folder;
}

IoStatus FileSystem::write_atomically(const Path& target, std::span<const std::uint8_t> bytes) {
  Path beside = target;
  // Appends to the name itself: "a/b.md" becomes "a/b.md.new", in the same folder, so the rename
  // stays within one file system.
  beside += ".new";
  // The order matters: `write` flushes the data before the rename exposes it under the target's
  // name, and the folder flush then makes the new name durable.
  if (auto written = write(beside, bytes); !written) return written;
  if (auto renamed = rename(beside, target); !renamed) return renamed;
  Path folder = target.parent_path();
  // A bare name such as "b.md" has an empty parent, which stands for the current folder.
  if (folder.empty()) folder = ".";
  return sync_folder(folder);
}

bool is_link_refused(const std::error_code& error) {
  // Error numbers only mean errno values in these two categories; the same number in another
  // category could mean anything.
  if (error.category() != std::generic_category() && error.category() != std::system_category()) return false;
  const int e = error.value();
  return e == EPERM || e == EXDEV || e == ENOTSUP || e == EOPNOTSUPP || e == EMLINK;
}

IoResult<std::vector<std::uint8_t>> RealFileSystem::read(const Path& path) { return read_file(path); }

IoResult<base::SecureBytes> RealFileSystem::read_secret(const Path& path) { return read_secret_file(path); }

IoStatus RealFileSystem::read_into(const Path& path, std::vector<std::uint8_t>& out) {
  return read_file_into(path, out);
}

IoStatus FileSystem::read_into(const Path& path, std::vector<std::uint8_t>& out) {
  auto bytes = read(path);
  if (!bytes) return base::fail(bytes.error());
  // Replaces the vector's memory instead of reusing it; RealFileSystem overrides this method to
  // read into `out` directly. When `read` fails, `out` is left untouched here.
  out = std::move(*bytes);
  return {};
}

std::unique_ptr<base::ByteReader> owned_bytes_reader(std::vector<std::uint8_t> bytes) {
  return std::make_unique<OwnedBytesReader>(std::move(bytes));
}

IoResult<std::unique_ptr<base::ByteReader>> RealFileSystem::open_reader(const Path& path) {
  auto file = open_file_reader(path);
  if (!file) return base::fail(file.error());
  return std::unique_ptr<base::ByteReader>(std::move(*file));
}

IoResult<std::unique_ptr<WritableFile>> RealFileSystem::open_writer(const Path& path) {
  auto file = open_file_writer(path);
  if (!file) return base::fail(file.error());
  return std::unique_ptr<WritableFile>(std::make_unique<RealWritableFile>(std::move(*file)));
}

IoStatus RealFileSystem::rename_no_replace(const Path& from, const Path& to) {
  // The qualifier is needed: inside the class the plain name finds this method, which would call
  // itself without end. The same holds for `remove_tree`, `sync_folder` and `entry_info` below.
  return platform::rename_no_replace(from, to);
}

IoStatus RealFileSystem::write(const Path& path, std::span<const std::uint8_t> bytes) {
  return write_file_durably(path, bytes);
}

IoStatus RealFileSystem::rename(const Path& from, const Path& to) { return rename_file(from, to); }

IoStatus RealFileSystem::link(const Path& existing, const Path& new_name) { return link_file(existing, new_name); }

IoStatus RealFileSystem::remove(const Path& path) {
  auto removed = remove_file(path);
  // Makes removal repeatable: a second call on the same path succeeds as well.
  if (!removed && is_not_found(removed.error())) return {};
  return removed;
}

IoStatus RealFileSystem::remove_tree(const Path& path) { return platform::remove_tree(path); }

IoStatus RealFileSystem::sync_folder(const Path& folder) { return platform::sync_folder(folder); }

IoStatus RealFileSystem::create_folder(const Path& folder) { return create_folders(folder); }

IoResult<std::vector<FolderEntry>> RealFileSystem::list_entries(const Path& folder) {
  return list_folder_entries(folder);
}

IoResult<EntryInfo> RealFileSystem::entry_info(const Path& path) { return platform::entry_info(path); }

IoResult<Path> RealFileSystem::weakly_canonical(const Path& path) { return weakly_canonical_path(path); }

IoResult<FileLock> RealFileSystem::lock(const Path& lock_file) { return FileLock::acquire(lock_file); }

FileSystem& real_file_system() {
  // Built on first use, which the language makes safe across threads.
  static RealFileSystem real;
  return real;
}

std::shared_ptr<FileSystem> shared_real_file_system() {
  // Shares ownership with an empty pointer, so the handle points at the static object but has no
  // count and never deletes it.
  return std::shared_ptr<FileSystem>(std::shared_ptr<FileSystem>(), &real_file_system());
}

}  // namespace quen::platform
