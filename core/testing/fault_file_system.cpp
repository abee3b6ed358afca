/*
 * Nearly every operation here runs in two steps: enter numbers and records the call and looks for
 * a planned error, then the operation either returns that error or goes on to inner_. Files opened
 * for writing are wrapped in a Writer, which sends its pieces and flushes through the same enter,
 * so they share the owner's counters and record. The mutex guards this bookkeeping and is released
 * before the inner file system is called. The exception is lock, which consults the refusals
 * alone.
 */
#include "core/testing/fault_file_system.h"

namespace quen::testing {

std::string_view fs_op_name(FsOp op) {
  switch (op) {
    case FsOp::read: return "read";
    case FsOp::write: return "write";
    case FsOp::rename: return "rename";
    case FsOp::sync_folder: return "sync_folder";
    case FsOp::create_folder: return "create_folder";
    case FsOp::remove: return "remove";
    case FsOp::link: return "link";
    case FsOp::open_reader: return "open_reader";
    case FsOp::list: return "list";
    case FsOp::stat: return "stat";
    case FsOp::lock: return "lock";
    case FsOp::open_writer: return "open_writer";
    case FsOp::write_piece: return "write_piece";
    case FsOp::sync_file: return "sync_file";
    case FsOp::rename_no_replace: return "rename_no_replace";
    case FsOp::remove_tree: return "remove_tree";
    case FsOp::canonical: return "canonical";
  }
  return "?";
}

void FaultFileSystem::fail_call(FsOp op, std::size_t nth, std::error_code error) {
  std::lock_guard guard(mutex_);
  // Numbers count from the last reset, not from this call: after three writes, the next one is 4.
  // A number already passed, or 0, never matches, and planning the same number again replaces its
  // error.
  faults_[{op, nth}] = error;
}

void FaultFileSystem::refuse_all(FsOp op, std::error_code error) {
  std::lock_guard guard(mutex_);
  refused_[op] = error;
}

void FaultFileSystem::reset() {
  std::lock_guard guard(mutex_);
  calls_.clear();
  counts_.clear();
  faults_.clear();
  refused_.clear();
}

std::vector<FsCall> FaultFileSystem::calls() const {
  std::lock_guard guard(mutex_);
  return calls_;
}

std::optional<std::error_code> FaultFileSystem::enter(FsOp op, const Path& path, const Path& to) {
  std::lock_guard guard(mutex_);
  // Counting comes before the lookup, so the first call is 1, and a failed call uses up its number
  // too. With write 2 planned, write 1 passes, write 2 gets the error and write 3 passes.
  std::size_t nth = ++counts_[op];
  std::optional<std::error_code> error;
  // A failure planned for this very number wins over a refusal of the whole operation.
  if (auto fault = faults_.find({op, nth}); fault != faults_.end()) {
    error = fault->second;
  } else if (auto refused = refused_.find(op); refused != refused_.end()) {
    error = refused->second;
  }
  // Recorded before the inner call is made, so failed tells only of planned errors; a call that
  // the inner file system itself rejects stays false.
  calls_.push_back(FsCall{op, path, to, nth, error.has_value()});
  return error;
}

IoResult<std::vector<std::uint8_t>> FaultFileSystem::read(const Path& path) {
  if (auto error = enter(FsOp::read, path)) return base::fail(*error);
  return inner_->read(path);
}

IoResult<base::SecureBytes> FaultFileSystem::read_secret(const Path& path) {
  if (auto error = enter(FsOp::read, path)) return base::fail(*error);
  return inner_->read_secret(path);
}

IoStatus FaultFileSystem::read_into(const Path& path, std::vector<std::uint8_t>& out) {
  // On a planned error out keeps what it held, since the inner call is not made.
  if (auto error = enter(FsOp::read, path)) return base::fail(*error);
  return inner_->read_into(path, out);
}

IoResult<std::unique_ptr<base::ByteReader>> FaultFileSystem::open_reader(const Path& path) {
  // Only the opening can be made to fail: the reader handed back is the inner one, so reads
  // through it are neither counted nor recorded.
  if (auto error = enter(FsOp::open_reader, path)) return base::fail(*error);
  return inner_->open_reader(path);
}

IoStatus FaultFileSystem::write(const Path& path, std::span<const std::uint8_t> bytes) {
  if (auto error = enter(FsOp::write, path)) return base::fail(*error);
  return inner_->write(path, bytes);
}

IoStatus FaultFileSystem::rename(const Path& from, const Path& to) {
  if (auto error = enter(FsOp::rename, from, to)) return base::fail(*error);
  return inner_->rename(from, to);
}

IoStatus FaultFileSystem::link(const Path& existing, const Path& new_name) {
  if (auto error = enter(FsOp::link, existing, new_name)) return base::fail(*error);
  return inner_->link(existing, new_name);
}

IoStatus FaultFileSystem::sync_folder(const Path& folder) {
  if (auto error = enter(FsOp::sync_folder, folder)) return base::fail(*error);
  return inner_->sync_folder(folder);
}

IoStatus FaultFileSystem::create_folder(const Path& folder) {
  if (auto error = enter(FsOp::create_folder, folder)) return base::fail(*error);
  return inner_->create_folder(folder);
}

IoStatus FaultFileSystem::remove(const Path& path) {
  if (auto error = enter(FsOp::remove, path)) return base::fail(*error);
  return inner_->remove(path);
}

IoStatus FaultFileSystem::remove_tree(const Path& path) {
  if (auto error = enter(FsOp::remove_tree, path)) return base::fail(*error);
  return inner_->remove_tree(path);
}

IoResult<Path> FaultFileSystem::weakly_canonical(const Path& path) {
  if (auto error = enter(FsOp::canonical, path)) return base::fail(*error);
  return inner_->weakly_canonical(path);
}

IoResult<std::vector<platform::FolderEntry>> FaultFileSystem::list_entries(const Path& folder) {
  if (auto error = enter(FsOp::list, folder)) return base::fail(*error);
  return inner_->list_entries(folder);
}

IoResult<platform::EntryInfo> FaultFileSystem::entry_info(const Path& path) {
  if (auto error = enter(FsOp::stat, path)) return base::fail(*error);
  return inner_->entry_info(path);
}

IoResult<platform::FileLock> FaultFileSystem::lock(const Path& lock_file) {
  {
    // The block ends the guard before the inner lock is taken, so a slow lock does not hold up
    // other calls. As enter is not used, a fail_call for FsOp::lock has no effect.
    std::lock_guard guard(mutex_);
    if (auto refused = refused_.find(FsOp::lock); refused != refused_.end()) return base::fail(refused->second);
  }
  return inner_->lock(lock_file);
}

// Keeps a plain reference to its owner, which must therefore outlive it. Writers of one owner are
// numbered together: after one piece through a first writer, the first piece of a second is
// write_piece 2.
class FaultFileSystem::Writer final : public platform::WritableFile {
 public:
  Writer(FaultFileSystem& owner, Path path, std::unique_ptr<platform::WritableFile> inner)
      : owner_(owner), path_(std::move(path)), inner_(std::move(inner)) {}
  base::Expected<void, std::string> write(std::span<const std::uint8_t> bytes) override {
    // This interface reports text, so only the message of the planned error survives; sync keeps
    // the code.
    if (auto error = owner_.enter(FsOp::write_piece, path_)) return base::fail(error->message());
    return inner_->write(bytes);
  }
  IoStatus sync() override {
    if (auto error = owner_.enter(FsOp::sync_file, path_)) return base::fail(*error);
    return inner_->sync();
  }

 private:
  FaultFileSystem& owner_;
  Path path_;
  std::unique_ptr<platform::WritableFile> inner_;
};

IoResult<std::unique_ptr<platform::WritableFile>> FaultFileSystem::open_writer(const Path& path) {
  if (auto error = enter(FsOp::open_writer, path)) return base::fail(*error);
  auto inner = inner_->open_writer(path);
  if (!inner) return base::fail(inner.error());
  return std::unique_ptr<platform::WritableFile>(std::make_unique<Writer>(*this, path, std::move(*inner)));
}

IoStatus FaultFileSystem::rename_no_replace(const Path& from, const Path& to) {
  if (auto error = enter(FsOp::rename_no_replace, from, to)) return base::fail(*error);
  return inner_->rename_no_replace(from, to);
}

}  // namespace quen::testing
