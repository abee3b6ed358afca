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
  }
  return "?";
}

void FaultFileSystem::fail_call(FsOp op, std::size_t nth, std::error_code error) {
  std::lock_guard guard(mutex_);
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

std::optional<std::error_code> FaultFileSystem::enter(FsOp op, const Path& path, const Path& to) {
  std::lock_guard guard(mutex_);
  std::size_t nth = ++counts_[op];
  auto fault = faults_.find({op, nth});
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

}  // namespace quen::vault
