#pragma once
// FileMap: the decrypted files of an opened vault, an ordered map from vault
// path text to the file's plain bytes. Keys sort byte by byte (a text sorts
// before every longer text that begins with it); every key is a safe vault
// path; folders exist only as the common beginning of keys.
//
// Values are secret. They are held as base::SecureBytes, so every value that
// leaves the map (replaced, removed, or dropped with the map) is overwritten
// with zeros over its whole allocated capacity before it is released.
// Not thread-safe: a FileMap belongs to one loaded vault, serialised by the
// session's lock.
#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/secure_bytes.h"
#include "core/vault/path.h"

namespace quen::vault {

class FileMap {
 public:
  // std::less<std::string> compares char_traits<char>, i.e. as unsigned
  // bytes: the byte order the vault relies on.
  using Map = std::map<std::string, base::SecureBytes, std::less<>>;
  using const_iterator = Map::const_iterator;

  FileMap() = default;
  FileMap(FileMap&&) noexcept = default;
  FileMap& operator=(FileMap&&) noexcept = default;
  FileMap(const FileMap&) = delete;
  FileMap& operator=(const FileMap&) = delete;

  // The bytes stored under `path`, or null when the map has no such file.
  // The pointer is valid until the map changes.
  const base::SecureBytes* find(std::string_view path) const;
  bool contains(std::string_view path) const;

  // Inserts or replaces the bytes of `path`; replaced bytes are wiped.
  void put(const VaultPath& path, base::SecureBytes bytes);
  // Removes `path` and wipes its bytes; false when it was not there.
  bool remove(std::string_view path);

  // Ordered walks: all entries, or from the first key not smaller than `key`.
  const_iterator begin() const { return map_.begin(); }
  const_iterator end() const { return map_.end(); }
  const_iterator lower_bound(std::string_view key) const { return map_.lower_bound(key); }

  std::size_t size() const { return map_.size(); }
  bool empty() const { return map_.empty(); }
  // Drops every file, wiping all values.
  void clear() { map_.clear(); }

 private:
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
// is replaced and its bytes wiped. Never fails otherwise.
bool insert_loaded_file(FileMap& files, std::string_view path, base::SecureBytes bytes);

}  // namespace quen::vault
