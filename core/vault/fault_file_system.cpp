/*
 * Puts a counting and recording step in front of another file system. An operation first goes
 * through enter, which numbers it, looks for a planned failure and adds it to the record; a
 * planned failure ends the call there, otherwise the inner file system does the work. Writers
 * handed out by open_writer report back to the same enter, so their pieces and flushes share its
 * counters and record. The mutex covers just this bookkeeping and is free again before the inner
 * call starts.
 */
#include "core/vault/fault_file_system.h"

namespace quen::vault {

std::string_view fs_op_name(FsOp op) {
  switch (op) {
    case FsOp::read: return "read";
    case FsOp::write: return "write";
    case FsOp::rename: return "rename";
    case FsOp::sync_folder: return "sync_folder";
    case FsOp::create_folder: return "create_folder";
    case FsOp::remove: return "remove";
    case FsOp::open_writer: return "open_writer";
    case FsOp::write_piece: return "write_piece";
    case FsOp::sync_file: return "sync_file";
    case FsOp::open_reader: return "open_reader";
    case FsOp::rename_no_replace: return "rename_no_replace";
  }
  return "?";
}

void FaultFileSystem::fail_call(FsOp op, std::size_t nth, std::error_code error) {
  std::lock_guard guard(mutex_);
  // Planning the same operation and number twice keeps the later error. A number the counter has
  // already passed cannot match until reset, which also drops the plan.
  faults_[{op, nth}] = error;
}

void FaultFileSystem::reset() {
  std::lock_guard guard(mutex_);
  calls_.clear();
  counts_.clear();
  faults_.clear();
}

std::vector<FsCall> FaultFileSystem::calls() const {
  std::lock_guard guard(mutex_);
  return calls_;
}

// With a failure planned for write number 2, the first write gets nth 1 and an empty result, the
// second gets nth 2 and the planned error.
std::optional<std::error_code> FaultFileSystem::enter(FsOp op, const Path& path, const Path& to) {
  std::lock_guard guard(mutex_);
  // A missing counter starts at zero, so the first call is number 1 and a failure planned for 0
  // would not match.
  std::size_t nth = ++counts_[op];
  auto fault = faults_.find({op, nth});
  // Recorded before the inner call runs, so failed marks planned failures; an error from the inner
  // file system leaves it false.
  calls_.push_back(FsCall{op, path, to, nth, fault != faults_.end()});
  if (fault == faults_.end()) return std::nullopt;
  return fault->second;
}

FsResult<std::vector<std::uint8_t>> FaultFileSystem::read(const Path& path) {
  if (auto error = enter(FsOp::read, path)) return base::fail(*error);
  return inner_->read(path);
}

FsStatus FaultFileSystem::write(const Path& path, std::span<const std::uint8_t> bytes) {
  if (auto error = enter(FsOp::write, path)) return base::fail(*error);
  return inner_->write(path, bytes);
}

FsStatus FaultFileSystem::rename(const Path& from, const Path& to) {
  if (auto error = enter(FsOp::rename, from, to)) return base::fail(*error);
  return inner_->rename(from, to);
}

FsStatus FaultFileSystem::sync_folder(const Path& folder) {
  if (auto error = enter(FsOp::sync_folder, folder)) return base::fail(*error);
  return inner_->sync_folder(folder);
}

FsStatus FaultFileSystem::create_folder(const Path& folder) {
  if (auto error = enter(FsOp::create_folder, folder)) return base::fail(*error);
  return inner_->create_folder(folder);
}

FsStatus FaultFileSystem::remove(const Path& path) {
  if (auto error = enter(FsOp::remove, path)) return base::fail(*error);
  return inner_->remove(path);
}

// A writer whose every piece and flush is a call that can be made to fail.
class FaultFileSystem::Writer final : public WritableFile {
 public:
  // The writer keeps a reference to its file system, which must therefore outlive it.
  Writer(FaultFileSystem& owner, Path path, std::unique_ptr<WritableFile> inner)
      : owner_(owner), path_(std::move(path)), inner_(std::move(inner)) {}
  base::Expected<void, std::string> write(std::span<const std::uint8_t> bytes) override {
    // Pieces are numbered across all open writers, not per file. This interface reports errors as
    // text, so the planned code becomes its message.
    if (auto error = owner_.enter(FsOp::write_piece, path_)) return base::fail(error->message());
    return inner_->write(bytes);
  }
  FsStatus sync() override {
    if (auto error = owner_.enter(FsOp::sync_file, path_)) return base::fail(*error);
    return inner_->sync();
  }

 private:
  FaultFileSystem& owner_;
  Path path_;
  std::unique_ptr<WritableFile> inner_;
};

FsResult<std::unique_ptr<WritableFile>> FaultFileSystem::open_writer(const Path& path) {
  if (auto error = enter(FsOp::open_writer, path)) return base::fail(*error);
  // Opening can still fail here for the inner file system's own reasons; that error goes back
  // unchanged and no wrapper is made.
  auto inner = inner_->open_writer(path);
  if (!inner) return base::fail(inner.error());
  return std::unique_ptr<WritableFile>(std::make_unique<Writer>(*this, path, std::move(*inner)));
}

FsResult<std::unique_ptr<base::ByteReader>> FaultFileSystem::open_reader(const Path& path) {
  if (auto error = enter(FsOp::open_reader, path)) return base::fail(*error);
  return inner_->open_reader(path);
}

FsStatus FaultFileSystem::rename_no_replace(const Path& from, const Path& to) {
  if (auto error = enter(FsOp::rename_no_replace, from, to)) return base::fail(*error);
  return inner_->rename_no_replace(from, to);
}

}  // namespace quen::vault
