#pragma once
// A FileSystem for tests that passes every call on to another one, records
// each call, and can fail chosen calls: the n-th call of a given operation
// fails with a chosen error, without reaching the inner file system.
// Thread-safe (one mutex).
#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/vault/file_system.h"

namespace quen::vault {

// `write_piece` and `sync_file` are the calls of a writer from open_writer.
enum class FsOp { read, write, rename, sync_folder, create_folder, remove, open_writer, write_piece, sync_file,
                  open_reader, rename_no_replace };
std::string_view fs_op_name(FsOp op);

struct FsCall {
  FsOp op;
  Path path;
  Path to;              // rename only
  std::size_t nth = 0;  // 1 for the first call of this operation since the last reset
  bool failed = false;  // true when this call was made to fail
};

class FaultFileSystem final : public FileSystem {
 public:
  explicit FaultFileSystem(std::shared_ptr<FileSystem> inner) : inner_(std::move(inner)) {}

  // The `nth` call (from 1, counted since the last reset) of `op` fails with
  // `error` and is not passed on.
  void fail_call(FsOp op, std::size_t nth, std::error_code error);
  // Drops the recorded calls, the counters and every planned failure.
  void reset();
  std::vector<FsCall> calls() const;

  FsResult<std::vector<std::uint8_t>> read(const Path& path) override;
  FsStatus write(const Path& path, std::span<const std::uint8_t> bytes) override;
  FsStatus rename(const Path& from, const Path& to) override;
  FsStatus sync_folder(const Path& folder) override;
  FsStatus create_folder(const Path& folder) override;
  FsStatus remove(const Path& path) override;
  FsResult<std::unique_ptr<WritableFile>> open_writer(const Path& path) override;
  FsResult<std::unique_ptr<base::ByteReader>> open_reader(const Path& path) override;
  FsStatus rename_no_replace(const Path& from, const Path& to) override;

 private:
  class Writer;

  // Records the call; the planned error when it is to fail.
  std::optional<std::error_code> enter(FsOp op, const Path& path, const Path& to = {});

  std::shared_ptr<FileSystem> inner_;
  mutable std::mutex mutex_;
  std::vector<FsCall> calls_;
  std::map<FsOp, std::size_t> counts_;
  std::map<std::pair<FsOp, std::size_t>, std::error_code> faults_;
};

}  // namespace quen::vault
