#pragma once
// FileMap: the decrypted files of an opened vault, an ordered map from vault
// path text to the file's plain bytes. Keys sort byte by byte (a text sorts
// before every longer text that begins with it); every key is a safe vault
// path; folders exist only as the common beginning of keys.
//
// Values are secret. They are held as base::SecureBytes, so every value is
// overwritten with zeros over its whole allocated capacity before it is
// released. A value can be shared (share(): the records of an opened vault
// read their bodies from it); then it is released, and wiped, when the map
// and every sharer have let it go, whichever is last.
// Not thread-safe: a FileMap belongs to one loaded vault, serialised by the
// session's lock.
#include <cstddef>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/secure_bytes.h"
#include "core/vault/path.h"

namespace quen::vault {

class FileMap {
  using Map = std::map<std::string, std::shared_ptr<base::SecureBytes>, std::less<>>;

 public:
  // Walks the files in key order; `*it` is a (path, bytes) pair of references.
  class const_iterator {
   public:
    using iterator_category = std::bidirectional_iterator_tag;
    using difference_type = std::ptrdiff_t;
    using value_type = std::pair<const std::string&, const base::SecureBytes&>;
    using reference = value_type;
    struct pointer {
      value_type pair;
      const value_type* operator->() const noexcept { return &pair; }
    };

    const_iterator() = default;
    reference operator*() const noexcept { return {it_->first, *it_->second}; }
    pointer operator->() const noexcept { return {**this}; }
    const_iterator& operator++() noexcept {
      ++it_;
      return *this;
    }
    const_iterator operator++(int) noexcept {
      const_iterator was = *this;
      ++it_;
      return was;
    }
    const_iterator& operator--() noexcept {
      --it_;
      return *this;
    }
    const_iterator operator--(int) noexcept {
      const_iterator was = *this;
      --it_;
      return was;
    }
    friend bool operator==(const const_iterator& a, const const_iterator& b) noexcept { return a.it_ == b.it_; }

   private:
    friend class FileMap;
    explicit const_iterator(Map::const_iterator it) noexcept : it_(it) {}
    Map::const_iterator it_;
  };

  FileMap() = default;
  FileMap(FileMap&&) noexcept = default;
  FileMap& operator=(FileMap&&) noexcept = default;
  FileMap(const FileMap&) = delete;
  FileMap& operator=(const FileMap&) = delete;

  // The bytes stored under `path`, or null when the map has no such file.
  // The pointer is valid until the map changes.
  const base::SecureBytes* find(std::string_view path) const;
  bool contains(std::string_view path) const;
  // The bytes stored under `path`, shared: they stay alive (and unchanged)
  // while the result is held, even when the map replaces or drops them.
  // Null when the map has no such file.
  std::shared_ptr<const base::SecureBytes> share(std::string_view path) const;

  // Inserts or replaces the bytes of `path`; replaced bytes are released.
  void put(const VaultPath& path, base::SecureBytes bytes);
  // Removes `path` and releases its bytes; false when it was not there.
  bool remove(std::string_view path);

  // Ordered walks: all entries, or from the first key not smaller than `key`.
  const_iterator begin() const { return const_iterator(map_.begin()); }
  const_iterator end() const { return const_iterator(map_.end()); }
  const_iterator lower_bound(std::string_view key) const { return const_iterator(map_.lower_bound(key)); }

  std::size_t size() const { return map_.size(); }
  bool empty() const { return map_.empty(); }
  // Drops every file, releasing all values.
  void clear() { map_.clear(); }

 private:
  // std::less<std::string> compares char_traits<char>, i.e. as unsigned
  // bytes: the byte order the vault relies on.
  friend bool insert_loaded_file(FileMap& files, std::string_view path, base::SecureBytes bytes);
  Map map_;
};

// Names of the files directly in `folder` (given without a trailing "/"), in
// path order. Files in deeper folders and folders themselves are not listed;
// only the keys under the folder are read (a range walk).
std::vector<std::string> list_paths_under(const FileMap& files, std::string_view folder);

// Every key that has the shape of a record file path, in path order.
std::vector<VaultPath> list_record_paths(const FileMap& files);

// Puts a file that was just unpacked into the map, taking over `bytes`. When
// `path` is not valid UTF-8 or not a safe vault path, nothing is inserted,
// the bytes are wiped and the result is false. A file already under `path`
// is replaced and its bytes released. Never fails otherwise.
bool insert_loaded_file(FileMap& files, std::string_view path, base::SecureBytes bytes);

}  // namespace quen::vault
