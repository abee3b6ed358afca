#include "core/vault/file_map.h"

#include "core/base/utf8.h"

namespace quen::vault {

const base::SecureBytes* FileMap::find(std::string_view path) const {
  auto it = map_.find(path);
  return it == map_.end() ? nullptr : it->second.get();
}

std::shared_ptr<const base::SecureBytes> FileMap::share(std::string_view path) const {
  auto it = map_.find(path);
  if (it == map_.end()) return nullptr;
  return it->second;
}

bool FileMap::contains(std::string_view path) const { return map_.find(path) != map_.end(); }

void FileMap::put(const VaultPath& path, base::SecureBytes bytes) {
  auto it = map_.find(path.view());
  if (it == map_.end()) {
    map_.emplace(path.text(), std::make_shared<base::SecureBytes>(std::move(bytes)));
  } else {
    // The old bytes go with their last holder, through the zeroing allocator.
    it->second = std::make_shared<base::SecureBytes>(std::move(bytes));
  }
}

bool FileMap::remove(std::string_view path) {
  auto it = map_.find(path);
  if (it == map_.end()) return false;
  map_.erase(it);
  return true;
}

std::vector<std::string> list_paths_under(const FileMap& files, std::string_view folder) {
  std::string prefix(folder);
  prefix += '/';
  std::vector<std::string> names;
  for (auto it = files.lower_bound(prefix); it != files.end(); ++it) {
    std::string_view key = it->first;
    if (!key.starts_with(prefix)) break;
    std::string_view rest = key.substr(prefix.size());
    if (rest.find('/') == std::string_view::npos) names.emplace_back(rest);
  }
  return names;
}

std::vector<VaultPath> list_record_paths(const FileMap& files) {
  std::vector<VaultPath> paths;
  for (const auto& [key, bytes] : files) {
    if (!is_record_file_path(key)) continue;
    auto path = vault_path(key);
    if (path) paths.push_back(std::move(*path));
  }
  return paths;
}

bool insert_loaded_file(FileMap& files, std::string_view path, base::SecureBytes bytes) {
  if (!base::is_valid_utf8(path) || !is_safe_vault_path(path)) return false;  // `bytes` is wiped on return
  // One search: a vault file lists its entries in path order, so a new key
  // mostly goes at the end, where the hint makes the insertion cheap.
  auto it = files.map_.lower_bound(path);
  auto shared = std::make_shared<base::SecureBytes>(std::move(bytes));
  if (it != files.map_.end() && it->first == path) {
    it->second = std::move(shared);
  } else {
    files.map_.emplace_hint(it, std::string(path), std::move(shared));
  }
  return true;
}

}  // namespace quen::vault
