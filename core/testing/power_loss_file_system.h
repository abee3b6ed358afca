#pragma once
// A FileSystem for tests that lives in memory and can lose power.
//
// It keeps, for every file, the data last made durable (by the flush that
// ends each `write`) and, for every folder, the entries last made durable (by
// `sync_folder` of that folder). Cutting the power at a call tears that call
// (a `write` leaves a random prefix of its bytes, not flushed; a rename or
// removal does not happen) and fails it and every later call with EIO. When
// the power comes back, everything that was not durable is dropped: each
// folder gets back its durable entries, each file its durable data.
// Optionally the first few folder changes made since the last flush are kept,
// in the order they were made (a journaling file system may have written
// them on its own); renames are kept whole or not at all.
//
// A `write` gives the name a new file (as the real one does: it removes any
// leftover first), so an old file kept under the name by a cut keeps its
// durable data. A `link` is a folder change like a creation: lost in a cut
// until its folder is flushed. A rename between two names of one file does
// nothing, as rename(2).
//
// Folders made with `create_folder` or `add_folder` are durable at once.
// `remove_tree` of a folder takes the folder and all below it away as one
// change of its parent folder: lost in a cut until the parent is flushed
// (the whole tree then comes back as it was durably); of a file it is
// `remove`. `weakly_canonical` folds the path lexically (there are no links).
// Locks are not modelled: `lock` takes the operating system's lock at the
// same path. Paths are taken as they are (no "." or ".." handling).
// Thread-safe.
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "platform/file_system.h"

namespace quen::testing {

using platform::FileSystem;
using platform::IoResult;
using platform::IoStatus;
using platform::Path;

class PowerLossFileSystem final : public FileSystem {
 public:
  explicit PowerLossFileSystem(std::uint32_t seed = 1) : random_(seed) {}

  // Set-up outside any cut: a durable folder, or a durable file in one.
  void add_folder(const Path& folder);
  void put_durable(const Path& path, std::span<const std::uint8_t> bytes);

  // From now on every `link` fails with `error` (a file system without
  // links); the call is still counted.
  void refuse_links(std::error_code error);

  // The power goes off at call number `call` from now (0: the next call).
  void cut_power_at(std::size_t call);
  bool power_is_off() const;
  // Calls made since the last cut_power_at or restore_power.
  std::size_t calls_made() const;
  // Folder changes (creations, renames, removals) made and not yet flushed.
  std::size_t pending_folder_changes() const;
  // Power back on with only durable state, plus the first `keep_pending`
  // folder changes not yet flushed. No cut is planned afterwards.
  void restore_power(std::size_t keep_pending = 0);

  // What a read would give now, without counting as a call.
  std::optional<std::vector<std::uint8_t>> peek(const Path& path) const;
  std::vector<std::string> names_in(const Path& folder) const;

  IoResult<std::vector<std::uint8_t>> read(const Path& path) override;
  IoResult<base::SecureBytes> read_secret(const Path& path) override;
  IoResult<std::unique_ptr<base::ByteReader>> open_reader(const Path& path) override;
  IoStatus write(const Path& path, std::span<const std::uint8_t> bytes) override;
  // A writer collects its pieces; its `sync` is one `write` of them all, so
  // nothing of the file is on the disk before it.
  IoResult<std::unique_ptr<platform::WritableFile>> open_writer(const Path& path) override;
  IoStatus rename(const Path& from, const Path& to) override;
  IoStatus rename_no_replace(const Path& from, const Path& to) override;
  IoStatus link(const Path& existing, const Path& new_name) override;
  IoStatus sync_folder(const Path& folder) override;
  IoStatus create_folder(const Path& folder) override;
  IoStatus remove(const Path& path) override;
  IoStatus remove_tree(const Path& path) override;
  IoResult<std::vector<platform::FolderEntry>> list_entries(const Path& folder) override;
  IoResult<platform::EntryInfo> entry_info(const Path& path) override;
  IoResult<Path> weakly_canonical(const Path& path) override;
  IoResult<platform::FileLock> lock(const Path& lock_file) override;

 private:
  struct Inode {
    std::vector<std::uint8_t> data;
    std::vector<std::uint8_t> durable;
  };
  struct Folder {
    std::map<std::string, std::size_t> entries;
    std::map<std::string, std::size_t> durable;
  };
  struct Change {
    enum Kind { link, unlink, move, remove_folder } kind;
    Path folder;
    std::string name;
    std::size_t inode = 0;
    Path to_folder;  // move only
    std::string to_name;
    std::map<Path, Folder> tree;  // remove_folder only: the folders taken away
  };

  // Counts the call; true when the power is (now) off. `torn` runs once, for
  // the call at which the power goes off.
  bool powered_off_at_call();
  // The bytes a read of `path` gives now (no call counted), or its error.
  IoResult<const std::vector<std::uint8_t>*> find_file(const Path& path) const;
  // Takes the folder and every folder below it out of folders_.
  std::map<Path, Folder> take_tree(const Path& folder);
  void apply(const Change& change);
  Folder* folder_of(const Path& path);
  const Folder* folder_of(const Path& path) const;

  mutable std::mutex mutex_;
  std::mt19937 random_;
  std::map<Path, Folder> folders_;
  std::vector<Inode> inodes_;
  std::vector<Change> pending_;
  std::optional<std::size_t> cut_at_;
  std::optional<std::error_code> link_refusal_;
  std::size_t calls_ = 0;
  bool off_ = false;
};

}  // namespace quen::testing

// The store's tests name it from the store's namespace.
namespace quen::vault {
using quen::testing::PowerLossFileSystem;
}  // namespace quen::vault
