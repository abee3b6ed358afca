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
// Folders made with `create_folder` or `add_folder` are durable at once.
// Paths are taken as they are (no "." or ".." handling). Thread-safe.
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "core/vault/file_system.h"

namespace quen::vault {

class PowerLossFileSystem final : public FileSystem {
 public:
  explicit PowerLossFileSystem(std::uint32_t seed = 1) : random_(seed) {}

  // Set-up outside any cut: a durable folder, or a durable file in one.
  void add_folder(const Path& folder);
  void put_durable(const Path& path, std::span<const std::uint8_t> bytes);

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

  FsResult<std::vector<std::uint8_t>> read(const Path& path) override;
  FsStatus write(const Path& path, std::span<const std::uint8_t> bytes) override;
  FsStatus rename(const Path& from, const Path& to) override;
  FsStatus sync_folder(const Path& folder) override;
  FsStatus create_folder(const Path& folder) override;
  FsStatus remove(const Path& path) override;
  // A writer collects its pieces; its `sync` is one `write` of them all, so
  // nothing of the file is on the disk before it.
  FsResult<std::unique_ptr<WritableFile>> open_writer(const Path& path) override;
  FsResult<std::unique_ptr<base::ByteReader>> open_reader(const Path& path) override;
  FsStatus rename_no_replace(const Path& from, const Path& to) override;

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
    enum Kind { link, unlink, move } kind;
    Path folder;
    std::string name;
    std::size_t inode = 0;
    Path to_folder;  // move only
    std::string to_name;
  };

  // Counts the call; true when the power is (now) off. `torn` runs once, for
  // the call at which the power goes off.
  bool powered_off_at_call();
  void apply(const Change& change);
  Folder* folder_of(const Path& path);
  const Folder* folder_of(const Path& path) const;

  mutable std::mutex mutex_;
  std::mt19937 random_;
  std::map<Path, Folder> folders_;
  std::vector<Inode> inodes_;
  std::vector<Change> pending_;
  std::optional<std::size_t> cut_at_;
  std::size_t calls_ = 0;
  bool off_ = false;
};

}  // namespace quen::vault
