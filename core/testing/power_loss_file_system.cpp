/*
 * Simulates a disk in memory so that tests can stop it at a chosen call and see what survives.
 * Folders map names to indexes into one inode list, and folders and inodes both hold a live state
 * beside a durable one. An operation such as rename first passes powered_off_at_call, then changes
 * the live entries and records the change in pending_, until sync_folder makes the folder durable.
 * restore_power goes back to the durable state and replays a prefix of pending_. mutex_ is not
 * recursive: private helpers expect it held, and public methods that lock it must let go before
 * calling each other.
 */
#include "core/testing/power_loss_file_system.h"

#include <algorithm>
#include <cstring>

namespace quen::testing {

namespace {
std::error_code eio() { return std::make_error_code(std::errc::io_error); }
std::error_code enoent() { return std::make_error_code(std::errc::no_such_file_or_directory); }

// A reader over its own copy of a file's bytes.
class CopyReader final : public base::ByteReader {
 public:
  explicit CopyReader(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}
  base::Expected<std::size_t, std::string> read(std::span<std::uint8_t> out) override {
    // pos_ never passes bytes_.size(), because n is capped by what is left, so the subtraction
    // cannot wrap. With 10 bytes and a 4-byte buffer the reads give 4, 4, 2 and then 0 at the end.
    const std::size_t n = std::min(out.size(), bytes_.size() - pos_);
    if (n > 0) std::memcpy(out.data(), bytes_.data() + pos_, n);
    pos_ += n;
    return n;
  }

 private:
  std::vector<std::uint8_t> bytes_;
  std::size_t pos_ = 0;
};
}  // namespace

// Looks up the parent folder only; the caller still has to find the file name in it. Map nodes do
// not move, so the pointer holds while the folder stays in folders_, but it must not be used after
// the lock is released.
PowerLossFileSystem::Folder* PowerLossFileSystem::folder_of(const Path& path) {
  auto it = folders_.find(path.parent_path());
  return it == folders_.end() ? nullptr : &it->second;
}
const PowerLossFileSystem::Folder* PowerLossFileSystem::folder_of(const Path& path) const {
  auto it = folders_.find(path.parent_path());
  return it == folders_.end() ? nullptr : &it->second;
}

void PowerLossFileSystem::add_folder(const Path& folder) {
  std::lock_guard guard(mutex_);
  for (Path p = folder; !p.empty(); p = p.parent_path()) {
    folders_.try_emplace(p);
    // The parent of a root path is the root itself, so the loop would not end without this. "/a/b"
    // adds "/a/b", "/a" and "/", while a relative "a/b" stops at the empty path.
    if (p == p.parent_path()) break;
  }
}

void PowerLossFileSystem::put_durable(const Path& path, std::span<const std::uint8_t> bytes) {
  std::lock_guard guard(mutex_);
  // The subscript adds the parent folder if it is absent, but not the folders above it.
  Folder& folder = folders_[path.parent_path()];
  const std::string name = path.filename().string();
  auto it = folder.entries.find(name);
  std::size_t inode;
  // An existing file keeps its inode and gets new bytes, so they also show under its other names.
  // write differs: it gives the name a new inode.
  if (it == folder.entries.end()) {
    inode = inodes_.size();
    inodes_.push_back({});
  } else {
    inode = it->second;
  }
  inodes_[inode].data.assign(bytes.begin(), bytes.end());
  inodes_[inode].durable = inodes_[inode].data;
  folder.entries[name] = inode;
  folder.durable[name] = inode;
}

void PowerLossFileSystem::refuse_links(std::error_code error) {
  std::lock_guard guard(mutex_);
  link_refusal_ = error;
}

void PowerLossFileSystem::cut_power_at(std::size_t call) {
  std::lock_guard guard(mutex_);
  // Calls are numbered from zero after the reset below: with 2, two calls go through and the third
  // is cut. Power that is already off stays off until restore_power.
  cut_at_ = call;
  calls_ = 0;
}

bool PowerLossFileSystem::power_is_off() const {
  std::lock_guard guard(mutex_);
  return off_;
}

std::size_t PowerLossFileSystem::calls_made() const {
  std::lock_guard guard(mutex_);
  return calls_;
}

std::size_t PowerLossFileSystem::pending_folder_changes() const {
  std::lock_guard guard(mutex_);
  return pending_.size();
}

// rename and link run this when they make a change, and restore_power runs it again for a change
// it keeps. The subscripts create a folder that is not there, so replaying a change inside a
// durably removed tree would bring its folder back; sync_folder drops such changes.
void PowerLossFileSystem::apply(const Change& change) {
  switch (change.kind) {
    case Change::link: folders_[change.folder].entries[change.name] = change.inode; break;
    case Change::unlink: folders_[change.folder].entries.erase(change.name); break;
    case Change::move:
      folders_[change.folder].entries.erase(change.name);
      folders_[change.to_folder].entries[change.to_name] = change.inode;
      break;
    // Reached only from restore_power, which has already put the folders back, so the tree taken
    // out here can be thrown away.
    case Change::remove_folder: (void)take_tree(change.folder / change.name); break;
  }
}

std::map<Path, PowerLossFileSystem::Folder> PowerLossFileSystem::take_tree(const Path& folder) {
  std::map<Path, Folder> taken;
  for (auto it = folders_.begin(); it != folders_.end();) {
    // Paths are compared component by component, so "/a/b" takes itself and "/a/b/c" but not
    // "/a/bc", which a plain string prefix would also match.
    const auto [end, at] = std::mismatch(folder.begin(), folder.end(), it->first.begin(), it->first.end());
    if (end == folder.end()) {
      // The iterator moves on before its node is extracted, since extraction invalidates it for
      // this map. The node keeps its durable entries, which restore_power needs if the removal is
      // lost.
      taken.insert(folders_.extract(it++));
    } else {
      ++it;
    }
  }
  return taken;
}

void PowerLossFileSystem::restore_power(std::size_t keep_pending) {
  std::lock_guard guard(mutex_);
  // Folders taken away by changes not yet flushed come back first, latest
  // change first, so the durable state is whole before any change is kept.
  for (auto change = pending_.rbegin(); change != pending_.rend(); ++change) {
    if (change->kind == Change::remove_folder) folders_.merge(change->tree);
  }
  // The order matters: live entries fall back to the durable ones, kept changes are replayed on
  // them, and the result becomes the new durable state. With three pending changes, keep_pending 2
  // replays the first two and loses the third; 5 replays all three.
  for (auto& [path, folder] : folders_) folder.entries = folder.durable;
  for (std::size_t i = 0; i < std::min(keep_pending, pending_.size()); ++i) apply(pending_[i]);
  pending_.clear();
  for (auto& [path, folder] : folders_) folder.durable = folder.entries;
  for (Inode& inode : inodes_) inode.data = inode.durable;
  off_ = false;
  cut_at_.reset();
  calls_ = 0;
}

// Ignores the power state, so a test can look at a file while reads fail.
std::optional<std::vector<std::uint8_t>> PowerLossFileSystem::peek(const Path& path) const {
  std::lock_guard guard(mutex_);
  const Folder* folder = folder_of(path);
  if (folder == nullptr) return std::nullopt;
  auto it = folder->entries.find(path.filename().string());
  if (it == folder->entries.end()) return std::nullopt;
  return inodes_[it->second].data;
}

// Gives file names only, in sorted order; subfolders are not entries. An unknown folder gives an
// empty list, not an error.
std::vector<std::string> PowerLossFileSystem::names_in(const Path& folder) const {
  std::lock_guard guard(mutex_);
  std::vector<std::string> names;
  auto it = folders_.find(folder);
  if (it != folders_.end()) {
    for (const auto& [name, inode] : it->second.entries) names.push_back(name);
  }
  return names;
}

// Must run once per operation, with mutex_ held, before any state changes. Calls made with the
// power already off are not counted: with a cut at 2, calls 0 and 1 pass, call 2 turns the power
// off, and calls_made then stays at 3.
bool PowerLossFileSystem::powered_off_at_call() {
  if (off_) return true;
  std::size_t call = calls_++;
  if (cut_at_ && call >= *cut_at_) off_ = true;
  return off_;
}

// The pointer leads into inodes_, so it is good only under the lock and until another inode is
// added, which may move the list.
IoResult<const std::vector<std::uint8_t>*> PowerLossFileSystem::find_file(const Path& path) const {
  if (folders_.count(path)) return base::fail(std::make_error_code(std::errc::is_a_directory));
  const Folder* folder = folder_of(path);
  if (folder == nullptr) return base::fail(enoent());
  auto it = folder->entries.find(path.filename().string());
  if (it == folder->entries.end()) return base::fail(enoent());
  return &inodes_[it->second].data;
}

IoResult<std::vector<std::uint8_t>> PowerLossFileSystem::read(const Path& path) {
  std::lock_guard guard(mutex_);
  if (powered_off_at_call()) return base::fail(eio());
  auto found = find_file(path);
  if (!found) return base::fail(found.error());
  return **found;
}

IoResult<base::SecureBytes> PowerLossFileSystem::read_secret(const Path& path) {
  std::lock_guard guard(mutex_);
  if (powered_off_at_call()) return base::fail(eio());
  auto found = find_file(path);
  if (!found) return base::fail(found.error());
  return base::SecureBytes((*found)->begin(), (*found)->end());
}

IoResult<std::unique_ptr<base::ByteReader>> PowerLossFileSystem::open_reader(const Path& path) {
  std::lock_guard guard(mutex_);
  if (powered_off_at_call()) return base::fail(eio());
  auto found = find_file(path);
  if (!found) return base::fail(found.error());
  // The reader owns a copy, so it needs no lock, later writes do not change what it gives, and
  // reading from it counts no call.
  return std::unique_ptr<base::ByteReader>(std::make_unique<CopyReader>(**found));
}

IoStatus PowerLossFileSystem::write(const Path& path, std::span<const std::uint8_t> bytes) {
  std::lock_guard guard(mutex_);
  // Taken before the count, to tell the call at which the power fails from later ones. The former
  // goes on to leave a torn file; the latter must change nothing.
  const bool was_off = off_;
  const bool off = powered_off_at_call();
  if (was_off) return base::fail(eio());
  if (folders_.count(path)) return base::fail(std::make_error_code(std::errc::is_a_directory));
  Folder* folder = folder_of(path);
  if (folder == nullptr) return base::fail(enoent());
  // The leftover (if any) goes and a new file takes the name: one folder
  // change, kept or lost as a whole.
  const std::string name = path.filename().string();
  // Inodes are never removed, so an index stays valid for durable entries and pending changes that
  // still name the old file.
  const std::size_t inode = inodes_.size();
  inodes_.push_back({});
  folder->entries[name] = inode;
  pending_.push_back(Change{Change::link, path.parent_path(), name, inode, {}, {}, {}});
  // The link is already pending here, so the torn file can surface: if it is the only pending
  // change, restore_power(1) shows the partial bytes under the name and restore_power(0) the old
  // durable entry, if there was one. For 10 bytes the torn part is 0 to 9 long, never the whole;
  // empty input is handled apart because size() - 1 would wrap.
  if (off) {
    // Torn: the file was truncated and only part of the bytes got there, and
    // the flush never finished, so that part is what the disk may keep.
    std::size_t kept = bytes.empty() ? 0 : std::uniform_int_distribution<std::size_t>(0, bytes.size() - 1)(random_);
    inodes_[inode].data.assign(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(kept));
    inodes_[inode].durable = inodes_[inode].data;
    return base::fail(eio());
  }
  inodes_[inode].data.assign(bytes.begin(), bytes.end());
  inodes_[inode].durable = inodes_[inode].data;
  return {};
}

IoStatus PowerLossFileSystem::rename(const Path& from, const Path& to) {
  std::lock_guard guard(mutex_);
  if (powered_off_at_call()) return base::fail(eio());
  Folder* source = folder_of(from);
  Folder* target = folder_of(to);
  if (source == nullptr || target == nullptr) return base::fail(enoent());
  auto it = source->entries.find(from.filename().string());
  if (it == source->entries.end()) return base::fail(enoent());
  if (auto same = target->entries.find(to.filename().string());
      same != target->entries.end() && same->second == it->second) {
    return {};  // two names of one file: rename(2) does nothing
  }
  // Built before apply, which erases the entry `it` points to. Both halves of the move share one
  // Change, so a replay cannot keep just one of them.
  Change change{Change::move, from.parent_path(), from.filename().string(), it->second, to.parent_path(),
                to.filename().string(), {}};
  apply(change);
  pending_.push_back(std::move(change));
  return {};
}

IoStatus PowerLossFileSystem::link(const Path& existing, const Path& new_name) {
  std::lock_guard guard(mutex_);
  if (powered_off_at_call()) return base::fail(eio());
  if (link_refusal_) return base::fail(*link_refusal_);
  Folder* source = folder_of(existing);
  Folder* target = folder_of(new_name);
  if (source == nullptr || target == nullptr) return base::fail(enoent());
  auto it = source->entries.find(existing.filename().string());
  if (it == source->entries.end()) return base::fail(enoent());
  const std::string name = new_name.filename().string();
  // Unlike rename, link does not replace a name. Files and folders are stored apart, so both have
  // to be checked.
  if (target->entries.count(name) || folders_.count(new_name)) {
    return base::fail(std::make_error_code(std::errc::file_exists));
  }
  Change change{Change::link, new_name.parent_path(), name, it->second, {}, {}, {}};
  apply(change);
  pending_.push_back(std::move(change));
  return {};
}

IoStatus PowerLossFileSystem::sync_folder(const Path& folder) {
  std::lock_guard guard(mutex_);
  if (powered_off_at_call()) return base::fail(eio());
  auto it = folders_.find(folder);
  if (it == folders_.end()) return base::fail(enoent());
  it->second.durable = it->second.entries;
  // A tree whose removal is now durable takes its own pending changes with it.
  std::vector<Path> removed;
  for (const Change& c : pending_) {
    if (c.kind == Change::remove_folder && c.folder == folder) removed.push_back(c.folder / c.name);
  }
  // Drops the changes this flush has covered. A move between two folders stays in the list,
  // because flushing one folder covers only one half of it.
  std::erase_if(pending_, [&](const Change& c) {
    if (c.folder == folder && (c.kind != Change::move || c.to_folder == folder)) return true;
    return std::any_of(removed.begin(), removed.end(), [&](const Path& tree) {
      const auto [end, at] = std::mismatch(tree.begin(), tree.end(), c.folder.begin(), c.folder.end());
      return end == tree.end();
    });
  });
  return {};
}

IoStatus PowerLossFileSystem::create_folder(const Path& folder) {
  std::lock_guard guard(mutex_);
  if (powered_off_at_call()) return base::fail(eio());
  for (Path p = folder; !p.empty(); p = p.parent_path()) {
    folders_.try_emplace(p);
    if (p == p.parent_path()) break;
  }
  return {};
}

IoStatus PowerLossFileSystem::remove(const Path& path) {
  std::lock_guard guard(mutex_);
  if (powered_off_at_call()) return base::fail(eio());
  Folder* folder = folder_of(path);
  if (folder == nullptr) return {};
  const std::string name = path.filename().string();
  // Removing a name that is not there succeeds and records nothing, though the call is still
  // counted.
  if (folder->entries.erase(name) == 0) return {};
  pending_.push_back(Change{Change::unlink, path.parent_path(), name, 0, {}, {}, {}});
  return {};
}

IoStatus PowerLossFileSystem::remove_tree(const Path& path) {
  {
    // The block ends the lock before remove takes it again. Only one of the two paths counts the
    // call, so remove_tree is one call either way.
    std::lock_guard guard(mutex_);
    if (folders_.count(path)) {
      if (powered_off_at_call()) return base::fail(eio());
      Change change{Change::remove_folder, path.parent_path(), path.filename().string(), 0, {}, {}, {}};
      change.tree = take_tree(path);
      pending_.push_back(std::move(change));
      return {};
    }
  }
  return remove(path);
}

IoResult<Path> PowerLossFileSystem::weakly_canonical(const Path& path) {
  std::lock_guard guard(mutex_);
  if (powered_off_at_call()) return base::fail(eio());
  // Normalizing may leave a trailing separator: "/a/b/../c/" becomes "/a/c/", and the loop trims
  // it to "/a/c". A bare root has no relative part, so it is left alone.
  Path folded = path.lexically_normal();
  while (!folded.has_filename() && folded.has_relative_path()) folded = folded.parent_path();
  return folded;
}

IoResult<std::vector<platform::FolderEntry>> PowerLossFileSystem::list_entries(const Path& folder) {
  std::lock_guard guard(mutex_);
  if (powered_off_at_call()) return base::fail(eio());
  auto it = folders_.find(folder);
  if (it == folders_.end()) return base::fail(enoent());
  std::vector<platform::FolderEntry> out;
  for (const auto& [name, inode] : it->second.entries) {
    out.push_back({name, platform::EntryKind::file, inodes_[inode].data.size()});
  }
  for (const auto& [path, sub] : folders_) {
    // The first test keeps a root folder out of its own listing, since the root is its own parent.
    if (path != folder && path.parent_path() == folder) {
      out.push_back({path.filename().string(), platform::EntryKind::folder, 0});
    }
  }
  return out;
}

IoResult<platform::EntryInfo> PowerLossFileSystem::entry_info(const Path& path) {
  std::lock_guard guard(mutex_);
  if (powered_off_at_call()) return base::fail(eio());
  if (folders_.count(path)) return platform::EntryInfo{platform::EntryKind::folder, 0, 0700};
  auto found = find_file(path);
  if (!found) {
    // A missing path is an answer here, not a failure: the caller gets a default EntryInfo.
    if (platform::is_not_found(found.error())) return platform::EntryInfo{};
    return base::fail(found.error());
  }
  return platform::EntryInfo{platform::EntryKind::file, (*found)->size(), 0600};
}

// Does not go through powered_off_at_call, so it is not counted and a cut does not make it fail.
IoResult<platform::FileLock> PowerLossFileSystem::lock(const Path& lock_file) {
  return platform::real_file_system().lock(lock_file);
}

namespace {

// Holds a reference to the file system, which must outlive it. bytes_ is not cleared by sync, so a
// second sync writes everything collected since opening, again as a new file.
class CollectingWriter final : public platform::WritableFile {
 public:
  CollectingWriter(PowerLossFileSystem& owner, Path path) : owner_(owner), path_(std::move(path)) {}
  base::Expected<void, std::string> write(std::span<const std::uint8_t> bytes) override {
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    return {};
  }
  IoStatus sync() override { return owner_.write(path_, bytes_); }

 private:
  PowerLossFileSystem& owner_;
  Path path_;
  std::vector<std::uint8_t> bytes_;
};

}  // namespace

IoResult<std::unique_ptr<platform::WritableFile>> PowerLossFileSystem::open_writer(const Path& path) {
  // Opening is itself a counted write of an empty file, so a cut can fall on it. An open followed
  // by one sync makes two calls.
  if (auto created = write(path, {}); !created) return base::fail(created.error());
  return std::unique_ptr<platform::WritableFile>(std::make_unique<CollectingWriter>(*this, path));
}

IoStatus PowerLossFileSystem::rename_no_replace(const Path& from, const Path& to) {
  {
    // The check counts no call, and its lock must end before rename takes the same mutex.
    std::lock_guard guard(mutex_);
    const Folder* target = folder_of(to);
    if (target != nullptr && (target->entries.count(to.filename().string()) || folders_.count(to)))
      return base::fail(std::make_error_code(std::errc::file_exists));
  }
  return rename(from, to);
}

}  // namespace quen::testing
