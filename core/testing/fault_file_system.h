#pragma once
// A FileSystem for tests that passes every call on to another one, records
// each call, and can fail chosen calls: the n-th call of a given operation
// fails with a chosen error, without reaching the inner file system; or every
// call of an operation does (refuse_all). Thread-safe (one mutex).
#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/file_system.h"

namespace quen::testing {

using platform::FileSystem;
using platform::IoResult;
using platform::IoStatus;
using platform::Path;

// `read` counts read and read_secret; `write_piece` and `sync_file` are the
// calls of a writer from open_writer; `list` is
// list_entries; `stat` is entry_info; `canonical` is weakly_canonical. `lock` (the folder lock, taken when a
// store opens) is neither recorded nor counted, so the calls of an operation
// are those it makes itself; refuse_all(FsOp::lock, ...) still fails it.
enum class FsOp {
  read, write, rename, sync_folder, create_folder, remove, link, open_reader, list, stat, lock,
  open_writer, write_piece, sync_file, rename_no_replace, remove_tree, canonical
};
std::string_view fs_op_name(FsOp op);

struct FsCall {
  FsOp op;
  Path path;
  Path to;              // rename and link only: the new name
  std::size_t nth = 0;  // 1 for the first call of this operation since the last reset
  bool failed = false;  // true when this call was made to fail
};

class FaultFileSystem final : public FileSystem {
 public:
  explicit FaultFileSystem(std::shared_ptr<FileSystem> inner) : inner_(std::move(inner)) {}

  // The `nth` call (from 1, counted since the last reset) of `op` fails with
  // `error` and is not passed on.
  void fail_call(FsOp op, std::size_t nth, std::error_code error);
  // Every call of `op` fails with `error` until the next reset (a file
  // system without links: refuse_all(FsOp::link, EPERM)).
  void refuse_all(FsOp op, std::error_code error);
  // Drops the recorded calls, the counters and every planned failure.
  void reset();
  std::vector<FsCall> calls() const;

  IoResult<std::vector<std::uint8_t>> read(const Path& path) override;
  IoResult<base::SecureBytes> read_secret(const Path& path) override;
  IoStatus read_into(const Path& path, std::vector<std::uint8_t>& out) override;  // counted as a read
  IoResult<std::unique_ptr<base::ByteReader>> open_reader(const Path& path) override;
  IoStatus write(const Path& path, std::span<const std::uint8_t> bytes) override;
  IoResult<std::unique_ptr<platform::WritableFile>> open_writer(const Path& path) override;
  IoStatus rename(const Path& from, const Path& to) override;
  IoStatus rename_no_replace(const Path& from, const Path& to) override;
  IoStatus link(const Path& existing, const Path& new_name) override;
  IoStatus remove(const Path& path) override;
  IoStatus remove_tree(const Path& path) override;
  IoStatus sync_folder(const Path& folder) override;
  IoStatus create_folder(const Path& folder) override;
  IoResult<std::vector<platform::FolderEntry>> list_entries(const Path& folder) override;
  IoResult<platform::EntryInfo> entry_info(const Path& path) override;
  IoResult<Path> weakly_canonical(const Path& path) override;
  IoResult<platform::FileLock> lock(const Path& lock_file) override;

 private:
  class Writer;
  // Records the call; the planned error when it is to fail.
  std::optional<std::error_code> enter(FsOp op, const Path& path, const Path& to = {});

  std::shared_ptr<FileSystem> inner_;
  mutable std::mutex mutex_;
  std::vector<FsCall> calls_;
  std::map<FsOp, std::size_t> counts_;
  std::map<std::pair<FsOp, std::size_t>, std::error_code> faults_;
  std::map<FsOp, std::error_code> refused_;
};

// A FileSystem that passes every call on to another one: a base for doubles
// that change one or two calls.
class ForwardingFileSystem : public FileSystem {
 public:
  explicit ForwardingFileSystem(FileSystem& inner = platform::real_file_system()) : inner_(inner) {}

  IoResult<std::vector<std::uint8_t>> read(const Path& path) override { return inner_.read(path); }
  IoResult<base::SecureBytes> read_secret(const Path& path) override { return inner_.read_secret(path); }
  IoResult<std::unique_ptr<base::ByteReader>> open_reader(const Path& path) override {
    return inner_.open_reader(path);
  }
  IoStatus write(const Path& path, std::span<const std::uint8_t> bytes) override { return inner_.write(path, bytes); }
  IoResult<std::unique_ptr<platform::WritableFile>> open_writer(const Path& path) override {
    return inner_.open_writer(path);
  }
  IoStatus rename(const Path& from, const Path& to) override { return inner_.rename(from, to); }
  IoStatus rename_no_replace(const Path& from, const Path& to) override { return inner_.rename_no_replace(from, to); }
  IoStatus link(const Path& existing, const Path& new_name) override { return inner_.link(existing, new_name); }
  IoStatus remove(const Path& path) override { return inner_.remove(path); }
  IoStatus remove_tree(const Path& path) override { return inner_.remove_tree(path); }
  IoStatus sync_folder(const Path& folder) override { return inner_.sync_folder(folder); }
  IoStatus create_folder(const Path& folder) override { return inner_.create_folder(folder); }
  IoResult<std::vector<platform::FolderEntry>> list_entries(const Path& folder) override {
    return inner_.list_entries(folder);
  }
  IoResult<platform::EntryInfo> entry_info(const Path& path) override { return inner_.entry_info(path); }
  IoResult<Path> weakly_canonical(const Path& path) override { return inner_.weakly_canonical(path); }
  IoResult<platform::FileLock> lock(const Path& lock_file) override { return inner_.lock(lock_file); }

 private:
  FileSystem& inner_;
};

}  // namespace quen::testing

// The store's tests name these from the store's namespace.
namespace quen::vault {
using quen::testing::FaultFileSystem;
using quen::testing::FsCall;
using quen::testing::FsOp;
using quen::testing::fs_op_name;
}  // namespace quen::vault
